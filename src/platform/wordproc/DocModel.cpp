#include "platform/wordproc/DocModel.h"

#include "platform/automation/AutomationError.h"
#include "platform/wordproc/DocumentFormat.h"
#include "platform/wordproc/Mhtml.h"
#include "platform/wordproc/OfficeConverter.h"
#include "platform/wordproc/OleContainer.h"
#include "platform/wordproc/Utf8.h"
#include "platform/wordproc/XmlPart.h"
#include "platform/wordproc/XmlUtil.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace zantoro::wordproc {

using automation::AutomationError;

namespace {

// This is 536,870,912 bytes; a file of exactly that size is still accepted.
constexpr std::uint64_t kMaxFileBytes = 512ull << 20;
// Text embedded in its element saves a node per w:t, which is most of them.
constexpr unsigned int kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string Serialize(const pugi::xml_document& doc)
{
    StringWriter w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    // A member of a local object is not moved automatically on return; without the move the whole
    // text would be copied.
    return std::move(w.out);
}

// Word's file header (FIB) starts the stream "WordDocument"; bit 8 of the
// 16-bit field at offset 10 (fEncrypted) marks a file that needs its password.
constexpr std::size_t kFibFlagsOffset = 10;
constexpr unsigned kFibEncrypted = 0x0100;

// A Word 97-2003 document in its OLE container: refused when it is
// encrypted, else converted. The container's directory tells it, never a
// search of the bytes, which a document's own text can fool.
std::string ConvertOleDocument(const std::string& bytes, const std::string& path, const OfficeConverter& converter)
{
    const std::string encrypted = "无法打开文档：文档已加密（设有打开密码），请先取消密码后再检查：" + path;
    try {
        const OleContainer ole(bytes);
        // A password-protected Office Open XML package.
        if (ole.HasStream("EncryptionInfo") || ole.HasStream("EncryptedPackage"))
            throw AutomationError(encrypted);
        if (!ole.HasStream("WordDocument"))
            throw AutomationError("无法打开文档：文件不是有效的 Word 文档（OLE 文件中没有 Word 正文）：" + path);
        const std::string fib = ole.ReadStream("WordDocument", kFibFlagsOffset + 2);
        // A stream too short to hold the flags skips the test and leaves the verdict to the
        // converter.
        if (fib.size() == kFibFlagsOffset + 2) {
            // The field is little-endian: the bytes 00 01 give 0x0100, the encrypted bit. The
            // casts to unsigned char keep a byte above 0x7F from being sign-extended into the
            // other bits.
            const unsigned flags = static_cast<unsigned char>(fib[kFibFlagsOffset]) |
                                   static_cast<unsigned>(static_cast<unsigned char>(fib[kFibFlagsOffset + 1])) << 8;
            if (flags & kFibEncrypted)
                throw AutomationError(encrypted);
        }
    } catch (const OleFormatError& e) {
        // A broken container is reported as the same exception type as the other refusals, with
        // the path added.
        throw AutomationError(std::string("无法打开文档：文档已损坏（OLE 文件结构无效：") + e.what() + "）：" + path);
    }
    return converter.ConvertToDocx(bytes, SourceFormat::Doc, path);
}

// Child order inside w:pPr, which consumers that validate the schema insist on.
constexpr std::array<const char*, 36> kPPrOrder = {"pStyle",
                                                   "keepNext",
                                                   "keepLines",
                                                   "pageBreakBefore",
                                                   "framePr",
                                                   "widowControl",
                                                   "numPr",
                                                   "suppressLineNumbers",
                                                   "pBdr",
                                                   "shd",
                                                   "tabs",
                                                   "suppressAutoHyphens",
                                                   "kinsoku",
                                                   "wordWrap",
                                                   "overflowPunct",
                                                   "topLinePunct",
                                                   "autoSpaceDE",
                                                   "autoSpaceDN",
                                                   "bidi",
                                                   "adjustRightInd",
                                                   "snapToGrid",
                                                   "spacing",
                                                   "ind",
                                                   "contextualSpacing",
                                                   "mirrorIndents",
                                                   "suppressOverlap",
                                                   "jc",
                                                   "textDirection",
                                                   "textAlignment",
                                                   "textboxTightWrap",
                                                   "outlineLvl",
                                                   "divId",
                                                   "cnfStyle",
                                                   "rPr",
                                                   "sectPr",
                                                   "pPrChange"};

// The rank is the index in kPPrOrder. An unknown name gets 36, one past the last, so known
// elements are placed before it.
int PPrRank(const char* local)
{
    for (std::size_t i = 0; i < kPPrOrder.size(); ++i)
        if (std::strcmp(kPPrOrder[i], local) == 0)
            return static_cast<int>(i);
    return static_cast<int>(kPPrOrder.size());
}

// The child of pPr named local, created at its place in the schema order.
pugi::xml_node PPrChild(pugi::xml_node pPr, const char* local)
{
    if (auto existing = ChildElement(pPr, local))
        return existing;
    const std::string name = PrefixOf(pPr) + local;
    const int rank = PPrRank(local);
    // Inserts before the first child of higher rank. With spacing (21) and rPr (33) present, jc
    // (26) goes in front of rPr; if nothing ranks higher, it is appended.
    for (auto c = pPr.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && PPrRank(LocalName(c.name())) > rank)
            return pPr.insert_child_before(name.c_str(), c);
    return pPr.append_child(name.c_str());
}

void SetVal(pugi::xml_node element, const std::string& value)
{
    // The attribute takes the prefix of its element, so documents that bind the namespace to a
    // prefix other than "w" keep working.
    const std::string name = PrefixOf(element) + "val";
    auto a = element.attribute(name.c_str());
    if (!a)
        a = element.append_attribute(name.c_str());
    a.set_value(value.c_str());
}

// Sets the text and asks readers to keep its blanks, which they may otherwise trim at the ends.
// This matters when a text is split next to a space. An xml:space attribute already there is left
// as it is.
void SetPreservedText(pugi::xml_node t, const std::string& value)
{
    t.text().set(value.c_str());
    if (!t.attribute("xml:space"))
        t.append_attribute("xml:space") = "preserve";
}

} // namespace

