/*
 * Drives the check state of one document through the life of its tasks, without worker threads: a
 * test queues a task, links it to its chapters, sets status and answer by hand and hands it back.
 * The state parses the answer into rows and judges a chapter once everything is queued and all its
 * tasks are back, storing it as checked together with its findings or reporting it as failed. A
 * task whose context was too long holds that judgement up until a retry pass splits it in two or
 * gives it up. The results are read from a fresh database, a recording view, a fake sink for
 * queued tasks and the captured log.
 */
#include "CheckDb.h"
#include "WorkflowFakes.h"
#include "app/workflow/CidTags.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/ProofreadPrompt.h"
#include "support/support_LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace zantoro {
namespace {

using test::RecordingView;

// A document of five chapters in a fresh database, with its state.
class ChapterStateTest : public ::testing::Test {
protected:
    // Chapters go in by ascending CID from 1, because AddChapter throws for a CID that does not
    // fit the next index. Chapter n is therefore ChapterInfos()[n - 1] throughout these tests.
    ChapterStateTest() : db(5), state(&view)
    {
        state.AttachPool(&sink, state.ChunkLimit());
        state.BeginDocument(db.docId, "/docs/报告.docx", false);
        for (int cid = 1; cid <= 5; ++cid) {
            auto info = std::make_unique<TChapterInfo>();
            info->Cid = cid;
            info->No = std::to_string(cid);
            info->Name = "章" + std::to_string(cid);
            state.AddChapter(std::move(info));
        }
    }

    // A queued task carrying the chapters' text.
    TLumetraTask& AddTask(std::vector<std::string> cids, std::string body = "")
    {
        // Without a body, each chapter gets its tag line and one short sentence. A test that
        // passes a body must put the tag lines in itself, since a split looks for them there.
        if (body.empty())
            for (const std::string& cid : cids)
                body += CidTagLine(cid) + "正文。\n";
        auto task = std::make_unique<TLumetraTask>();
        // The number counts all tasks so far, halves of split ones included, so a task added after
        // one split of task 1 would be number 4.
        task->Id = std::to_string(state.Tasks().size() + 1);
        task->DocId = db.docId;
        task->Text = BuildTaskText(body);
        task->ChapterIds = std::move(cids);
        // Taken before the move. The state keeps the task behind its unique_ptr, so the reference
        // stays good while the task list grows, and tests go on using it after a split.
        TLumetraTask& ref = *task;
        state.QueueTask(std::move(task));
        state.LinkTaskToChapters(ref);
        return ref;
    }

    // Plays both sides of a finished task: the worker, which sets status and answer, and the main
    // thread, which hands the task back. Status and answer must be set first, because
    // HandleTaskDone parses and judges at once.
    void Succeed(TLumetraTask& task, const std::string& answer)
    {
        task.Status = tsSucceeded;
        task.Response = answer;
        state.HandleTaskDone(task);
    }
    // With contextTooLong set the failure is provisional: the chapters stay unjudged until
    // RetryTooLongTasks has dealt with the task.
    void Fail(TLumetraTask& task, bool contextTooLong = false)
    {
        task.Status = tsFailed;
        task.ContextTooLong = contextTooLong;
        state.HandleTaskDone(task);
    }

    // One finding as the model would answer it. The correction is the fragment with 改 in front, so
    // Item(1, "甲") is expected in the store as chapter 1, 甲, 改甲, 错别字.
    static std::string Item(int cid, const std::string& ori)
    {
        return "[@ITEM][@CID]" + std::to_string(cid) + "[/@CID][@ORI]" + ori + "[/@ORI][@FIX]改" + ori +
               "[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]\n";
    }

