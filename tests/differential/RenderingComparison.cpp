/*
 * Checks in two directions whether the packed chapters carry the text that LibreOffice shows.
 * CompareWithRendering strips blanks from both sides, so wrapping and spacing do not count, and
 * looks for each rendered line anywhere in the sent text. A line that is not found is tried
 * against the explained differences in their list order, and is missing when none fits. The second
 * direction splits the sent text into paragraphs and cells and reports those sent more often than
 * the rendering shows them.
 */
#include "differential/RenderingComparison.h"

#include <algorithm>
#include <map>
#include <optional>

namespace zantoro::test {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Counts without overlap: "aa" occurs twice in "aaaa". what must not be empty, or the search would
// never move on; the caller leaves empty units out.
int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Whether text holds pattern, where each run of digits in pattern stands for
// any run of digits.
bool ContainsWithAnyNumbers(const std::string& text, const std::string& pattern)
{
    // Each start is tried without backtracking. That is enough, because a digit run in pattern is
    // followed by a non-digit or the end, so taking all digits of text loses no match. "Page0of3"
    // is found in "Page12of3".
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::size_t t = start;
        std::size_t p = 0;
        bool ok = true;
        while (ok && p < pattern.size()) {
            if (IsDigit(pattern[p])) {
                while (p < pattern.size() && IsDigit(pattern[p]))
                    ++p;
                const std::size_t from = t;
                while (t < text.size() && IsDigit(text[t]))
                    ++t;
                // At least one digit must stand where the pattern has a number.
                ok = t > from;
            } else {
                ok = t < text.size() && text[t] == pattern[p];
                ++t;
                ++p;
            }
        }
        if (ok)
            return true;
    }
    return false;
}

// A list item's label as LibreOffice writes it before the item's text: a
// bullet, or a number or letter with its closing punctuation.
bool IsListLabel(const std::string& word)
{
    for (const char* bullet : {"\u2022", "\u25E6", "\u25AA", "\u25CF", "\u25CB", "\u2013", "-", "*"})
        if (word == bullet)
            return true;
    // Sizes are in bytes: one to five letters or digits plus the closing mark. "12." and "iv)"
    // pass, "1.2." fails on its inner dot. A short word such as "end." passes too, but it only
    // counts when the rest of the line is found in the sent text.
    if (word.size() < 2 || word.size() > 6)
        return false;
    const char last = word.back();
    if (last != '.' && last != ')')
        return false;
    return std::all_of(word.begin(), word.end() - 1,
                       [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The rendered line with one rule applied, when the rule applies to it.
std::vector<std::string> Candidates(Difference rule, const std::string& line)
{
    std::vector<std::string> out;
    const std::string compact = WithoutBlanks(line);
    switch (rule) {
    case Difference::OptionalHyphen: {
        std::string s = compact;
        // The two bytes are U+00AD in UTF-8. A candidate is given only when something was removed,
        // since the unchanged line has already been searched for.
        for (std::size_t at = s.find("\xC2\xAD"); at != std::string::npos; at = s.find("\xC2\xAD"))
            s.erase(at, 2);
        if (s != compact)
            out.push_back(s);
        break;
    }
    case Difference::ListLabel: {
        // Works on the line with its blanks, because the first blank marks where the label ends. A
        // line of a single word leaves e at npos and gives no candidate.
        const std::size_t b = line.find_first_not_of(" \t");
        const std::size_t e = b == std::string::npos ? b : line.find_first_of(" \t", b);
        if (e != std::string::npos && IsListLabel(line.substr(b, e - b)))
            out.push_back(WithoutBlanks(line.substr(e)));
        break;
    }
    case Difference::FootnoteCitation:
        // Gives one candidate per run of digits, each without just that run: "See12and3" gives
        // "Seeand3" and "See12and".
        for (std::size_t i = 0; i < compact.size(); ++i) {
            if (!IsDigit(compact[i]) || (i > 0 && IsDigit(compact[i - 1])))
                continue;
            std::size_t j = i;
            while (j < compact.size() && IsDigit(compact[j]))
                ++j;
            out.push_back(compact.substr(0, i) + compact.substr(j));
        }
        break;
    // These have no rewritten line: a recomputed field is matched by pattern in
    // CompareWithRendering, and merged cells are noticed on the sent side by SentUnits.
    case Difference::RecomputedField:
    case Difference::MergedCellRepeated:
        break;
    }
    return out;
}

// The table rows of a packed text, "| a | b | " each, as cells.
std::vector<std::string> RowCells(const std::string& line)
{
    // The line must start with "| ", which the caller checks. "| a | b | " loses its first two
    // characters and the closing " | ", and "a | b" splits into "a" and "b". An empty cell is kept
    // as an empty string, so the column positions hold.
    std::vector<std::string> cells;
    std::string body = line.substr(2);
    if (body.size() >= 3 && body.compare(body.size() - 3, 3, " | ") == 0)
        body.erase(body.size() - 3);
    std::size_t from = 0;
    for (std::size_t at = body.find(" | "); at != std::string::npos; at = body.find(" | ", from)) {
        cells.push_back(body.substr(from, at - from));
        from = at + 3;
    }
    cells.push_back(body.substr(from));
    return cells;
}

bool IsRuleRow(const std::vector<std::string>& cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c == "---"; });
}

// What the check sends as separate texts: each paragraph line and each table
// cell. A cell equal to its left or upper neighbour repeats a merged cell's
// text at a position that the merge covers.
std::vector<std::string> SentUnits(const std::vector<PackedChapter>& sent, bool& mergedRepeats)
{
    std::vector<std::string> units;
    for (const auto& chapter : sent) {
        std::vector<std::vector<std::string>> grid;
        std::size_t from = 0;
        while (from < chapter.text.size()) {
            std::size_t end = chapter.text.find('\n', from);
            if (end == std::string::npos)
                end = chapter.text.size();
            const std::string line = chapter.text.substr(from, end - from);
            from = end + 1;
            if (!line.starts_with("| ")) {
                // A paragraph ends the table, so the next table's first row is not compared with
                // the last row of this one.
                grid.clear();
                units.push_back(line);
                continue;
            }
            const auto cells = RowCells(line);
            // The rule row stays out of grid, so the row after it is still compared with the
            // header row above it.
            if (IsRuleRow(cells))
                continue;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const bool sameAsLeft = c > 0 && cells[c] == cells[c - 1];
                const bool sameAsAbove = !grid.empty() && c < grid.back().size() && cells[c] == grid.back()[c];
                // A row "a | a | b" gives the units "a" and "b" and sets mergedRepeats. Empty
                // cells are no sign of a merge.
                if (!cells[c].empty() && (sameAsLeft || sameAsAbove))
                    mergedRepeats = true;
                else
                    units.push_back(cells[c]);
            }
            // The full row is kept, repeats included, so the third row of a vertical merge still
            // finds its text above.
            grid.push_back(cells);
        }
    }
    return units;
}

} // namespace