std::shared_ptr<DocModel> DocModel::Open(const std::string& path, bool readOnly, const OfficeConverter& converter)
{
    // Opened at the end so that tellg gives the size; each read below therefore seeks back to the
    // start first.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw AutomationError("无法打开文档：文件不存在或无法读取：" + path);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size > kMaxFileBytes)
        throw AutomationError("无法打开文档：文件过大（超过 512 MB）：" + path);
    // A package is read part by part from the file; only other formats are
    // read whole.
    std::string head(std::min<std::uint64_t>(size, 8), '\0');
    in.seekg(0);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // If reading the head failed, the stream stays in its failed state and the full read below
    // raises the error.
    if (in && DetectDocumentFormat(head) == DocumentFormat::Package) {
        std::shared_ptr<DocModel> model(new DocModel());
        model->readOnly_ = readOnly;
        model->package_ = LoadDocxPackageFile(path);
        // A package still needs the converter here, since chunks embedded in it may be in other
        // formats.
        model->Parse(path, &converter);
        return model;
    }
    std::string bytes(size, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in)
        throw AutomationError("无法打开文档：文件无法读取：" + path);

    // Detection runs again, now with all bytes to go by. Every format other than a package is
    // converted to docx and then takes the same path, so the model holds a docx package whatever
    // was opened, and SaveAs writes one.
    switch (DetectDocumentFormat(bytes)) {
    case DocumentFormat::Package:
        return FromBytes(std::move(bytes), path, readOnly, &converter);
    case DocumentFormat::Ole:
        return FromBytes(ConvertOleDocument(bytes, path, converter), path, readOnly, &converter);
    case DocumentFormat::Rtf:
        return FromBytes(converter.ConvertToDocx(bytes, SourceFormat::Rtf, path), path, readOnly, &converter);
    case DocumentFormat::Html:
        return FromBytes(converter.ConvertToDocx(bytes, SourceFormat::Html, path), path, readOnly, &converter);
    case DocumentFormat::WordXml2003:
        return FromBytes(converter.ConvertToDocx(bytes, SourceFormat::WordXml2003, path), path, readOnly, &converter);
    case DocumentFormat::Mhtml:
        // Only the page inside the archive is converted, as ordinary HTML.
        if (auto page = MhtmlPage(bytes))
            return FromBytes(converter.ConvertToDocx(*page, SourceFormat::Html, path), path, readOnly, &converter);
        throw AutomationError("无法打开文档：单个文件网页中没有网页内容：" + path);
    case DocumentFormat::Unknown:
        break;
    }
    throw AutomationError("无法打开文档：文件不是有效的 Word 文档（既不是 .docx 也不是 .doc 格式）：" + path);
}

std::shared_ptr<DocModel> DocModel::FromBytes(std::string bytes, const std::string& displayPath, bool readOnly,
                                              const OfficeConverter* converter)
{
    std::shared_ptr<DocModel> model(new DocModel());
    model->readOnly_ = readOnly;
    model->package_ = LoadDocxPackage(std::move(bytes), displayPath);
    model->Parse(displayPath, converter);
    return model;
}