    // The state gets the view's address, and later the sink's, so both are declared before it and
    // outlive it.
    test::CheckDb db;
    RecordingView view;
    test::FakeSink sink;
    TDocCheckState state;
    test::LogCapture log;
};

TEST_F(ChapterStateTest, ChapterOverTwoTasksIsJudgedOnlyWhenBothAreDoneAndAllIsQueued)
{
    TLumetraTask& t1 = AddTask({"1"});
    TLumetraTask& t2 = AddTask({"1", "2"});
    Succeed(t1, Item(1, "甲"));
    // Its one task so far is back, but until MarkAllQueued another task could still carry more of
    // chapter 1, as t2 does.
    EXPECT_FALSE(state.ChapterInfos()[0]->Finished); // not all queued yet
    state.MarkAllQueued();
    EXPECT_FALSE(state.ChapterInfos()[0]->Finished); // t2 still queued
    Succeed(t2, Item(1, "乙") + Item(2, "丙") + Item(2, "丁"));

    EXPECT_EQ(db.Status(1), "checked");
    EXPECT_EQ(db.Issues(1), 2);
    EXPECT_EQ(db.Status(2), "checked");
    EXPECT_EQ(db.Issues(2), 2);
    // One row per chapter, sent at the judgement and not per task. Chapter 1 adds up 甲 from t1 and
    // 乙 from t2; chapter 2 has 丙 and 丁, both from t2.
    EXPECT_EQ(view.chapterRows,
              (std::vector<RecordingView::ChapterRow>{{db.docId, 1, "已检查", 2}, {db.docId, 2, "已检查", 2}}));
    EXPECT_EQ(state.CheckedChapters(), 2);
    EXPECT_EQ(state.IssueCount(), 4);
    EXPECT_EQ(view.docCounts.back(), std::make_pair(2, 4));
}

// A worker marks its task succeeded before the main thread has parsed the
// answer; judging the chapter then would store it "checked" without findings.
TEST_F(ChapterStateTest, FinishedTaskCountsOnlyOnceHandedBack)
{
    TLumetraTask& t1 = AddTask({"1"});
    t1.Status = tsSucceeded;
    t1.Response = Item(1, "甲");
    // MarkAllQueued judges chapters too, so it meets a task that is marked succeeded but was not
    // handed back. It must not take the status alone as proof that the answer was parsed.
    state.MarkAllQueued();
    EXPECT_FALSE(state.ChapterInfos()[0]->Finished);
    EXPECT_EQ(db.Status(1), "pending");
    EXPECT_TRUE(db.Findings().empty());

    state.HandleTaskDone(t1);
    EXPECT_EQ(db.Status(1), "checked");
    ASSERT_EQ(db.Findings().size(), 1u);
    EXPECT_EQ(db.Findings()[0].origin, "甲");
}

TEST_F(ChapterStateTest, FailedTaskLeavesItsChaptersPendingWithoutFindings)
{
    // Starting the document again keeps the five chapters the constructor added; what changes is
    // the count of checked chapters, which now begins at 3.
    state.BeginDocument(db.docId, "/docs/报告.docx", true, 3); // 3 checked by an earlier run
    TLumetraTask& t1 = AddTask({"1"});
    TLumetraTask& t2 = AddTask({"1"});
    state.MarkAllQueued();
    Succeed(t1, Item(1, "甲"));
    Fail(t2);

    // One failed task outweighs the successful one: 甲 is not stored, and the store keeps "pending"
    // while the view shows the failure.
    EXPECT_EQ(db.Status(1), "pending");
    EXPECT_EQ(view.chapterRows, (std::vector<RecordingView::ChapterRow>{{db.docId, 1, "检查失败", 0}}));
    EXPECT_EQ(state.CheckedChapters(), 3);
    // Finished means that the chapter was judged, not that it was checked successfully; the
    // checked count above therefore stays at 3.
    EXPECT_TRUE(state.ChapterInfos()[0]->Finished);
    EXPECT_TRUE(db.Findings().empty());
}

TEST_F(ChapterStateTest, EachRowCountsOnlyForTheChapterItNamesAmongTheTasksChapters)
{
    TLumetraTask& t = AddTask({"3", "4"});
    state.MarkAllQueued();
    Succeed(t, Item(3, "a") + Item(4, "b") + Item(4, "c"));
    // The task belongs to both chapters and has three rows. Counting by task would give 3 for each
    // chapter; counting by the row's CID gives 1 and 2.
    EXPECT_EQ(state.CountChapterIssues(*state.ChapterInfos()[2]), 1);
    EXPECT_EQ(state.CountChapterIssues(*state.ChapterInfos()[3]), 2);
    EXPECT_EQ(state.CountChapterIssues(*state.ChapterInfos()[4]), 0);
    EXPECT_EQ(db.Issues(3), 1);
    EXPECT_EQ(db.Issues(4), 2);
    EXPECT_EQ(db.Status(5), "pending"); // chapter 5 has no task of its own
}

// A row whose CID is empty or names no chapter of its task belongs to the
// task's only chapter; with several, to the one whose text holds the row's
// fragment, else to the task's first chapter.
TEST_F(ChapterStateTest, RowsWithoutAUsableCidGoToTheChapterTheyBelongTo)
{
    // The CID as the model wrote it, the fragment it quotes, and the chapter the row must end up
    // in.
    struct Row {
        std::string cid, ori, owner;
    };
    const struct {
        const char* what;
        std::vector<std::string> cids;
        std::string body;
        std::vector<Row> rows;
    } cases[] = {
        {"several chapters",
         {"3", "4"},
         CidTagLine(3) + "第三章的甲乙丙。\n" + CidTagLine(4) + "第四章的丁戊己。\n",
         {{"3", "甲乙丙", "3"},
          {"", "丁戊", "4"},      // empty CID, fragment in chapter 4
          {"5", "甲乙", "3"},     // a chapter of the document but not of the task
          {"99", "戊己", "4"},    // no chapter at all
          {"0", "无处可寻", "3"}, // fragment nowhere: the first chapter
          {"", "", "3"}}},
        {"one chapter", {"2"}, CidTagLine(2) + "第二章正文。\n", {{"", "无处可寻", "2"}, {"7", "正文", "2"}}},
    };
    for (const auto& c : cases) {
        // Every case has its own database, view and state, since chapters judged in one case would
        // distort the counts of the next. The task is built by hand below because AddTask works on
        // the fixture's state.
        test::CheckDb caseDb(5);
        RecordingView caseView;
        TDocCheckState caseState(&caseView);
        caseState.BeginDocument(caseDb.docId, "", false);
        for (int cid = 1; cid <= 5; ++cid) {
            auto info = std::make_unique<TChapterInfo>();
            info->Cid = cid;
            info->No = std::to_string(cid);
            caseState.AddChapter(std::move(info));
        }
        auto task = std::make_unique<TLumetraTask>();
        task->Text = BuildTaskText(c.body);
        task->ChapterIds = c.cids;
        TLumetraTask& t = *task;
        caseState.QueueTask(std::move(task));
        caseState.LinkTaskToChapters(t);
        caseState.MarkAllQueued();
        std::string answer;
        // Expected findings per owner. In the first case the owners are 3, 4, 3, 4, 3, 3, which
        // makes four for chapter 3 and two for chapter 4.
        std::map<std::string, int> perChapter;
        for (const Row& r : c.rows) {
            answer += "[@ITEM][@CID]" + r.cid + "[/@CID][@ORI]" + r.ori + "[/@ORI][@FIX]改" + r.ori +
                      "[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]\n";
            ++perChapter[r.owner];
        }
        t.Status = tsSucceeded;
        t.Response = answer;
        caseState.HandleTaskDone(t);

        // No row may be dropped, not even the one with neither CID nor fragment. The loop below
        // also indexes Results by the position of the row in the answer.
        ASSERT_EQ(t.Results.size(), c.rows.size()) << c.what;
        // Column 0 is the row's CID. The state overwrites an unusable one with the owner's, so
        // later counting and storing can go by the row alone.
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(t.Results[i][0], c.rows[i].owner) << c.what << ": " << c.rows[i].ori;
        for (const std::string& cid : c.cids) {
            EXPECT_EQ(caseDb.Status(std::stoi(cid)), "checked") << c.what;
            EXPECT_EQ(caseDb.Issues(std::stoi(cid)), perChapter[cid]) << c.what << " chapter " << cid;
        }
        EXPECT_EQ(caseDb.Findings().size(), c.rows.size()) << c.what;
        EXPECT_EQ(caseState.IssueCount(), static_cast<int>(c.rows.size())) << c.what;
    }
}

TEST_F(ChapterStateTest, CheckedChapterIsStoredWithItsFindingsBeforeAnyWorkbookStep)
{
    // The program may die right after the judgement: the chapter must then
    // not be "checked" without its findings.
    TLumetraTask& t1 = AddTask({"1", "2"});
    // Chapter 2 lies in both tasks, so chapter 1 is judged when t1 comes back and chapter 2 only
    // after t2. Until then 乙 waits in t1's results.
    TLumetraTask& t2 = AddTask({"2"});
    state.MarkAllQueued();
    Succeed(t1, Item(1, "甲") + Item(2, "乙"));
    Succeed(t2, Item(2, "丙"));

    EXPECT_EQ(db.Status(1), "checked");
    EXPECT_EQ(db.Status(2), "checked");
    using F = test::CheckDb::Finding;
    EXPECT_EQ(
        db.Findings(),
        (std::vector<F>{{"1", "甲", "改甲", "错别字"}, {"2", "乙", "改乙", "错别字"}, {"2", "丙", "改丙", "错别字"}}));
    EXPECT_TRUE(state.IsRowStored(t1, t1.Results[0]));
    EXPECT_TRUE(state.IsRowStored(t2, t2.Results[0]));
}

TEST_F(ChapterStateTest, ContextTooLongBlocksTheJudgementUntilTheTaskIsSplitOrGivenUp)
{
    TLumetraTask& small = AddTask({"1"}); // body far below the split size
    state.MarkAllQueued();
    Fail(small, true);
    // The task is back and everything is queued, yet a split could still replace it, so the
    // chapter must not be declared failed here.
    EXPECT_FALSE(state.ChapterInfos()[0]->Finished);
    EXPECT_EQ(db.Status(1), "pending");

    // A body this small is not split. The retry gives the task up by clearing the flag and leaves
    // an ordinary failure behind; the test then asks for the judgement itself.
    state.RetryTooLongTasks();
    EXPECT_FALSE(small.ContextTooLong);
    EXPECT_FALSE(small.Split);
    EXPECT_EQ(state.Tasks().size(), 1u);
    // The plain failure decides the chapter at its next judgement.
    state.UpdateChapterState(*state.ChapterInfos()[0]);
    EXPECT_EQ(view.chapterRows.back().status, "检查失败");
    EXPECT_EQ(db.Status(1), "pending");
}

// Gives exactly the number of bytes asked for, so that tests can compute cut positions. "。" takes
// 3 bytes in UTF-8, and a remainder under 100 bytes has no sentence end: Filler(250) is two
// sentences and 50 letters.
std::string Filler(std::size_t bytes)
{
    // Sentences of 100 bytes: 97 ASCII letters and a "。".
    std::string s;
    while (s.size() + 100 <= bytes)
        s += std::string(97, 'w') + "。";
    s.append(bytes - s.size(), 'w');
    return s;
}

TEST_F(ChapterStateTest, SplitCutsAtTheLastTagLineOfTheFirstHalf)
{
    // Tags at bytes 1, 9000 and 21000 of a 30000-byte body.
    std::string body = CidTagLine(1);
    // Filling up to the offset less what is already there puts the next tag at offset 8999,
    // counted from 0. With half the body at 15000, chapter 2's tag is the last one before the
    // middle, and chapter 3's at 20999 lies beyond it.
    body += Filler(8999 - body.size());
    body += CidTagLine(2);
    body += Filler(20999 - body.size());
    body += CidTagLine(3);
    body += Filler(30000 - body.size());
    ASSERT_EQ(body.size(), 30000u);
    ASSERT_EQ(body.find("[@CID]2"), 8999u);

    state.SetChunkLimit(49152);
    TLumetraTask& t = AddTask({"1", "2", "3"}, body);
    state.MarkAllQueued();
    Fail(t, true);
    state.RetryTooLongTasks();

    ASSERT_EQ(state.Tasks().size(), 3u);
    EXPECT_TRUE(t.Split);
    const TLumetraTask& a = *state.Tasks()[1];
    const TLumetraTask& b = *state.Tasks()[2];
    EXPECT_EQ(a.Id, "1A");
    EXPECT_EQ(b.Id, "1B");
    // Both halves carry the full prompt again, since each is sent as a request of its own. The cut
    // leaves 8999 bytes in the first and 21001 in the second.
    EXPECT_EQ(a.Text, BuildTaskText(body.substr(0, 8999)));
    EXPECT_EQ(b.Text, BuildTaskText(body.substr(8999)));
    EXPECT_EQ(a.ChapterIds, std::vector<std::string>{"1"});
    EXPECT_EQ(b.ChapterIds, (std::vector<std::string>{"2", "3"}));
    // The task itself was queued when it was added; its halves follow it.
    EXPECT_EQ(sink.queued, (std::vector<TLumetraTask*>{&t, state.Tasks()[1].get(), state.Tasks()[2].get()}));
    // Three fifths of the old limit, rounded down: 49152 * 0.6 = 29491.2. The log gives whole
    // kilobytes, and 29491 / 1024 is 28.8, hence 28KB.
    EXPECT_EQ(state.ChunkLimit(), 29491);
    EXPECT_TRUE(state.ChunkShrunk());
    EXPECT_TRUE(log.Contains("内容超长(任务 #1)！缩小至 28KB 后拆分为 #1A + #1B 重试"));

    // The halves stand in for the split task in its chapters.
    Succeed(*state.Tasks()[1], Item(1, "甲"));
    // The split task is still marked failed. If it went on counting, chapters 1 to 3 would be
    // judged as failed despite both halves' answers.
    Succeed(*state.Tasks()[2], Item(2, "乙") + Item(3, "丙"));
    EXPECT_EQ(db.Status(1), "checked");
    EXPECT_EQ(db.Status(2), "checked");
    EXPECT_EQ(db.Status(3), "checked");
    EXPECT_EQ(state.IssueCount(), 3);
}

TEST_F(ChapterStateTest, SplitInsideOneChapterRepeatsItsTagInTheSecondHalf)
{
    // The only tag is at the very start and offers no place to cut, so a sentence end has to do.
    // After the 15 bytes of the tag line, sentences end at 115, 215 and so on; the last one up to
    // 15000 is at 14915.
    std::string body = CidTagLine(4) + Filler(30000 - CidTagLine(4).size());
    TLumetraTask& t = AddTask({"4"}, body);
    Fail(t, true);
    state.RetryTooLongTasks();

    ASSERT_EQ(state.Tasks().size(), 3u);
    // Dropping the prompt from the front leaves the body of the half.
    const std::string first = state.Tasks()[1]->Text.substr(ProofreadPrompt.size());
    const std::string second = state.Tasks()[2]->Text.substr(ProofreadPrompt.size());
    // The last sentence end within the first 15000 bytes.
    EXPECT_LE(first.size(), 15000u);
    EXPECT_GT(first.size(), 15000u - 100u);
    EXPECT_TRUE(first.ends_with("。"));
    // The rest of the text begins in mid-chapter. Without the repeated tag the second request
    // would not say which chapter its text belongs to.
    EXPECT_EQ(second, CidTagLine(4) + body.substr(first.size()));
    EXPECT_EQ(state.Tasks()[2]->ChapterIds, std::vector<std::string>{"4"});
    // The split task stays linked to its chapter beside the two halves.
    EXPECT_EQ(state.ChapterInfos()[3]->Tasks.size(), 3u);
}

TEST_F(ChapterStateTest, EverySplitShrinksTheLimitDownToTheFloor)
{
    state.SetChunkLimit(49152);
    // Each step takes three fifths of the last, rounded down. The fourth would be 6369, so the
    // floor of 10240 takes over and holds from then on.
    const int expected[] = {29491, 17694, 10616, 10240, 10240};
    // Each round splits the newest half B again: ids 1, 1B, 1BB, ...
    TLumetraTask* t = &AddTask({"1"}, CidTagLine(1) + Filler(300000));
    // The body is halved each round whatever the new limit is. Starting from 300015 bytes, the
    // fifth round still has about 18750 to split, which keeps all five rounds above the smallest
    // size that can be cut.
    for (int limit : expected) {
        Fail(*t, true);
        state.RetryTooLongTasks();
        ASSERT_TRUE(t->Split);
        EXPECT_EQ(state.ChunkLimit(), limit);
        // Halves are appended A first, then B, so the last task is the B half.
        t = state.Tasks().back().get();
    }
    EXPECT_EQ(t->Id, "1BBBBB");
    EXPECT_TRUE(log.Contains("内容超长(任务 #1BB)！缩小至 10KB 后拆分为 #1BBA + #1BBB 重试"));
}

TEST_F(ChapterStateTest, TwoOverlongTasksInOnePassShrinkTwiceAndLogTwoLines)
{
    state.SetChunkLimit(49152);
    TLumetraTask& t1 = AddTask({"1"}, CidTagLine(1) + Filler(20000));
    TLumetraTask& t2 = AddTask({"2"}, CidTagLine(2) + Filler(20000));
    Fail(t1, true);
    Fail(t2, true);
    state.RetryTooLongTasks();
    // The limit shrinks once per split task, not once per pass: 49152 to 29491 to 17694. The six
    // tasks are the two originals followed by two pairs of halves.
    EXPECT_EQ(state.ChunkLimit(), 17694);
    ASSERT_EQ(state.Tasks().size(), 6u);
    // Visited from the last task to the first.
    EXPECT_EQ(state.Tasks()[2]->Id, "2A");
    EXPECT_EQ(state.Tasks()[4]->Id, "1A");
    const auto messages = log.Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("内容超长(任务 #"); }),
              2);
}

