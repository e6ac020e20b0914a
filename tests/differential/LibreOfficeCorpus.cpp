/*
 * Renders the same documents through LibreOffice and through the engine as lists of lines, and
 * reports where they differ. Files are first added to the corpus folder; LibreOffice then converts
 * them in one batch, while the engine opens them one at a time. Both renderings have to be cut
 * into lines alike, since Compare matches whole lines exactly. Differences listed as known are
 * accepted, but a listed one that no longer occurs is reported too.
 */
#include "differential/LibreOfficeCorpus.h"

#include "differential/LibreOfficeBatch.h"

#include "platform/wordproc/DocModel.h"
#include "platform/wordproc/OfficeConverter.h"

#include <algorithm>
#include <stdexcept>

namespace zantoro::test::differential {

namespace {

// Splits a paragraph's text into the lines LibreOffice's export writes:
// breaks end a line, the marks go.
void AppendLines(const std::string& label, std::string text, Lines& out)
{
    // A paragraph ends in '\r' and a table cell in '\a'; neither shows up in a text export.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\a'))
        text.pop_back();
    // The list label belongs to the first line only: "1." with "a\vb\r" gives "1. a" and "b".
    std::string line = label.empty() ? std::string() : label + " ";
    for (char c : text) {
        if (c == '\v' || c == '\f' || c == '\x0e') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Runs even when nothing is left, so an empty paragraph yields one empty line and a text with
    // n breaks yields n + 1 lines.
    out.push_back(line);
}

} // namespace

Corpus::Corpus(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::filesystem::create_directories(folder_);
}

void Corpus::Add(const std::string& fileName, const DocxBuilder& builder)
{
    builder.Save(folder_ / fileName);
    files_.push_back(fileName);
}

void Corpus::AddWritten(const std::string& fileName)
{
    // The file is only listed, not written; it must be in the folder before anything is rendered.
    files_.push_back(fileName);
}

std::map<std::string, Lines> Corpus::RenderWithLibreOffice(std::string& error) const
{
    // The work folder lies beside the corpus folder, so profile and output do not mix with the
    // documents.
    const auto work = folder_.parent_path() / (folder_.filename().string() + "-libreoffice");
    const LibreOffice libreOffice(work / "profile");
    if (libreOffice.Program().empty()) {
        error = "LibreOffice is not installed";
        return {};
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& f : files_)
        paths.push_back(folder_ / f);
    std::map<std::string, Lines> out;
    try {
        libreOffice.Convert(paths, "txt:Text (encoded):UTF8", work / "out");
        for (const auto& f : files_) {
            // The output is looked up by stem, so "a.doc" and "a.docx" in one corpus would both
            // read "a.txt"; stems have to be unique.
            Lines lines = ReadRenderedLines(work / "out" / (std::filesystem::path(f).stem().string() + ".txt"));
            // The export indents list paragraphs by their level.
            for (auto& line : lines) {
                const auto first = line.find_first_not_of(' ');
                // A line of nothing but spaces becomes empty.
                line.erase(0, first == std::string::npos ? line.size() : first);
            }
            out[f] = std::move(lines);
        }
    } catch (const std::runtime_error& e) {
        // The lines read so far are dropped: a caller gets the whole corpus, or an empty map with
        // the error text.
        error = e.what();
        return {};
    }
    return out;
}

Lines Corpus::RenderWithEngine(const std::string& fileName) const
{
    const wordproc::OfficeConverter converter;
    auto doc = wordproc::DocModel::Open((folder_ / fileName).string(), true, converter);
    Lines out;
    for (int i = 0; i < doc->ParagraphCount(); ++i) {
        const auto& p = doc->Paragraph(i);
        // Row ends are skipped, as they mark table structure and have no line of their own to
        // compare.
        if (p.kind != wordproc::StoryParagraph::Kind::RowEnd)
            AppendLines(doc->ListString(i), wordproc::ParagraphText(p, doc->Styles()), out);
    }
    return out;
}

std::vector<std::string> Compare(const std::string& document, const Lines& engine, const Lines& libreOffice,
                                 const std::vector<KnownDifference>& known)
{
    // Longest common subsequence; the lines outside it are the differences,
    // paired up within each run of unmatched lines.
    const std::size_t n = engine.size(), m = libreOffice.size();
    // lcs[i][j] is the length of the longest common subsequence from engine line i and LibreOffice
    // line j to the ends. The extra row and column stay 0 and serve as the border, and filling
    // from the back lets the walk below go forward.
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = engine[i] == libreOffice[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> onlyEngine, onlyLo;
    auto flush = [&] {
        // Runs may differ in length; the shorter side is filled up with kNoLine.
        for (std::size_t k = 0; k < std::max(onlyEngine.size(), onlyLo.size()); ++k)
            pairs.emplace_back(k < onlyEngine.size() ? onlyEngine[k] : kNoLine,
                               k < onlyLo.size() ? onlyLo[k] : kNoLine);
        onlyEngine.clear();
        onlyLo.clear();
    };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && engine[i] == libreOffice[j]) {
            flush();
            ++i;
            // On a tie the engine's line is taken first. For a, b, c against a, x, c, b and then x
            // are collected, and the match on c flushes them as the pair (b, x).
            ++j;
        } else if (j >= m || (i < n && lcs[i + 1][j] >= lcs[i][j + 1])) {
            onlyEngine.push_back(engine[i++]);
        } else {
            onlyLo.push_back(libreOffice[j++]);
        }
    }
    flush();

    std::vector<std::string> report;
    std::vector<bool> used(known.size(), false);
    for (const auto& [ours, theirs] : pairs) {
        bool expected = false;
        for (std::size_t k = 0; k < known.size(); ++k)
            if (!used[k] && known[k].document == document && known[k].engine == ours &&
                known[k].libreOffice == theirs) {
                // An entry accounts for one pair only, so a difference that occurs twice needs two
                // entries.
                used[k] = true;
                expected = true;
                break;
            }
        if (!expected)
            report.push_back(document + ": engine \"" + ours + "\", LibreOffice \"" + theirs + "\"");
    }
    // Entries for other documents are passed over; an unused one for this document is reported,
    // which keeps the list of known differences current.
    for (std::size_t k = 0; k < known.size(); ++k)
        if (known[k].document == document && !used[k])
            report.push_back(document + ": the known difference no longer occurs (engine \"" + known[k].engine +
                             "\", LibreOffice \"" + known[k].libreOffice + "\"): " + known[k].reason);
    return report;
}

} // namespace zantoro::test::differential