const EmbeddedChunk* DocModel::ResolveChunk(const pugi::xml_node& altChunk)
{
    const std::string id = Attribute(altChunk, "id").as_string();
    auto [it, inserted] = chunks_.try_emplace(id);
    if (!inserted)
        return it->second ? &it->second->view : nullptr;
    PackagePart part = ReadRelatedPart(*package_, id);
    if (part.bytes.empty())
        return nullptr;
    std::string packageBytes;
    if (DetectDocumentFormat(part.bytes) == DocumentFormat::Package) {
        packageBytes = std::move(part.bytes);
    } else {
        // HTML, MHTML, RTF or Word 2003 XML: the converter reads it as a
        // word processor would and hands back a package.
        packageBytes = ConvertChunk(part.bytes);
        if (packageBytes.empty())
            return nullptr;
    }
    auto chunk = std::make_unique<Chunk>();
    try {
        chunk->package = LoadDocxPackage(std::move(packageBytes), displayPath_ + "#" + part.name);
    } catch (const AutomationError&) {
        return nullptr;
    }
    auto& pkg = *chunk->package;
    try {
        DecodeXmlPart(pkg.documentXml, pkg.documentPartName);
        DecodeXmlPart(pkg.stylesXml, pkg.stylesPartName);
    } catch (const XmlPartError&) {
        return nullptr;
    }
    if (!pkg.stylesXml.empty() && chunk->stylesDoc.load_buffer_inplace(pkg.stylesXml.data(), pkg.stylesXml.size(),
                                                                       kParseFlags, pugi::encoding_utf8))
        chunk->styles.Load(chunk->stylesDoc.document_element());
    if (!chunk->document.load_buffer_inplace(pkg.documentXml.data(), pkg.documentXml.size(), kParseFlags,
                                             pugi::encoding_utf8))
        return nullptr;
    chunk->view.body = ChildElement(chunk->document.document_element(), "body");
    if (!chunk->view.body)
        return nullptr;
    // A chunk's paragraph styles are taken by name into the main document's
    // style sheet, as the word processor merges them on open.
    const StyleSheet* own = &chunk->styles;
    StyleSheet* main = &styles_;
    chunk->view.mapStyle = [own, main](const std::string& styleId) {
        const int index = styleId.empty() ? -1 : own->FindById(styleId);
        if (index < 0)
            return -1;
        const std::string& local = own->At(index).nameLocal;
        return main->FindByName(local.substr(0, local.find(',')));
    };
    it->second = std::move(chunk);
    return &it->second->view;
}

// Converts a chunk that is not a package to docx bytes. An empty string stands for every kind of
// failure, and ResolveChunk turns it into null.
std::string DocModel::ConvertChunk(const std::string& bytes) const
{
    // Parse clears the pointer when it ends, so a chunk first met later cannot be converted.
    if (!converter_)
        return {};
    std::string content = bytes;
    SourceFormat format = SourceFormat::Html;
    switch (DetectDocumentFormat(bytes)) {
    case DocumentFormat::Rtf:
        format = SourceFormat::Rtf;
        break;
    case DocumentFormat::Html:
        break;
    case DocumentFormat::WordXml2003:
        format = SourceFormat::WordXml2003;
        break;
    case DocumentFormat::Mhtml:
        // The page replaces the archive as content, and the format keeps its initial value Html.
        if (auto page = MhtmlPage(bytes)) {
            content = std::move(*page);
            break;
        }
        return {};
    default:
        // Word takes only these (and plain text, which has no marker to be
        // told by) as chunks.
        return {};
    }
    try {
        return converter_->ConvertToDocx(content, format, displayPath_);
    } catch (const AutomationError&) {
        return {};
    }
}