TEST_F(ChapterStateTest, TasksThatCannotBeSplitStayFailed)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // The first text has 15 bytes of tag line and 5104 of filler. The second is long enough to
    // split but lacks the prompt, and the third could only be cut after its first 3 bytes.
    const Case cases[] = {
        {"body of 5119 bytes", BuildTaskText(CidTagLine(1) + Filler(5119 - 15))},
        {"no prompt marker", CidTagLine(1) + Filler(30000)},
        // The only tag and sentence end sit at the very start: the first half would be tiny.
        {"first half under 100 bytes", BuildTaskText("。" + std::string(20000, 'q'))},
    };
    for (const Case& c : cases) {
        TLumetraTask& t = AddTask({"1"});
        // Replaces the text AddTask built, because AddTask would put the prompt in front and spoil
        // the case without one.
        t.Text = c.text;
        Fail(t, true);
        const std::size_t before = state.Tasks().size();
        state.RetryTooLongTasks();
        EXPECT_FALSE(t.ContextTooLong) << c.name;
        EXPECT_FALSE(t.Split) << c.name;
        EXPECT_EQ(state.Tasks().size(), before) << c.name;
    }
    // Only an actual split shrinks the limit; three tasks given up leave it as it was.
    EXPECT_FALSE(state.ChunkShrunk());
    // All three tasks came back earlier, so no further HandleTaskDone will judge chapter 1.
    // MarkAllQueued has to do it.
    state.MarkAllQueued();
    EXPECT_EQ(db.Status(1), "pending");
    EXPECT_EQ(view.chapterRows.back().status, "检查失败");
}

