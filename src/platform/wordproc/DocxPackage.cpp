/*
 * Opens a .docx zip archive, reads its main text, styles, numbering and relationships into a
 * DocxPackage, and can later save a copy with some parts swapped or added. Both loaders hand a
 * ZipReader to ReadParts, which finds the main part first and then uses its relationships to find
 * the others. Names are resolved to the archive's own spelling at load, and the writer depends on
 * that because it compares names exactly. A save goes back to the original archive, in memory or
 * on disk, for the entries it does not replace, so the package's archive fields must stay as the
 * loader set them.
 */
#include "platform/wordproc/DocxPackage.h"

#include "platform/automation/AutomationError.h"
#include "platform/core/Exception.h"
#include "platform/core/ScratchBeside.h"
#include "platform/wordproc/Utf8.h"
#include "platform/wordproc/XmlUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <unistd.h>
#include <zip.h>

namespace zantoro::wordproc {

using automation::AutomationError;

namespace {

// Owns an archive opened read-only, over a memory buffer or a file.
class ZipReader {
public:
    // Over a memory buffer that must outlive the reader.
    ZipReader(const std::string& bytes, const std::string& displayPath)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (src)
            archive_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        // A successful open takes over the source, and zip_discard later releases it with the
        // archive. After a failed open it is still ours to free.
        if (src && !archive_)
            zip_source_free(src);
        zip_error_fini(&error);
        if (!archive_)
            ThrowNotZip(displayPath);
    }
    // Over a file, read on demand.
    explicit ZipReader(const std::string& path)
    {
        int code = 0;
        archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (!archive_)
            ThrowNotZip(path);
    }
    [[noreturn]] static void ThrowNotZip(const std::string& displayPath)
    {
        throw AutomationError("无法打开文档：文件不是有效的 Word 文档（压缩包已损坏）：" + displayPath);
    }
    ~ZipReader()
    {
        if (archive_)
            zip_discard(archive_);
    }
    // Two copies would hold the same handle and discard it twice.
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    zip_t* get() const { return archive_; }

    bool Has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

    // The archive's own spelling of a part name, or empty when it has no such part.
    std::string Spelling(const std::string& name) const
    {
        // Matching ignores case, but the name returned is the stored one: a request for
        // word/document.xml gives Word/Document.xml if the archive spells it so.
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
        const char* own = index < 0 ? nullptr : zip_get_name(archive_, static_cast<zip_uint64_t>(index), 0);
        return own ? std::string(own) : std::string();
    }

    // The part's bytes, checked against the limits; `used` accumulates the
    // total read from this archive.
    std::string Read(const std::string& name, const PackageLimits& limits, std::uint64_t& used,
                     const std::string& displayPath) const
    {
        // A missing part gives empty bytes and is no error. ReadParts leans on this when a package
        // has no relationships.
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return {};
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
            ThrowBroken(displayPath);
        // A size the archive does not state counts as 0, so for such an entry the first byte read
        // already exceeds the declared size and the read is refused.
        const std::uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        const std::uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        // The per-part test comes first, so declared is already bounded when it is added to used.
        // With the default limits, 300 MiB already read plus a part of 250 MiB makes 550 MiB,
        // above 512 MiB, and is refused before a buffer is allocated.
        if (declared > limits.maxPartBytes || used + declared > limits.maxTotalBytes)
            ThrowBomb(displayPath);
        // With the defaults, 20 MiB from 10 KiB is refused, because 20971520 exceeds 1000 * 10240
        // = 10240000, while 20 MiB from 40 KiB passes. Parts up to 16 MiB skip this test.
        if (declared > limits.ratioFloorBytes &&
            static_cast<double>(declared) > limits.maxRatio * static_cast<double>(compressed == 0 ? 1 : compressed))
            ThrowBomb(displayPath);
        // Tested before the entry is opened: no password is set, so opening an encrypted entry
        // would fail and be reported as a broken archive instead.
        if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
            throw AutomationError("无法打开文档：文档已加密（设有打开密码），请先取消密码后再检查：" + displayPath);

        zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            ThrowBroken(displayPath);
        // The declared size may lie: room for one byte beyond it catches an
        // entry that inflates to more than it claims, without growing the
        // buffer (which would copy it).
        std::string out;
        out.resize(declared + 1);
        std::uint64_t got = 0;
        // While got is at most declared, at least one byte of room is left, so a result of 0 can
        // only mean the end of the entry. For a declared size of 100 the buffer holds 101 bytes,
        // and reading a 101st byte ends in refusal.
        for (;;) {
            const zip_int64_t n = zip_fread(file, out.data() + got, out.size() - got);
            if (n < 0) {
                zip_fclose(file);
                ThrowBroken(displayPath);
            }
            if (n == 0)
                break;
            got += static_cast<std::uint64_t>(n);
            if (got > declared) {
                zip_fclose(file);
                ThrowBomb(displayPath);
            }
        }
        zip_fclose(file);
        // Cuts the spare byte, and more if the entry ended short of its declared size. The running
        // total grows by the bytes really read.
        out.resize(got);
        used += got;
        return out;
    }