void DocModel::Parse(const std::string& displayPath, const OfficeConverter* converter)
{
    auto& pkg = *package_;
    displayPath_ = displayPath;
    converter_ = converter;
    // The converter is the caller's: it serves only while the document is read.
    struct Forget {
        const OfficeConverter*& slot;
        ~Forget() { slot = nullptr; }
    } forget{converter_};
    auto fail = [&](const std::string& why) { throw AutomationError("无法打开文档：" + why + "：" + displayPath); };
    try {
        DecodeXmlPart(pkg.documentXml, pkg.documentPartName);
        DecodeXmlPart(pkg.stylesXml, pkg.stylesPartName);
        DecodeXmlPart(pkg.numberingXml, pkg.numberingPartName);
    } catch (const XmlPartError& e) {
        fail(e.what());
    }

    if (!pkg.stylesXml.empty()) {
        auto r = stylesDoc_.load_buffer_inplace(pkg.stylesXml.data(), pkg.stylesXml.size(), kParseFlags,
                                                pugi::encoding_utf8);
        if (!r)
            fail(XmlParseErrorText(r, pkg.stylesPartName));
        styles_.Load(stylesDoc_.document_element());
    } else {
        styles_.Load(pugi::xml_node());
    }
    styles_.SetNamedUndefined([this](const std::string& id) { return ParagraphsNameStyle(id); });
    if (!pkg.numberingXml.empty()) {
        auto r = numberingDoc_.load_buffer_inplace(pkg.numberingXml.data(), pkg.numberingXml.size(), kParseFlags,
                                                   pugi::encoding_utf8);
        if (!r)
            fail(XmlParseErrorText(r, pkg.numberingPartName));
        numbering_.Load(numberingDoc_.document_element(), styles_);
    }
    auto r =
        document_.load_buffer_inplace(pkg.documentXml.data(), pkg.documentXml.size(), kParseFlags, pugi::encoding_utf8);
    if (!r)
        fail(XmlParseErrorText(r, pkg.documentPartName));
    auto root = document_.document_element();
    if (!IsElement(root, "document") || !(body_ = ChildElement(root, "body")))
        fail("正文部分不是 Word 文档格式（缺少 document/body）");

    // Real paragraphs take well over 64 bytes of XML each.
    story_ = BuildStory(body_, styles_, numbering_, chunkResolver_, pkg.documentXml.size() / 64);
    // The story always ends with a paragraph of the body, as the word
    // processor keeps one behind a final table (and in an empty document).
    if (story_.paragraphs.empty() || story_.paragraphs.back().table >= 0) {
        const std::string name = PrefixOf(root) + "p";
        auto sectPr = ChildElement(body_, "sectPr");
        if (sectPr && !sectPr.next_sibling())
            body_.insert_child_before(name.c_str(), sectPr);
        else
            body_.append_child(name.c_str());
        story_ = BuildStory(body_, styles_, numbering_, chunkResolver_);
    }
    for (const auto& p : story_.paragraphs)
        if (p.style >= 0 && p.node)
            styles_.At(p.style).applied = true;
}

bool DocModel::ParagraphsNameStyle(const std::string& id) const
{
    if (undefinedStyleIdsGeneration_ != generation_) {
        undefinedStyleIds_.clear();
        for (const auto& p : story_.paragraphs) {
            if (!p.node || p.embedded)
                continue;
            std::string named = ChildVal(ChildElement(p.node, "pPr"), "pStyle");
            if (!named.empty() && styles_.FindById(named) < 0)
                undefinedStyleIds_.insert(std::move(named));
        }
        undefinedStyleIdsGeneration_ = generation_;
    }
    return undefinedStyleIds_.count(id) > 0;
}

// Guards methods that edit or save. ParagraphAt and ParagraphsIn do not call it; on a closed model
// they find an empty story and return -1 and {0, 0}.
void DocModel::CheckOpen() const
{
    if (closed_)
        throw AutomationError("文档已关闭，无法再访问它的内容");
}

void DocModel::Close()
{
    closed_ = true;
    // The order matters: the story holds nodes of the trees, and the trees point into the strings
    // of package_. Dropping the story first, then the trees, then the package means that nothing
    // refers to freed memory on the way.
    story_ = Story();
    listStrings_.clear();
    document_.reset();
    stylesDoc_.reset();
    numberingDoc_.reset();
    package_.reset();
    chunks_.clear();
    ++generation_;
}

// Must follow every XML change that can affect text, positions, styles or numbering. The old
// paragraph count plus 16 serves as the size hint. List strings are only marked stale here and are
// computed again when next asked for.
void DocModel::Rebuild()
{
    story_ = BuildStory(body_, styles_, numbering_, chunkResolver_, story_.paragraphs.size() + 16);
    listStringsReady_ = false;
    ++generation_;
}

// Finds the paragraph that contains a position. Positions before the start give 0, positions at or
// past the end give the last paragraph, and an empty story gives -1.
int DocModel::ParagraphAt(std::int64_t pos) const
{
    const auto& ps = story_.paragraphs;
    if (ps.empty())
        return -1;
    if (pos >= story_.End())
        return static_cast<int>(ps.size()) - 1;
    // Finds the first paragraph starting after pos and steps back one. With starts 0, 6 and 11,
    // position 7 stops at 11 and gives index 1; position 6 also gives 1, as a start belongs to its
    // own paragraph.
    auto it = std::upper_bound(ps.begin(), ps.end(), pos,
                               [](std::int64_t p, const StoryParagraph& para) { return p < para.start; });
    return it == ps.begin() ? 0 : static_cast<int>(it - ps.begin()) - 1;
}