TEST_F(ChapterStateTest, WithoutAPoolNothingIsSplit)
{
    state.DetachPool();
    TLumetraTask& t = AddTask({"1"}, CidTagLine(1) + Filler(30000));
    Fail(t, true);
    state.RetryTooLongTasks();
    // With no pool to take the halves, the retry leaves the task as it is. The flag stays set,
    // unlike for a task that is given up.
    EXPECT_TRUE(t.ContextTooLong);
    EXPECT_EQ(state.Tasks().size(), 1u);
}

TEST_F(ChapterStateTest, CancelledTaskIsAFailureAndUnknownCidsAreIgnored)
{
    // "x" is no number and 99 lies beyond the five chapters. Linking passes over both without
    // throwing and still links chapter 2.
    TLumetraTask& t = AddTask({"2", "x", "99"});
    EXPECT_EQ(state.ChapterInfos()[1]->Tasks.size(), 1u);
    state.MarkAllQueued();
    t.Status = tsCancelled;
    state.HandleTaskDone(t);
    EXPECT_EQ(view.chapterRows, (std::vector<RecordingView::ChapterRow>{{db.docId, 2, "检查失败", 0}}));
    // CIDs run from 1 to 5; 0 and 6 are the nearest values outside and give a null pointer.
    EXPECT_EQ(state.FindChapterInfo(0), nullptr);
    EXPECT_EQ(state.FindChapterInfo(6), nullptr);
}

