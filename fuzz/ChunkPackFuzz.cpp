// Packs random UTF-8 (or any bytes) as chapters of paragraphs and tables and
// checks the chunk invariants: every task is prompt + chunk, every chunk
// starts with a CID tag line, text without tables arrives whole and in order,
// and chunks stay within the limit except for the tag line and one character.
#include "FuzzSupport.h"
#include "app/workflow/CidTags.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/ProofreadPrompt.h"
#include "app/workflow/TaskSink.h"
#include "app/workflow/Utf8Cut.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace zantoro;

namespace {

// Runs one step past the end so that the last part is added too. The result holds at least one
// part, also for empty input, and empty parts are kept: "a,,b" split at ',' gives "a", "" and "b".
std::vector<std::string> SplitOn(std::string_view s, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

class Table : public ITableText {
public:
    // Rows may differ in length: "a,b;c" gives the rows {a, b} and {c}.
    explicit Table(std::string_view spec)
    {
        for (const std::string& row : SplitOn(spec, ';'))
            rows_.push_back(SplitOn(row, ','));
    }
    int RowCount() override { return static_cast<int>(rows_.size()); }
    // The first row sets the width. rows_[0] exists even for an empty spec, because SplitOn
    // returns at least one part.
    int ColCount() override { return static_cast<int>(rows_[0].size()); }
    std::string CellValue(int row, int col) override
    {
        // Row and column count from 1. A cell beyond the end of a shorter row reads as empty, so
        // in "a,b;c" the cell (2, 2) is "".
        const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
        const auto c = static_cast<std::size_t>(col - 1);
        return c < cells.size() ? cells[c] : std::string();
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

// Paragraphs separated by LF; one that starts with byte 3 is a table whose
// rows are separated by ';' and cells by ','.
class Chapter : public IChapterText {
public:
    explicit Chapter(std::string_view text) : paras_(SplitOn(text, '\n')) {}
    int ParagraphCount() override { return static_cast<int>(paras_.size()); }
    TParagraphRead ReadParagraph(int index) override
    {
        // The index counts from 1, up to and including ParagraphCount().
        const std::string& p = paras_[static_cast<std::size_t>(index - 1)];
        TParagraphRead read;
        if (!p.empty() && p[0] == '\x03') {
            read.InTable = true;
            // Skips the marker byte, which would otherwise become part of the first cell.
            read.Table = std::make_unique<Table>(std::string_view(p).substr(1));
        } else {
            read.Text = p;
        }
        return read;
    }
    bool HasTable() const
    {
        for (const std::string& p : paras_)
            if (!p.empty() && p[0] == '\x03')
                return true;
        return false;
    }
    // The text the packer should deliver for this chapter when it has no tables: each paragraph
    // after StripParagraphControls, closed by one LF. An empty paragraph still adds its LF.
    std::string PackedText() const
    {
        std::string all;
        for (const std::string& p : paras_)
            all += StripParagraphControls(p) + "\n";
        return all;
    }

private:
    std::vector<std::string> paras_;
};

// Counts the tasks handed over and keeps no pointer to them; the checks read the tasks themselves
// from the state.
class Sink : public ITaskSink {
public:
    void AddTask(TLumetraTask*) override { ++added; }
    void CollectDone() override {}
    int added = 0;
};

// The chunk with every CID tag line removed.
std::string WithoutTags(std::string_view chunk)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < chunk.size()) {
        const std::size_t lf = chunk.find('\n', pos);
        // A last line without an LF runs to the end of the chunk; otherwise the LF belongs to the
        // line, so kept lines join again byte for byte.
        const std::size_t end = lf == std::string_view::npos ? chunk.size() : lf + 1;
        const std::string_view line = chunk.substr(pos, end - pos);
        const std::vector<std::string> cids = ExtractCids(line);
        // A line is dropped only if it names exactly one id and CidTagLine rebuilds it exactly. A
        // line that merely contains an id among other text stays and shows up in the comparison.
        if (cids.size() != 1 || line != CidTagLine(cids[0]))
            out += line;
        pos = end;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The static initialiser runs on the first call only, so the log is replaced once per process
    // and not once per input.
    static const bool once = (fuzz::InstallNullLog(), true);
    (void)once;
    if (size < 1)
        return 0;
    // The first byte picks a limit from 64 to 64 + 255 * 32 = 8224 bytes; a byte of 10 gives 384.
    const int limit = 64 + data[0] * 32;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Byte 2 separates chapters. Document text holds no "[" here, so every
    // tag line in a chunk is one the packer wrote.
    std::string text(rest);
    for (char& c : text)
        if (c == '[')
            c = '(';
    std::vector<std::unique_ptr<Chapter>> chapters;
    for (const std::string& part : SplitOn(text, '\x02'))
        chapters.push_back(std::make_unique<Chapter>(part));

    // Declared before the state that receives its address, so it is destroyed after it.
    Sink sink;
    TDocCheckState state;
    state.AttachPool(&sink, limit);
    bool tables = false;
    std::string expected;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        // Chapter ids start at 1, while the vector counts from 0.
        state.BeginChapter(static_cast<int>(i + 1));
        state.ExtractChapterContent("fuzz", *chapters[i]);
        // One table anywhere turns off the size and text checks for the whole input, since
        // expected has no form for table text.
        tables = tables || chapters[i]->HasTable();
        if (chapters[i]->ParagraphCount() > 0)
            expected += chapters[i]->PackedText();
    }
    // Has to come before the checks, which take Tasks() as the complete result.
    state.FlushBatch();
    fuzz::Check(sink.added == static_cast<int>(state.Tasks().size()), "every task is queued");

    std::string packed;
    for (std::size_t i = 0; i < state.Tasks().size(); ++i) {
        const TLumetraTask& task = *state.Tasks()[i];
        fuzz::Check(task.Id == std::to_string(i + 1), "task ids count up");
        fuzz::Check(std::string_view(task.Text).starts_with(ProofreadPrompt), "task text starts with the prompt");
        // The prefix check above has to pass first: substr throws if the text is shorter than the
        // prompt.
        const std::string_view chunk = std::string_view(task.Text).substr(ProofreadPrompt.size());
        fuzz::Check(!chunk.empty(), "no empty chunk");
        fuzz::Check(chunk.starts_with("[@CID]"), "a chunk starts with a tag line");
        fuzz::Check(!task.ChapterIds.empty(), "a chunk names its chapters");
        if (!tables) {
            // The tag line of the highest chapter id stands for the size of each tag line in the
            // chunk. With a limit of 64 and one chapter named, a chunk may have 67 bytes plus one
            // tag line.
            const std::size_t tagLine = CidTagLine(static_cast<int>(chapters.size())).size();
            const std::size_t tags = task.ChapterIds.size() * tagLine;
            fuzz::Check(chunk.size() <= static_cast<std::size_t>(limit) + tags + 3, "chunk within the limit");
            packed += WithoutTags(chunk);
        }
    }
    if (!tables)
        fuzz::Check(packed == expected, "text arrives whole and in order");

    // Works on the raw input, not on text, so "[" and the separator bytes reach the splitter
    // unchanged, as do bytes that are not UTF-8.
    const std::vector<std::string> pieces = SplitTextByBytes(rest, limit);
    std::string joined;
    for (const std::string& p : pieces) {
        fuzz::Check(!p.empty(), "no empty piece");
        fuzz::Check(p.size() <= static_cast<std::size_t>(limit) ||
                        p.size() == static_cast<std::size_t>(Utf8CharLen(p, 1)),
                    "piece within the limit");
        joined += p;
    }
    fuzz::Check(joined == rest, "pieces join to the text");
    return 0;
}
