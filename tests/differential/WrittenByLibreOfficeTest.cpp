// Documents written by LibreOffice, read by the check as users' documents
// are: what the check sends must hold every line of LibreOffice's own text
// rendering of the same file, and nothing twice. The sources are made here;
// LibreOffice converts them in a few batch calls with a throwaway profile.
#include "differential/WrittenByLibreOffice.h"
#include "app/workflow/PackedDocument.h"
#include "differential/LibreOfficeBatch.h"
#include "differential/RenderingComparison.h"
#include "support/support_LogCapture.h"
#include "support/support_TempDir.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

namespace zantoro::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDocx = "docx:MS Word 2007 XML";

struct DocumentName {
    std::string id;     // unique in the corpus
    std::string source; // the source's name
    std::string format; // "docx", "doc", or "odt-docx" for a round trip through ODT
};

std::vector<DocumentName> CorpusNames()
{
    std::vector<DocumentName> names;
    for (const auto& s : LibreOfficeSources()) {
        names.push_back({s.name + "_docx", s.name, "docx"});
        names.push_back({s.name + "_doc", s.name, "doc"});
    }
    for (const auto& py : kPythonDocxNames)
        names.push_back({py + "_odt_docx", py, "odt-docx"});
    return names;
}

void CopyTo(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The corpus: every document as LibreOffice wrote it (written/), what the
// check reads for it (read/: the .docx itself, or LibreOffice's .docx of a
// .doc, which is how the check opens a .doc) and LibreOffice's text rendering
// of it (rendered/). Six LibreOffice calls build it all.
class Corpus {
public:
    Corpus() : lo_(dir_.path() / "profile") {}

    bool Available() const { return !lo_.Program().empty(); }
    const LibreOffice& Office() const { return lo_; }
    const fs::path& Root() const { return dir_.path(); }
    fs::path Written(const DocumentName& n) const
    {
        return Root() / "written" / (n.id + (n.format == "doc" ? ".doc" : ".docx"));
    }
    fs::path Read(const DocumentName& n) const { return Root() / "read" / (n.id + ".docx"); }
    fs::path Rendering(const DocumentName& n) const { return Root() / "rendered" / (n.id + ".txt"); }

    // Writes the sources of the named documents.
    std::vector<fs::path> WriteSources(const std::vector<DocumentName>& names) const
    {
        std::vector<fs::path> sources;
        for (const auto& s : LibreOfficeSources()) {
            if (std::none_of(names.begin(), names.end(), [&](const DocumentName& n) { return n.source == s.name; }))
                continue;
            sources.push_back(Root() / "source" / (s.name + "." + s.extension));
            fs::create_directories(sources.back().parent_path());
            std::ofstream(sources.back(), std::ios::binary) << s.content;
        }
        return sources;
    }

    void Build()
    {
        const auto names = CorpusNames();
        const auto sources = WriteSources(names);
        lo_.Convert(sources, kDocx, Root() / "docx");
        lo_.Convert(sources, "doc:MS Word 97", Root() / "doc");
        WritePythonDocx(Root() / "py");

        std::vector<fs::path> py;
        for (const auto& name : kPythonDocxNames)
            py.push_back(Root() / "py" / (name + ".docx"));
        lo_.Convert(py, "odt", Root() / "py-odt");
        std::vector<fs::path> odt;
        for (const auto& name : kPythonDocxNames)
            odt.push_back(Root() / "py-odt" / (name + ".odt"));
        lo_.Convert(odt, kDocx, Root() / "py-docx");

        std::vector<fs::path> written;
        std::vector<fs::path> docs;
        for (const auto& n : names) {
            const fs::path from = n.format == "docx"  ? Root() / "docx" / (n.source + ".docx")
                                  : n.format == "doc" ? Root() / "doc" / (n.source + ".doc")
                                                      : Root() / "py-docx" / (n.source + ".docx");
            if (!fs::exists(from))
                throw std::runtime_error("LibreOffice wrote no " + from.filename().string());
            CopyTo(from, Written(n));
            written.push_back(Written(n));
            if (n.format == "doc")
                docs.push_back(Written(n));
            else
                CopyTo(from, Read(n));
        }
        lo_.Convert(docs, kDocx, Root() / "read");
        lo_.Convert(written, "txt:Text (encoded):UTF8", Root() / "rendered");
    }

private:
    static void WritePythonDocx(const fs::path& out)
    {
        fs::create_directories(out);
        // Debian's python3, which the python3-docx package serves, before
        // any other python3 on the PATH.
        QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        if (python.isEmpty())
            python = QStandardPaths::findExecutable("python3");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(python, {"-c", QString::fromStdString(PythonDocxProgram()), QString::fromStdString(out.string())});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("python-docx failed (python3-docx installed?): " + p.readAll().toStdString());
    }

    TempDir dir_;
    LibreOffice lo_;
};

std::string Dump(const std::vector<PackedChapter>& sent)
{
    std::string out;
    for (const auto& c : sent)
        out += "== " + c.number + " " + c.title + "\n" + c.text;
    return out;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += "  " + line + "\n";
    return out;
}

// One test for the whole corpus, so that LibreOffice builds it once; each
// document's failures name it.
TEST(WrittenByLibreOffice, SendsEveryRenderedLineOnce)
{
    LogCapture log;
    Corpus corpus;
    if (!corpus.Available())
        GTEST_SKIP() << "LibreOffice is not installed";
    try {
        corpus.Build();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    std::set<Difference> explained;
    for (const auto& n : CorpusNames()) {
        SCOPED_TRACE(n.id);
        ASSERT_TRUE(fs::exists(corpus.Read(n))) << "LibreOffice could not convert " << n.id << " back to .docx";
        const auto rendered = ReadRenderedLines(corpus.Rendering(n));
        const auto sent = PackDocument(corpus.Read(n).string());
        const auto result = CompareWithRendering(rendered, sent);
        EXPECT_TRUE(result.missing.empty()) << "rendered but not sent:\n"
                                            << Lines(result.missing) << "sent:\n"
                                            << Dump(sent);
        EXPECT_TRUE(result.repeated.empty()) << "sent more often than rendered:\n"
                                             << Lines(result.repeated) << "sent:\n"
                                             << Dump(sent);
        explained.insert(result.explained.begin(), result.explained.end());
    }
    std::string names;
    for (const Difference d : explained)
        names += std::string(names.empty() ? "" : ", ") + Explain(d).name;
    RecordProperty("explained_differences", names);
}

// The check opens a .doc through LibreOffice itself; what it sends then is
// what it sends for LibreOffice's batch conversion of the same file.
TEST(WrittenByLibreOffice, DocOpenedByTheCheckSendsWhatItsConversionSends)
{
    LogCapture log;
    Corpus corpus;
    if (!corpus.Available())
        GTEST_SKIP() << "LibreOffice is not installed";
    const DocumentName doc{"odtNested_doc", "odtNested", "doc"};
    const auto sources = corpus.WriteSources({doc});
    ASSERT_EQ(sources.size(), 1u);
    corpus.Office().Convert(sources, "doc:MS Word 97", corpus.Root() / "doc");
    const fs::path written = corpus.Root() / "doc" / "odtNested.doc";
    ASSERT_TRUE(fs::exists(written));
    corpus.Office().Convert({written}, kDocx, corpus.Root() / "read");
    const auto direct = PackDocument(written.string());
    const auto converted = PackDocument((corpus.Root() / "read" / "odtNested.docx").string());
    ASSERT_FALSE(direct.empty());
    EXPECT_NE(direct[0].text.find("阶段状态一期已完成详见附录A。"), std::string::npos) << Dump(direct);
    EXPECT_EQ(Dump(direct), Dump(converted));
}

} // namespace
} // namespace zantoro::test