// Returns a half-open range of paragraph indexes. An empty range of text still yields the one
// paragraph holding start, so a bare cursor position has a paragraph to act on.
std::pair<int, int> DocModel::ParagraphsIn(std::int64_t start, std::int64_t end) const
{
    if (story_.paragraphs.empty())
        return {0, 0};
    const int first = ParagraphAt(start);
    if (end <= start || start >= story_.End())
        return {first, first + 1};
    // end is exclusive, so its last unit is looked up. With starts 0 and 6, the range 0 to 6 looks
    // up 5 and gives {0, 1}, leaving out the paragraph that begins at 6.
    const int last = ParagraphAt(end - 1);
    return {first, last + 1};
}

// Returns a half-open range of indexes into topTables, not table numbers; {0, 0} means none. The
// binary searches rely on these tables being in document order without overlap.
std::pair<int, int> DocModel::TopTablesIn(std::int64_t start, std::int64_t end) const
{
    const auto& tops = story_.topTables;
    if (end <= start) {
        auto it = std::upper_bound(tops.begin(), tops.end(), start,
                                   [&](std::int64_t p, int t) { return p < story_.TableStart(t); });
        if (it == tops.begin())
            return {0, 0};
        const int k = static_cast<int>(it - tops.begin()) - 1;
        // The table found starts at or before the position, but the position may lie behind its
        // end, in which case it is in no table.
        return start < story_.TableEnd(tops[static_cast<std::size_t>(k)]) ? std::pair{k, k + 1} : std::pair{0, 0};
    }
    // Selects tables that overlap the range. For tables at 10 to 20 and 30 to 40, the range 15 to
    // 35 gives {0, 2}. The range 20 to 30 only touches both, so first and last are equal and the
    // result is {0, 0}.
    auto first = std::partition_point(tops.begin(), tops.end(), [&](int t) { return story_.TableEnd(t) <= start; });
    auto last = std::partition_point(tops.begin(), tops.end(), [&](int t) { return story_.TableStart(t) < end; });
    if (first >= last)
        return {0, 0};
    return {static_cast<int>(first - tops.begin()), static_cast<int>(last - tops.begin())};
}

std::string DocModel::Text(std::int64_t start, std::int64_t end) const
{
    start = std::clamp<std::int64_t>(start, 0, End());
    end = std::clamp<std::int64_t>(end, 0, End());
    if (end <= start)
        return {};
    const auto [first, last] = ParagraphsIn(start, end);
    std::string out;
    for (int i = first; i < last; ++i) {
        const auto& p = Paragraph(i);
        if (p.start >= start && p.end() <= end) {
            AppendParagraphText(p, styles_, out);
            continue;
        }
        const std::string text = ParagraphText(p, styles_);
        const std::size_t from = ByteOffsetOfUnits(text, std::max<std::int64_t>(start - p.start, 0));
        const std::size_t to = ByteOffsetOfUnits(text, std::min(end, p.end()) - p.start);
        out.append(text, from, to - from);
    }
    return out;
}

// The index must be a valid paragraph of the current story. The reference returned points into the
// cache and must not be kept across an edit.
const std::string& DocModel::ListString(int paragraph)
{
    // A list number depends on the paragraphs before it, so all are computed in one pass.
    // Paragraphs outside lists are passed too, which keeps the results at the same indexes as the
    // story.
    if (!listStringsReady_) {
        std::vector<Numbering::ParagraphNumber> numbers;
        numbers.reserve(story_.paragraphs.size());
        for (const auto& p : story_.paragraphs)
            numbers.push_back({p.numId, p.ilvl});
        listStrings_ = numbering_.ListStrings(numbers);
        listStringsReady_ = true;
    }
    return listStrings_[static_cast<std::size_t>(paragraph)];
}

// Gives the code that SetAlignment takes, 0 to 4. It reads just the paragraph's own jc and does
// not consult its style; a paragraph without a node, and any value not listed, gives 0.
int DocModel::Alignment(int paragraph) const
{
    const auto& p = Paragraph(paragraph);
    if (!p.node)
        return 0;
    const std::string jc = ChildVal(ChildElement(p.node, "pPr"), "jc", "left");
    if (jc == "center")
        return 1;
    if (jc == "right" || jc == "end")
        return 2;
    if (jc == "both")
        return 3;
    if (jc == "distribute")
        return 4;
    return 0;
}