    [[noreturn]] static void ThrowBroken(const std::string& displayPath)
    {
        throw AutomationError("无法打开文档：文档压缩包已损坏，无法读取：" + displayPath);
    }
    [[noreturn]] static void ThrowBomb(const std::string& displayPath)
    {
        throw AutomationError("无法打开文档：文档解压后过大（超过 512 MB）或压缩比异常，疑似压缩炸弹，已拒绝读取：" +
                              displayPath);
    }

private:
    zip_t* archive_ = nullptr;
};

std::string Dirname(const std::string& part)
{
    // The slash is kept so that folder and file name join by plain concatenation:
    // word/document.xml gives word/, and a name without a folder gives an empty string.
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the folder of its source part.
std::string ResolveTarget(const std::string& baseDir, std::string target)
{
    // A leading slash counts from the package root, while archive names carry no such slash:
    // /word/styles.xml becomes word/styles.xml.
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    // Dot segments have to go, because the archive is searched by literal name: word/ with
    // ../customXml/item1.xml gives customXml/item1.xml.
    std::filesystem::path p = std::filesystem::path(baseDir) / target;
    return p.lexically_normal().generic_string();
}

// The target of the first relationship whose type ends with typeSuffix.
std::string FindRelationship(const std::string& relsXml, const std::string& baseDir, const char* typeSuffix)
{
    pugi::xml_document rels;
    if (!rels.load_buffer(relsXml.data(), relsXml.size()))
        return {};
    const std::string suffix = typeSuffix;
    for (auto rel : rels.document_element().children()) {
        const std::string type = rel.attribute("Type").as_string();
        // Only the end of the type is compared, because the transitional and strict forms of the
        // format put different prefixes before the same last word. External targets lie outside
        // the package and are passed over.
        if (type.size() >= suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            !EqualsIgnoreAsciiCase(rel.attribute("TargetMode").as_string(), "External"))
            return ResolveTarget(baseDir, rel.attribute("Target").as_string());
    }
    return {};
}

// The target of the relationship with the given Id (internal ones only).
std::string RelationshipTarget(const std::string& relsXml, const std::string& baseDir, const std::string& id)
{
    pugi::xml_document rels;
    if (!rels.load_buffer(relsXml.data(), relsXml.size()))
        return {};
    // Ids are compared with case, unlike part names, and the first internal match wins.
    for (auto rel : rels.document_element().children())
        if (id == rel.attribute("Id").as_string() &&
            !EqualsIgnoreAsciiCase(rel.attribute("TargetMode").as_string(), "External"))
            return ResolveTarget(baseDir, rel.attribute("Target").as_string());
    return {};
}

// The part that [Content_Types].xml names as a main document part (a
// document, a template, either with macros), for packages whose root
// relationships are missing.
std::string MainPartByContentType(const std::string& typesXml)
{
    pugi::xml_document types;
    if (!types.load_buffer(typesXml.data(), typesXml.size()))
        return {};
    for (auto e : types.document_element().children()) {
        const std::string type = e.attribute("ContentType").as_string();
        const bool main = type == "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml" ||
                          type == "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml" ||
                          type == "application/vnd.ms-word.document.macroEnabled.main+xml" ||
                          type == "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";
        const std::string name = e.attribute("PartName").as_string();
        // An Override names a single part, with a leading slash, while a Default speaks for a file
        // extension. The length test keeps a bare slash from giving an empty name.
        if (main && IsElement(e, "Override") && name.size() > 1 && name[0] == '/')
            return name.substr(1);
    }
    return {};
}

// Fills pkg from an open archive. The order matters: the main part must be known before its
// relationships can be found, and those before styles and numbering. One running total spans all
// the reads, so maxTotalBytes covers the parts together.
void ReadParts(DocxPackage& pkg, const ZipReader& zip, const std::string& displayPath, const PackageLimits& limits)
{
    std::uint64_t used = 0;
    if (std::string own = zip.Spelling("[Content_Types].xml"); !own.empty())
        pkg.contentTypesPartName = own;
    pkg.contentTypesXml = zip.Read(pkg.contentTypesPartName, limits, used, displayPath);
    const std::string rootRels = zip.Read("_rels/.rels", limits, used, displayPath);
    // Each candidate goes through Spelling, which gives an empty name for a part the archive
    // lacks. A relationship that points to a missing part therefore falls through to the content
    // types and then to the usual name.
    std::string main = zip.Spelling(FindRelationship(rootRels, "", "/officeDocument"));
    if (main.empty())
        main = zip.Spelling(MainPartByContentType(pkg.contentTypesXml));
    if (main.empty())
        main = zip.Spelling("word/document.xml");
    if (main.empty())
        throw AutomationError("无法打开文档：文档包中缺少正文部分 word/document.xml，不是有效的 Word 文档：" +
                              displayPath);
    pkg.documentPartName = main;

    const std::string dir = Dirname(main);
    // For word/document.xml this gives word/_rels/document.xml.rels. If the archive has no such
    // part, the computed name stays and the read below yields an empty text.
    pkg.documentRelsPartName = dir + "_rels/" + main.substr(dir.size()) + ".rels";
    if (const std::string own = zip.Spelling(pkg.documentRelsPartName); !own.empty())
        pkg.documentRelsPartName = own;
    pkg.documentRelsXml = zip.Read(pkg.documentRelsPartName, limits, used, displayPath);
    const std::string& partRels = pkg.documentRelsXml;
    // Prefers the related part, then the usual file name in the main part's folder, and gives an
    // empty name when neither exists, in which case the part is not read.
    auto related = [&](const char* type, const char* usual) {
        std::string name = zip.Spelling(FindRelationship(partRels, dir, type));
        return name.empty() ? zip.Spelling(dir + usual) : name;
    };
    pkg.stylesPartName = related("/styles", "styles.xml");
    pkg.numberingPartName = related("/numbering", "numbering.xml");

    pkg.documentXml = zip.Read(main, limits, used, displayPath);
    if (!pkg.stylesPartName.empty())
        pkg.stylesXml = zip.Read(pkg.stylesPartName, limits, used, displayPath);
    if (!pkg.numberingPartName.empty())
        pkg.numberingXml = zip.Read(pkg.numberingPartName, limits, used, displayPath);
}

// A raw tick count of the file clock, meant for comparison with an earlier result of this
// function. A failure gives 0 instead of an exception.
std::int64_t ModifiedTime(const std::string& path)
{
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(t.time_since_epoch().count());
}

} // namespace

std::unique_ptr<DocxPackage> LoadDocxPackageFile(const std::string& path, const PackageLimits& limits)
{
    auto pkg = std::make_unique<DocxPackage>();
    pkg->archivePath = path;
    std::error_code ec;
    // Size and time are taken before the archive is opened, so a file swapped in between no longer
    // matches them at save time. A missing file is reported by the reader's open just below.
    pkg->archiveSize = std::filesystem::file_size(path, ec);
    pkg->archiveModified = ModifiedTime(path);
    ZipReader zip(path);
    ReadParts(*pkg, zip, path, limits);
    return pkg;
}

// Opens the archive anew on each call. An AutomationError is turned into empty bytes; when it came
// from reading the part, the name is already set and stays set.
PackagePart ReadRelatedPart(const DocxPackage& package, const std::string& relationshipId, const PackageLimits& limits)
{
    PackagePart part;
    try {
        // Bytes in memory win over the path, because a package loaded from memory keeps only a
        // display path in archivePath, which need not lead to a file.
        std::unique_ptr<ZipReader> zip = package.archivePath.empty() || !package.archiveBytes.empty()
                                             ? std::make_unique<ZipReader>(package.archiveBytes, package.archivePath)
                                             : std::make_unique<ZipReader>(package.archivePath);
        part.name = zip->Spelling(
            RelationshipTarget(package.documentRelsXml, Dirname(package.documentPartName), relationshipId));
        if (part.name.empty())
            return part;
        std::uint64_t used = 0;
        part.bytes = zip->Read(part.name, limits, used, package.archivePath);
    } catch (const AutomationError&) {
        part.bytes.clear();
    }
    return part;
}

std::unique_ptr<DocxPackage> LoadDocxPackage(std::string bytes, const std::string& displayPath,
                                             const PackageLimits& limits)
{
    auto pkg = std::make_unique<DocxPackage>();
    pkg->archiveBytes = std::move(bytes);
    pkg->archivePath = displayPath;
    // The reader works on the string held by the package, not on the parameter, whose contents
    // have just been moved away.
    ZipReader zip(pkg->archiveBytes, displayPath);
    ReadParts(*pkg, zip, displayPath, limits);
    return pkg;
}

// Copies the source archive entry by entry, in its own order, into a scratch archive. Nothing
// touches path until the final move, so a failure before that leaves a file already there as it
// was.
void WriteDocxPackage(const DocxPackage& package, const std::vector<PartReplacement>& parts, const std::string& path)
{
    const std::string fail = "保存文档失败：";
    zip_t* source = nullptr;
    if (!package.archiveBytes.empty() || package.archivePath.empty()) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src =
            zip_source_buffer_create(package.archiveBytes.data(), package.archiveBytes.size(), 0, &error);
        source = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
        zip_error_fini(&error);
        if (!source && src)
            zip_source_free(src);
    } else {
        std::error_code ec;
        // Entries that are not replaced are copied from this file, so one changed since loading
        // would mix two documents. The file_size call runs first and sets ec, which the next
        // operand then tests.
        if (std::filesystem::file_size(package.archivePath, ec) != package.archiveSize || ec ||
            ModifiedTime(package.archivePath) != package.archiveModified)
            throw AutomationError(fail + "原文档在打开后已被修改或删除，无法另存：" + path);
        int code = 0;
        source = zip_open(package.archivePath.c_str(), ZIP_RDONLY, &code);
    }
    if (!source)
        throw AutomationError(fail + "原文档压缩包无法读取：" + path);