std::string WithoutBlanks(const std::string& text)
{
    std::string out;
    // The cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed. Blanks,
    // tabs, line ends and other control characters up to 32 go.
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32)
            out.push_back(c);
    return out;
}

const std::vector<ExplainedDifference>& ExplainedDifferences()
{
    // The order here is the order in which CompareWithRendering tries the rules, and the first
    // that fits wins. Every Difference passed to Explain needs an entry, because its search result
    // is dereferenced without a check.
    static const std::vector<ExplainedDifference> list = {
        {Difference::OptionalHyphen, "optional hyphen",
         "LibreOffice's text keeps an optional hyphen as U+00AD; it shows nothing in the document, and the check "
         "drops it with the other control characters"},
        {Difference::ListLabel, "list label",
         "LibreOffice's text puts each list item's label (bullet or number) in front of it; the check sends a "
         "paragraph's own text, as Word's Range.Text has it (a chapter's number goes with its title)"},
        {Difference::FootnoteCitation, "footnote citation",
         "LibreOffice's text keeps a footnote's citation number in the running text; footnotes are outside the main "
         "story that the check reads, and so is the citation mark"},
        {Difference::RecomputedField, "recomputed field",
         "LibreOffice recomputes fields such as PAGE for its text rendering (without a page layout it gives 0); the "
         "check sends the result that the file stores"},
        {Difference::MergedCellRepeated, "merged cell repeated",
         "a merged cell's text stands at every grid position that the merge covers in the check's table rows; "
         "LibreOffice shows it once"},
    };
    return list;
}

const ExplainedDifference& Explain(Difference id)
{
    const auto& list = ExplainedDifferences();
    return *std::find_if(list.begin(), list.end(), [id](const ExplainedDifference& d) { return d.id == id; });
}

RenderingComparison CompareWithRendering(const std::vector<std::string>& renderedLines,
                                         const std::vector<PackedChapter>& sent)
{
    RenderingComparison result;
    std::string sentText;
    // Number and title are added because the rendering shows headings as lines too, while they are
    // held apart from the chapter's text.
    for (const auto& chapter : sent)
        sentText += chapter.number + " " + chapter.title + "\n" + chapter.text + "\n";
    const std::string sentCompact = WithoutBlanks(sentText);

    std::string renderedCompact;
    for (const auto& line : renderedLines) {
        const std::string compact = WithoutBlanks(line);
        // Collected for every line, found or not, since the count of repeats below needs the whole
        // rendering.
        renderedCompact += compact;
        if (compact.empty() || sentCompact.find(compact) != std::string::npos)
            continue;
        std::optional<Difference> rule;
        for (const auto& d : ExplainedDifferences()) {
            for (const auto& candidate : Candidates(d.id, line))
                if (!candidate.empty() && sentCompact.find(candidate) != std::string::npos)
                    rule = d.id;
            // Comes after the exact candidates: a rendered "Page 0" fits a stored "Page 12" once
            // the numbers may differ.
            if (!rule && d.id == Difference::RecomputedField && ContainsWithAnyNumbers(sentCompact, compact) &&
                std::any_of(compact.begin(), compact.end(), IsDigit))
                rule = d.id;
            if (rule)
                break;
        }
        if (rule)
            result.explained.insert(*rule);
        else
            result.missing.push_back(line);
    }

    bool mergedRepeats = false;
    std::map<std::string, int> counts;
    for (const auto& unit : SentUnits(sent, mergedRepeats)) {
        const std::string compact = WithoutBlanks(unit);
        if (!compact.empty())
            ++counts[compact];
    }
    if (mergedRepeats)
        result.explained.insert(Difference::MergedCellRepeated);
    // A text sent three times but shown twice is reported as "text (3×)"; one sent once is not
    // reported here, however often it is shown. Occurrences also counts the text inside longer
    // lines.
    for (const auto& [text, n] : counts)
        if (n > 1 && n > Occurrences(renderedCompact, text))
            result.repeated.push_back(text + " (" + std::to_string(n) + "×)");
    return result;
}

} // namespace zantoro::test