bool DocModel::StyleInUse(int style) const
{
    const auto& s = styles_.At(style);
    return s.defined || s.applied;
}

// Turns a document position into a paragraph index and an offset where text may be inserted, or
// throws. A position past the end is moved to the end, a negative one is refused.
std::pair<int, std::int64_t> DocModel::InsertionPoint(std::int64_t pos) const
{
    CheckOpen();
    if (pos < 0)
        throw AutomationError("插入位置超出文档范围");
    pos = std::min(pos, End());
    const int i = ParagraphAt(pos);
    const auto& p = Paragraph(i);
    if (p.kind == StoryParagraph::Kind::RowEnd || !p.node)
        throw AutomationError("此位置是表格的行尾或单元格结束标记，不能在此输入");
    if (p.embedded)
        throw AutomationError("此位置是文档中嵌入的外部内容（altChunk），不能在此输入");
    // Text cannot go behind a paragraph's mark, which takes two units at a cell end and one
    // otherwise. For a length of 6 the greatest offset is thus 4 in a cell end and 5 elsewhere, so
    // inserting at the document's end lands before the final mark.
    const std::int64_t mark = p.kind == StoryParagraph::Kind::CellEnd ? 2 : 1;
    return {i, std::min(pos - p.start, p.length - mark)};
}

std::pair<pugi::xml_node, std::int64_t> DocModel::EditPoint(std::int64_t pos) const
{
    const auto [i, offset] = InsertionPoint(pos);
    const auto nodes = ParagraphNodes(Paragraph(i));
    // Of the w:p elements joined into the paragraph, the one whose text holds
    // offset (the last one at the paragraph's end).
    std::int64_t before = 0;
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
        std::int64_t units = 0;
        for (const auto& s : ParagraphSegments(nodes[k], styles_))
            units += s.length;
        if (offset < before + units)
            return {nodes[k], offset - before};
        before += units;
    }
    return {nodes.back(), offset - before};
}

std::int64_t DocModel::InsertText(std::int64_t pos, const std::string& utf8)
{
    // Line breaks in the text start new paragraphs; other control
    // characters have no place in document XML.
    std::string piece;
    auto flush = [&] {
        if (piece.empty())
            return;
        auto [node, offset] = EditPoint(pos);
        const auto segments = ParagraphSegments(node, styles_);
        const ParagraphSegment* before = nullptr; // holds the character before offset
        const ParagraphSegment* after = nullptr;  // starts at offset
        for (const auto& s : segments) {
            if (s.offset < offset && offset <= s.offset + s.length)
                before = &s;
            if (s.offset == offset && !after && s.length > 0)
                after = &s;
        }
        const std::string prefix = PrefixOf(node);
        if (before && before->isText) {
            const std::string value = before->element.child_value();
            const std::size_t at = ByteOffsetOfUnits(value, offset - before->offset);
            SetPreservedText(before->element, value.substr(0, at) + piece + value.substr(at));
        } else if (after && after->isText) {
            SetPreservedText(after->element, piece + after->element.child_value());
        } else if (before) {
            pugi::xml_node run = before->run;
            SetPreservedText(run.insert_child_after((prefix + "t").c_str(), before->element), piece);
        } else if (after) {
            pugi::xml_node run = after->run;
            SetPreservedText(run.insert_child_before((prefix + "t").c_str(), after->element), piece);
        } else {
            auto pPr = ChildElement(node, "pPr");
            auto run =
                pPr ? node.insert_child_after((prefix + "r").c_str(), pPr) : node.prepend_child((prefix + "r").c_str());
            SetPreservedText(run.append_child((prefix + "t").c_str()), piece);
        }
        Rebuild();
        pos += Utf16Length(piece);
        piece.clear();
    };
    for (char c : utf8) {
        if (c == '\r' || c == '\n') {
            flush();
            pos = InsertParagraphMark(pos);
        } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
            if (c != '\t')
                piece += c;
        }
    }
    flush();
    return pos;
}