    // Written inside a private folder beside the target, then renamed into
    // place: no name in the user's folder is ever opened for writing, so a
    // link planted there is replaced, never followed. The short inner name
    // leaves room for the archive library's own temporary name.
    std::optional<ScratchBeside> scratch;
    // The source is a raw handle with no owner object, so it has to be discarded by hand before
    // the error is passed on.
    try {
        scratch.emplace(path);
    } catch (const Exception& e) {
        zip_discard(source);
        throw AutomationError(fail + e.Message() + "：" + path);
    }
    const std::string temp = scratch->Inside("document.docx");
    int code = 0;
    zip_t* out = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!out) {
        zip_discard(source);
        throw AutomationError(fail + "无法写入文件：" + path);
    }
    // Never returns, so the code after a call can count on its check having passed. The output
    // goes first because its entries may still refer to the source archive.
    auto abandon = [&](const std::string& why) {
        zip_discard(out);
        zip_discard(source);
        throw AutomationError(fail + why + "：" + path);
    };

    auto replacementFor = [&](const char* name) -> const PartReplacement* {
        for (const auto& p : parts)
            if (p.name == name)
                return &p;
        return nullptr;
    };
    const zip_int64_t count = zip_get_num_entries(source, 0);
    std::vector<std::string> written;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(source, static_cast<zip_uint64_t>(i), 0);
        if (!name)
            abandon("原文档压缩包无法读取");
        zip_source_t* data = nullptr;
        // The last argument 0 below leaves the bytes with the caller. They are read only when the
        // output is closed, so parts must stay unchanged until zip_close.
        if (const PartReplacement* r = replacementFor(name)) {
            data = zip_source_buffer(out, r->content.data(), r->content.size(), 0);
            written.push_back(name);
        } else {
            // Start 0 and length -1 stand for the whole entry, which is likewise fetched from the
            // source archive at zip_close.
            data = zip_source_zip(out, source, static_cast<zip_uint64_t>(i), 0, 0, -1);
        }
        // A successful add hands data over to the output archive. After a failed one it is still
        // ours and must be freed before leaving.
        if (!data || zip_file_add(out, name, data, ZIP_FL_ENC_UTF_8) < 0) {
            if (data)
                zip_source_free(data);
            abandon("写入文档部件失败");
        }
    }
    // Parts that matched no source entry are appended after the copied ones, for example a
    // numbering part for a document that had none.
    for (const auto& p : parts) {
        if (std::find(written.begin(), written.end(), p.name) != written.end())
            continue;
        zip_source_t* data = zip_source_buffer(out, p.content.data(), p.content.size(), 0);
        if (!data || zip_file_add(out, p.name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
            if (data)
                zip_source_free(data);
            abandon("写入文档部件失败");
        }
    }
    // The archive is really written here, with entries pulled from source and from parts. A failed
    // close leaves the output open, which is why abandon may still discard it.
    if (zip_close(out) < 0)
        abandon("写入文件失败");
    // This could not come earlier, as zip_close was still reading from the source. It comes before
    // the move because path may be the very file the source was opened from.
    zip_discard(source);
    try {
        scratch->MoveOver(temp, path);
    } catch (const Exception& e) {
        throw AutomationError(fail + e.Message());
    }
}

} // namespace zantoro::wordproc