// The state refuses what would break its invariants, where it keeps them:
// another document's task never judges this document's chapters, and a
// chapter record sits at the index its CID gives.
TEST_F(ChapterStateTest, RefusesAForeignTaskAndChaptersOutOfOrder)
{
    TLumetraTask& own = AddTask({"1"});
    state.MarkAllQueued();
    // Has the same Id and chapter as the state's own task but was not queued there. The state must
    // tell them apart by the task object, since comparing ids would let this answer judge chapter
    // 1.
    TLumetraTask foreign;
    foreign.Id = "1";
    foreign.ChapterIds = {"1"};
    foreign.Status = tsSucceeded;
    foreign.Response = Item(1, "别的文档");
    EXPECT_THROW(state.HandleTaskDone(foreign), std::logic_error);
    EXPECT_FALSE(state.IsHandedBack(foreign));
    EXPECT_EQ(db.Status(1), "pending");
    EXPECT_TRUE(db.Findings().empty());
    // The refusal left nothing behind: the state's own task can still be handed back and decides
    // the chapter.
    Succeed(own, Item(1, "甲"));
    EXPECT_EQ(db.Status(1), "checked");

    // The next chapter would have to be 6. The values stand for a repeated CID, a gap and one
    // below the range.
    for (const int cid : {5, 7, 0}) {
        auto info = std::make_unique<TChapterInfo>();
        info->Cid = cid;
        EXPECT_THROW(state.AddChapter(std::move(info)), std::logic_error) << cid;
    }
    EXPECT_THROW(state.AddChapter(nullptr), std::logic_error);
    EXPECT_EQ(state.ChapterInfos().size(), 5u);
}

} // namespace
} // namespace zantoro