std::int64_t DocModel::InsertParagraphMark(std::int64_t pos)
{
    auto [p, offset] = EditPoint(pos);
    const std::string prefix = PrefixOf(p);
    pugi::xml_node first = p.parent().insert_child_before((prefix + "p").c_str(), p);
    if (auto pPr = ChildElement(p, "pPr")) {
        auto copy = first.append_copy(pPr);
        // A section ends at the later of the two paragraphs.
        if (auto sect = ChildElement(copy, "sectPr"))
            copy.remove_child(sect);
        // The new mark is typed, not a tracked deletion or move.
        if (auto rPr = ChildElement(copy, "rPr"))
            for (const char* change : {"del", "moveFrom"})
                while (auto c = ChildElement(rPr, change))
                    rPr.remove_child(c);
    }

    const auto segments = ParagraphSegments(p, styles_);
    std::unordered_map<pugi::xml_node_struct*, std::pair<std::int64_t, std::int64_t>> spans; // child → [start, end)
    std::int64_t running = 0;
    std::vector<pugi::xml_node> children;
    for (auto c = p.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !IsElement(c, "pPr"))
            children.push_back(c);
    for (const auto& c : children) {
        std::int64_t units = 0;
        for (const auto& s : segments)
            if (s.topChild == c)
                units += s.length;
        spans[c.internal_object()] = {running, running + units};
        running += units;
    }
    for (pugi::xml_node c : children) {
        const auto [cs, ce] = spans[c.internal_object()];
        if (cs >= offset)
            break;
        if (ce <= offset || !IsElement(c, "r")) {
            first.append_move(c);
            continue;
        }
        // The run holds the split point: a copy keeps the part before it.
        auto copy = first.append_copy(c);
        std::vector<pugi::xml_node> originals, copies;
        for (auto e = c.first_child(); e; e = e.next_sibling())
            originals.push_back(e);
        for (auto e = copy.first_child(); e; e = e.next_sibling())
            copies.push_back(e);
        for (std::size_t k = 0; k < originals.size() && k < copies.size(); ++k) {
            const ParagraphSegment* seg = nullptr;
            for (const auto& s : segments)
                if (s.element == originals[k])
                    seg = &s;
            if (!seg)
                continue; // run properties and the like stay in both halves
            if (seg->offset + seg->length <= offset) {
                c.remove_child(originals[k]);
            } else if (seg->offset >= offset) {
                copy.remove_child(copies[k]);
            } else {
                const std::string value = originals[k].child_value();
                const std::size_t at = ByteOffsetOfUnits(value, offset - seg->offset);
                SetPreservedText(copies[k], value.substr(0, at));
                SetPreservedText(originals[k], value.substr(at));
            }
        }
        break;
    }
    Rebuild();
    return pos + 1;
}

pugi::xml_node DocModel::EnsurePPr(pugi::xml_node p)
{
    if (auto pPr = ChildElement(p, "pPr"))
        return pPr;
    // Prepended because pPr must be the first child of a paragraph.
    return p.prepend_child((PrefixOf(p) + "pPr").c_str());
}

// Returns the root of the style sheet and creates one if the package has none. In that case
// stylesCreated_ tells SaveAs to register the new part.
pugi::xml_node DocModel::StylesRoot()
{
    if (auto root = stylesDoc_.document_element())
        return root;
    auto root = stylesDoc_.append_child("w:styles");
    root.append_attribute("xmlns:w") = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    stylesCreated_ = true;
    const std::string& main = package_->documentPartName;
    const auto slash = main.rfind('/');
    // The part goes into the folder of the main document: "word/document.xml" gives
    // "word/styles.xml". SaveAs relies on this, as its relationship target names the file alone.
    package_->stylesPartName = (slash == std::string::npos ? std::string() : main.substr(0, slash + 1)) + "styles.xml";
    return root;
}

// Adds a style to the XML that so far exists only in the style sheet object. Callers must check
// defined first, since each call appends another element. The children are appended in the order
// the schema demands.
void DocModel::WriteStyleDefinition(int index)
{
    auto& s = styles_.At(index);
    auto root = StylesRoot();
    const std::string w = PrefixOf(root);
    auto style = root.append_child((w + "style").c_str());
    style.append_attribute((w + "type").c_str()) = "paragraph";
    if (s.isDefault)
        style.append_attribute((w + "default").c_str()) = "1";
    style.append_attribute((w + "styleId").c_str()) = s.id.c_str();
    style.append_child((w + "name").c_str()).append_attribute((w + "val").c_str()) = s.name.c_str();
    if (!s.basedOnId.empty()) {
        style.append_child((w + "basedOn").c_str()).append_attribute((w + "val").c_str()) = s.basedOnId.c_str();
        // The paragraph that follows one of this style goes back to the base style.
        style.append_child((w + "next").c_str()).append_attribute((w + "val").c_str()) = s.basedOnId.c_str();
    }
    style.append_child((w + "qFormat").c_str());
    if (s.builtinHeading > 0) {
        auto pPr = style.append_child((w + "pPr").c_str());
        pPr.append_child((w + "keepNext").c_str());
        pPr.append_child((w + "keepLines").c_str());
        // Outline levels count from 0, so heading 1 is written as 0.
        pPr.append_child((w + "outlineLvl").c_str()).append_attribute((w + "val").c_str()) =
            std::to_string(s.builtinHeading - 1).c_str();
        auto rPr = style.append_child((w + "rPr").c_str());
        rPr.append_child((w + "b").c_str());
        // Sizes are in half-points: 22 pt for heading 1, 16 pt for heading 2 and 14 pt for the
        // deeper ones.
        const int size = s.builtinHeading == 1 ? 44 : (s.builtinHeading == 2 ? 32 : 28);
        rPr.append_child((w + "sz").c_str()).append_attribute((w + "val").c_str()) = std::to_string(size).c_str();
    }
    s.defined = true;
    stylesChanged_ = true;
}

