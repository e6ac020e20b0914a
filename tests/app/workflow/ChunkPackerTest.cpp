/*
 * Feeds fake chapters through TDocCheckState and checks the task texts it cuts them into. A test
 * sets a chunk limit where it needs one, packs chapters into the state's running batch and calls
 * FlushBatch to turn the remainder into a task. Tasks go to a fake pool and messages to a captured
 * log, and the tests read both back. Chunks open with a CID tag line, and one that continues a
 * table repeats its header too.
 */
#include "WorkflowFakes.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/ProofreadPrompt.h"
#include "support/support_LogCapture.h"

#include <gtest/gtest.h>

namespace zantoro {
namespace {

using test::FakeChapter;
using test::FakeTable;

// Each test starts with document 42 open and chapters 1 to 9 registered. CID 3, for example, has
// number 1.3 and name 第3节, which is how the log shows it.
class ChunkPackerTest : public ::testing::Test {
protected:
    ChunkPackerTest() : state(&view)
    {
        state.AttachPool(&sink, state.ChunkLimit());
        state.BeginDocument(42, "", false);
        for (int cid = 1; cid <= 9; ++cid) {
            auto info = std::make_unique<TChapterInfo>();
            info->Cid = cid;
            info->No = "1." + std::to_string(cid);
            info->Name = "第" + std::to_string(cid) + "节";
            state.AddChapter(std::move(info));
        }
    }

    // The batch stays open afterwards, so two calls in a row can share a chunk. What is left in it
    // becomes a task when the test calls FlushBatch.
    void Pack(int cid, FakeChapter& chapter)
    {
        state.BeginChapter(cid);
        state.ExtractChapterContent("label", chapter);
    }

    // The chunk of task i, without the prompt.
    std::string Chunk(std::size_t i) const
    {
        const std::string& text = state.Tasks().at(i)->Text;
        // EXPECT is used because the ASSERT macros return without a value, which doesn't compile
        // in a function that returns a string.
        EXPECT_TRUE(std::string_view(text).starts_with(ProofreadPrompt));
        return text.substr(ProofreadPrompt.size());
    }