void DocModel::ApplyParagraphStyle(std::int64_t start, std::int64_t end, int style)
{
    CheckOpen();
    auto& s = styles_.At(style);
    if (s.type != kParagraphStyle)
        throw AutomationError("只能把段落样式应用到段落：" + s.nameLocal);
    // The definition must exist before paragraphs name the style, or their pStyle would refer to
    // an id missing from the file.
    if (!s.defined)
        WriteStyleDefinition(style);
    const auto [first, last] = ParagraphsIn(start, end);
    std::vector<pugi::xml_node> nodes;
    // Entries without a node, such as row ends, have no properties to set.
    for (int i = first; i < last; ++i)
        if (Paragraph(i).node)
            nodes.push_back(Paragraph(i).node);
    for (auto& node : nodes)
        SetVal(PPrChild(EnsurePPr(node), "pStyle"), styles_.At(style).id);
    styles_.At(style).applied = true;
    // The story records each paragraph's style and numbering, which the new style can change.
    Rebuild();
}

void DocModel::SetAlignment(std::int64_t start, std::int64_t end, int alignment)
{
    CheckOpen();
    // The index is the code that Alignment returns, so both lists must be kept in step.
    static const char* const values[] = {"left", "center", "right", "both", "distribute"};
    if (alignment < 0 || alignment > 4)
        throw AutomationError("无效的段落对齐方式：" + std::to_string(alignment));
    const auto [first, last] = ParagraphsIn(start, end);
    for (int i = first; i < last; ++i)
        if (auto node = Paragraph(i).node)
            SetVal(PPrChild(EnsurePPr(node), "jc"), values[alignment]);
    // No Rebuild is needed: jc changes neither text nor positions, and Alignment reads it straight
    // from the XML.
    ++generation_;
}

void DocModel::SaveAs(const std::string& path)
{
    CheckOpen();
    std::vector<PartReplacement> parts;
    parts.push_back({package_->documentPartName, Serialize(document_)});
    // The style part is passed on for replacement only if a definition was added.
    if (stylesChanged_)
        parts.push_back({package_->stylesPartName, Serialize(stylesDoc_)});
    if (stylesCreated_) {
        // A package that had no style part gets one, with its relationship
        // and content type.
        pugi::xml_document rels;
        // If the relationships are absent or do not parse, an empty set is started. load_buffer
        // works on a copy, so the package's text stays as it was and a second save builds the same
        // additions from it again.
        if (package_->documentRelsXml.empty() ||
            !rels.load_buffer(package_->documentRelsXml.data(), package_->documentRelsXml.size())) {
            rels.reset();
            rels.append_child("Relationships").append_attribute("xmlns") =
                "http://schemas.openxmlformats.org/package/2006/relationships";
        }
        auto rel = rels.document_element().append_child("Relationship");
        rel.append_attribute("Id") = "rIdZantoroStyles";
        rel.append_attribute("Type") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
        // Relative to the folder of the main document, where StylesRoot placed the part.
        rel.append_attribute("Target") = "styles.xml";
        parts.push_back({package_->documentRelsPartName, Serialize(rels)});
        pugi::xml_document types;
        if (types.load_buffer(package_->contentTypesXml.data(), package_->contentTypesXml.size())) {
            auto o = types.document_element().append_child("Override");
            // Part names here are absolute within the package, hence the leading slash:
            // "/word/styles.xml".
            o.append_attribute("PartName") = ("/" + package_->stylesPartName).c_str();
            o.append_attribute("ContentType") =
                "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
            parts.push_back({package_->contentTypesPartName, Serialize(types)});
        }
    }
    WriteDocxPackage(*package_, parts, path);
}

} // namespace zantoro::wordproc