    // state is given the addresses of view and sink, so both are declared before it: members are
    // destroyed in reverse order, and the two outlive it.
    test::RecordingView view;
    test::FakeSink sink;
    TDocCheckState state;
    test::LogCapture log;
};

// Sentences are exactly 100 bytes, 97 letters and a full stop of three bytes in UTF-8. The size is
// rounded up to whole sentences: 250 would give 300 bytes.
std::string SentenceText(std::size_t bytes)
{
    std::string sentence(97, 'x');
    sentence += "。";
    std::string text;
    while (text.size() < bytes)
        text += sentence;
    return text;
}

TEST_F(ChunkPackerTest, LongParagraphIsCutAtSentenceEndsAndEachChunkIsTagged)
{
    state.SetChunkLimit(10240);
    FakeChapter chapter;
    chapter.Para(SentenceText(30000) + "\r");
    Pack(3, chapter);
    state.FlushBatch();

    ASSERT_EQ(state.Tasks().size(), 3u);
    const std::string tag = "[@CID]3[/@CID]\n";
    // 102 sentences, 10200 bytes, are the most that fit in 10240. Two such chunks leave 9600 of
    // the 30000 bytes, and the newline that stands for the paragraph's \r makes the last one 9601.
    const std::size_t sizes[] = {10200, 10200, 9601};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string chunk = Chunk(i);
        EXPECT_TRUE(chunk.starts_with(tag)) << i;
        EXPECT_EQ(chunk.size() - tag.size(), sizes[i]) << i;
        EXPECT_EQ(state.Tasks()[i]->Id, std::to_string(i + 1));
        EXPECT_EQ(state.Tasks()[i]->DocId, 42);
        EXPECT_EQ(state.Tasks()[i]->ChapterIds, std::vector<std::string>{"3"});
    }
    EXPECT_TRUE(Chunk(0).ends_with("。"));
    EXPECT_TRUE(Chunk(2).ends_with("。\n"));
    EXPECT_EQ(sink.queued.size(), 3u);
    EXPECT_EQ(state.ChapterInfos()[2]->Tasks.size(), 3u);
    EXPECT_TRUE(log.Contains("攒够一批内容了，大小: " + std::to_string(tag.size() + 10200) +
                             " 字节，创建检查任务 #1 加入AI检查队列 (内容涉及章节: 1.3 第3节)"));
}

TEST_F(ChunkPackerTest, ChaptersShareAChunkAndAContinuedChapterIsTaggedAgain)
{
    state.SetChunkLimit(100);
    FakeChapter one, two;
    one.Para("甲乙丙\r");
    two.Para(std::string(40, 'a') + "\r").Para("").Para(std::string(60, 'b') + "\r");
    Pack(1, one);
    Pack(2, two);
    state.FlushBatch();

    ASSERT_EQ(state.Tasks().size(), 2u);
    // 15 + 10 bytes for chapter 1, then 15 + 41 and the empty paragraph's bare newline for chapter
    // 2 make 82. The b paragraph needs 61 and finds 18 left, so it opens a new chunk.
    EXPECT_EQ(Chunk(0), "[@CID]1[/@CID]\n甲乙丙\n[@CID]2[/@CID]\n" + std::string(40, 'a') + "\n\n");
    EXPECT_EQ(state.Tasks()[0]->ChapterIds, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Chunk(1), "[@CID]2[/@CID]\n" + std::string(60, 'b') + "\n");
    EXPECT_EQ(state.Tasks()[1]->ChapterIds, std::vector<std::string>{"2"});
    // Chapter 2 lies in both chunks, so its record points to both tasks, in the order they were
    // made. These are plain pointers; Tasks() owns the objects.
    EXPECT_EQ(state.ChapterInfos()[1]->Tasks,
              (std::vector<TLumetraTask*>{state.Tasks()[0].get(), state.Tasks()[1].get()}));
    EXPECT_TRUE(log.Contains("(内容涉及章节: 1.1 第1节, 1.2 第2节)"));
}

TEST_F(ChunkPackerTest, LimitIsATargetThatATagLinePasses)
{
    state.SetChunkLimit(50);
    FakeChapter chapter;
    chapter.Para(std::string(49, 'z'));
    Pack(1, chapter);
    state.FlushBatch();
    ASSERT_EQ(state.Tasks().size(), 1u);
    // The 49 letters and the added newline make a piece of 50 bytes, the whole limit. It isn't cut
    // to make room for the 15-byte tag, so the chunk comes to 65.
    EXPECT_EQ(Chunk(0).size(), 15u + 50u);
}

TEST_F(ChunkPackerTest, APieceThatExactlyFillsTheRemainingRoomStaysInTheChunk)
{
    state.SetChunkLimit(100);
    FakeChapter chapter;
    // 15 bytes of tag + 41 + 44 = 100: the second paragraph fills the chunk to the byte.
    chapter.Para(std::string(40, 'a') + "\r").Para(std::string(43, 'b') + "\r").Para("c\r");
    Pack(1, chapter);
    state.FlushBatch();

    const std::string tag = "[@CID]1[/@CID]\n";
    ASSERT_EQ(state.Tasks().size(), 2u);
    EXPECT_EQ(Chunk(0), tag + std::string(40, 'a') + "\n" + std::string(43, 'b') + "\n");
    EXPECT_EQ(Chunk(0).size(), 100u);
    EXPECT_EQ(Chunk(1), tag + "c\n");
}

TEST_F(ChunkPackerTest, ATableRowThatExactlyFillsTheRemainingRoomStaysInTheChunk)
{
    state.SetChunkLimit(100);
    FakeTable t;
    // Tag, header and rule take 44 bytes; the first row's line takes the other 56.
    t.rows = {{"h1", "h2"}, {std::string(46, 'R'), "b"}, {"c", "d"}};
    FakeChapter chapter;
    chapter.Table(t);
    Pack(1, chapter);
    state.FlushBatch();

    const std::string head = "[@CID]1[/@CID]\n\n| h1 | h2 | \n| --- | --- | \n";
    ASSERT_EQ(state.Tasks().size(), 2u);
    EXPECT_EQ(Chunk(0), head + "| " + std::string(46, 'R') + " | b | \n");
    EXPECT_EQ(Chunk(0).size(), 100u);
    // The blank line that closes a table follows its last row, so it is found in chunk 1 and not
    // in chunk 0.
    EXPECT_EQ(Chunk(1), head + "| c | d | \n\n");
}

TEST_F(ChunkPackerTest, EmptyChapterWritesNothingAndUnknownCidIsLoggedByNumber)
{
    FakeChapter empty;
    Pack(1, empty);
    // The tag is written along with a chapter's first content, so a chapter without paragraphs
    // leaves nothing to flush.
    EXPECT_TRUE(state.BatchText().empty());
    state.FlushBatch();
    EXPECT_TRUE(state.Tasks().empty());

    FakeChapter chapter;
    chapter.Para("\r");
    Pack(12, chapter); // the fixture's chapters end at 9: CID 12 has no record
    state.FlushBatch();
    ASSERT_EQ(state.Tasks().size(), 1u);
    EXPECT_EQ(Chunk(0), "[@CID]12[/@CID]\n\n");
    EXPECT_TRUE(log.Contains("(内容涉及章节: #12)"));
}

// Header names get a leading space and a trailing tab, which the packer is expected to trim. Cells
// are padded with dots up to cellBytes but not shortened: r1c1 at 20 bytes gets 16 dots.
FakeTable MakeTable(int dataRows, int cols, std::size_t cellBytes)
{
    FakeTable t;
    std::vector<std::string> header;
    for (int c = 1; c <= cols; ++c)
        header.push_back(" 列" + std::to_string(c) + "\t");
    t.rows.push_back(header);
    for (int r = 1; r <= dataRows; ++r) {
        std::vector<std::string> row;
        for (int c = 1; c <= cols; ++c) {
            std::string cell = "r" + std::to_string(r) + "c" + std::to_string(c);
            cell.resize(std::max(cell.size(), cellBytes), '.');
            row.push_back(cell);
        }
        t.rows.push_back(row);
    }
    return t;
}

TEST_F(ChunkPackerTest, TableContinuedInANewChunkRepeatsTagHeaderAndRule)
{
    state.SetChunkLimit(2000);
    FakeChapter chapter;
    chapter.Para(std::string(1500, 'p')).Table(MakeTable(120, 3, 20)).Para("after");
    Pack(5, chapter);
    state.FlushBatch();

    const std::string head = "[@CID]5[/@CID]\n\n| 列1 | 列2 | 列3 | \n| --- | --- | --- | \n";
    ASSERT_GE(state.Tasks().size(), 3u);
    // The first chunk carries the paragraph, the table's head and the rows that fit.
    const std::string first = Chunk(0);
    EXPECT_TRUE(first.starts_with("[@CID]5[/@CID]\n" + std::string(1500, 'p') + "\n\n| 列1 | 列2 | 列3 | \n"));
    EXPECT_NE(first.find("| r1c1................ | r1c2................ | r1c3................ | \n"),
              std::string::npos);

    std::string allRows;
    for (std::size_t i = 1; i < state.Tasks().size(); ++i) {
        const std::string chunk = Chunk(i);
        EXPECT_TRUE(chunk.starts_with(head)) << i;
        EXPECT_LE(chunk.size(), 2000u + 15u) << i;
    }
    for (std::size_t i = 0; i < state.Tasks().size(); ++i)
        allRows += Chunk(i);
    for (int r = 1; r <= 120; ++r) {
        // The closing c1 keeps row 1 from matching row 11: "| r1c1" isn't part of "| r11c1".
        const std::string line = "| r" + std::to_string(r) + "c1";
        EXPECT_NE(allRows.find(line), std::string::npos) << r;
    }
    EXPECT_TRUE(Chunk(state.Tasks().size() - 1).ends_with("| \n\nafter\n"));
    // Every 50 rows the pool is drained.
    EXPECT_EQ(sink.collects, 2);
}

TEST_F(ChunkPackerTest, RowLongerThanTheLimitGetsAChunkOfItsOwn)
{
    state.SetChunkLimit(200);
    FakeTable t;
    t.rows = {{"h1", "h2"}, {"a", "b"}, {std::string(500, 'L'), "x"}, {"c", "d"}};
    FakeChapter chapter;
    chapter.Table(t);
    Pack(1, chapter);
    state.FlushBatch();

    const std::string head = "[@CID]1[/@CID]\n\n| h1 | h2 | \n| --- | --- | \n";
    // A row isn't split: the long one takes 510 bytes against a limit of 200 and goes out whole,
    // under its own tag and header.
    ASSERT_EQ(state.Tasks().size(), 3u);
    EXPECT_EQ(Chunk(0), head + "| a | b | \n");
    EXPECT_EQ(Chunk(1), head + "| " + std::string(500, 'L') + " | x | \n");
    EXPECT_EQ(Chunk(2), head + "| c | d | \n\n");
}

TEST_F(ChunkPackerTest, ShowsProgressAndProcessesMessagesEveryTenParagraphs)
{
    FakeChapter chapter;
    for (int i = 0; i < 25; ++i)
        chapter.Para("p");
    Pack(1, chapter);
    // One status call for each paragraph and one more make 26; 25 paragraphs hold two full tens,
    // hence two message passes.
    EXPECT_EQ(view.statusCalls, 26);
    EXPECT_EQ(view.messagePasses, 2);
    EXPECT_EQ(view.lastLabel, "label");
}

TEST_F(ChunkPackerTest, WithoutAPoolTasksAreKeptButNotQueued)
{
    state.DetachPool();
    FakeChapter chapter;
    chapter.Para("x");
    Pack(1, chapter);
    state.FlushBatch();
    EXPECT_EQ(state.Tasks().size(), 1u);
    EXPECT_TRUE(sink.queued.empty());
    // The flush has to empty the batch and ask for a new tag even without a pool, or the next
    // chapter would be added to text already made into a task.
    EXPECT_TRUE(state.NeedCidTag());
    EXPECT_TRUE(state.BatchText().empty());
    EXPECT_TRUE(state.BatchCids().empty());
}

} // namespace
} // namespace zantoro
