/*
 * Runs checks with prepared answers through TDocCheckState, writes the result workbook with
 * WriteResultWorkbook, and compares the saved file, the check database and the log. The fixture
 * registers the built-in spreadsheet under its ProgID; single tests put another registration over
 * it to make the start fail or to interfere with saving. Tasks are queued, linked to their
 * chapters, handed to HandleTaskDone and closed with MarkAllQueued before the workbook is written.
 * The last tests cover the choice of the file name: the time stamp, the counter for taken names,
 * and two documents that share a stem.
 */
#include "app/workflow/ResultWorkbook.h"
#include "CheckDb.h"
#include "app/workflow/AnswerParser.h"
#include "app/workflow/DocCheckState.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "support/support_LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace zantoro {
namespace {

using Finding = test::CheckDb::Finding;

std::string Item(int cid, const std::string& ori)
{
    // The suggestion is derived from the text, so Item(2, "甲") yields the fix "改甲" and a test can
    // tell which finding a cell came from.
    return "[@ITEM][@CID]" + std::to_string(cid) + "[/@CID][@ORI]" + ori + "[/@ORI][@FIX]改" + ori +
           "[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]\n";
}

// A resumed document of four chapters: chapter 1 was checked by an earlier
// run and keeps two findings; chapter 3's old finding was dropped when it
// was taken up again. This run: chapters 2 and 3 succeed, chapter 4 has one
// successful and one failed task, and one finding names no chapter of its
// task.
class ResultWorkbookTest : public ::testing::Test {
protected:
    ResultWorkbookTest()
        : registration(spreadsheet::kSpreadsheetProgId, spreadsheet::CreateSpreadsheetApplication), db(4),
          docPath(db.dir().file("年度报告.终稿.docx"))
    {
        const std::int64_t ch1 = GetChapterId(db.docId, 1);
        const std::int64_t ch3 = GetChapterId(db.docId, 3);
        InsertCheckResult(db.docId, ch1, "旧甲", "改旧甲", "错别字");
        InsertCheckResult(db.docId, ch1, "旧乙", "改旧乙", "语法错误");
        // The 2 matches the two findings just stored for chapter 1.
        UpdateChapterStatus(db.docId, 1, "checked", 2);
        InsertCheckResult(db.docId, ch3, "过时", "过时", "过时");
        DeleteChapterResults(db.docId, ch3);

        // The last argument marks the document as resumed; with false, as in
        // NewDocumentHasNoHistoryRows, the workbook gets no rows from earlier runs.
        state.BeginDocument(db.docId, docPath, true);
        // "1.10" and "2.10" would turn into 1.1 and 2.1 if a cell took them as numbers, which the
        // workbook test would notice.
        const char* numbers[] = {"1", "1.10", "2", "2.10"};
        for (int cid = 1; cid <= 4; ++cid) {
            auto info = std::make_unique<TChapterInfo>();
            info->Cid = cid;
            info->No = numbers[cid - 1];
            info->Name = "章" + std::to_string(cid);
            info->CodeNamePath = "第" + std::to_string(cid) + "章";
            state.AddChapter(std::move(info));
        }
    }

    TLumetraTask& Task(std::vector<std::string> cids, int status, const std::string& answer)
    {
        auto task = std::make_unique<TLumetraTask>();
        task->Id = std::to_string(state.Tasks().size() + 1);
        task->ChapterIds = std::move(cids);
        // The reference is taken before the move. Moving the unique_ptr leaves the task itself
        // where it is, so the reference holds as long as the state keeps the task.
        TLumetraTask& ref = *task;
        state.QueueTask(std::move(task));
        state.LinkTaskToChapters(ref);
        ref.Status = status;
        ref.Response = answer;
        return ref;
    }

    void RunChecks()
    {
        // Four findings in one answer: two regular ones, one for chapter 9, which is not among the
        // task's chapters, and one cut off without its text, its type and its closing tags. With 丙
        // from the next task, the run yields five findings.
        Task({"2", "3"}, tsSucceeded, Item(2, "甲") + Item(3, "乙") + Item(9, "无主") + "[@ITEM][@CID]3[@FIX]只有建议");
        Task({"4"}, tsSucceeded, Item(4, "丙"));
        Task({"4"}, tsFailed, "");
        Task({"4"}, tsSucceeded, ""); // no findings
        // The tasks are completed in queue order, and MarkAllQueued comes last, once no further
        // task will be added.
        for (const auto& t : state.Tasks())
            state.HandleTaskDone(*t);
        state.MarkAllQueued();
    }

    automation::ScopedRegistration registration;
    test::CheckDb db;
    std::string docPath;
    TDocCheckState state;
    test::LogCapture log;
};

TEST_F(ResultWorkbookTest, KeptFindingsComeFirstThenThisRunsInTaskOrder)
{
    RunChecks();
    ASSERT_EQ(db.Status(2), "checked");
    // One of chapter 4's three tasks failed, so the chapter stays pending although the other two
    // succeeded.
    ASSERT_EQ(db.Status(4), "pending");

    std::vector<std::string> resultFiles;
    const std::optional<std::string> written = WriteResultWorkbook(state, docPath, resultFiles);
    // An empty result would make the dereferences below undefined, so the test stops here.
    ASSERT_TRUE(written);
    EXPECT_TRUE(std::filesystem::exists(*written));
    EXPECT_EQ(resultFiles, std::vector<std::string>{*written});
    EXPECT_EQ(GetResultFilePath(db.docId), *written);
    const std::string name = std::filesystem::path(*written).filename().string();
    EXPECT_TRUE(name.starts_with("校对结果年度报告.终稿")) << name;
    EXPECT_TRUE(name.ends_with(".xlsx"));
    // After the stem come the 14 digits of the time stamp and the 5 characters of ".xlsx". Both
    // sides count bytes, so the Chinese characters do not disturb the sum.
    EXPECT_EQ(name.size(), std::string("校对结果年度报告.终稿").size() + 14 + 5);
    EXPECT_TRUE(log.Contains("已合并历史检查结果 2 条到本次检查结果文件，本次新增结果追加其后。"));
    EXPECT_TRUE(log.Contains("检查结果已保存: " + *written));

    test::XlsxFile file(*written);
    ASSERT_EQ(file.Sheets().size(), 1u);
    const test::XlsxSheet& sheet = file.Sheets()[0];
    EXPECT_EQ(sheet.name, "校对结果");
    // A header and seven rows: two kept findings, then five of this run. They follow the order of
    // tasks and answers, not of chapters, which is why 无主 stands under chapter 2 after a row of
    // chapter 3.
    const std::vector<std::vector<std::string>> expected = {
        {"章节编号", "章节名", "有问题的文本原文片段", "AI反馈的问题或修改建议", "问题类型", "章节路径"},
        {"1", "章1", "旧甲", "改旧甲", "错别字", "第1章"},
        {"1", "章1", "旧乙", "改旧乙", "语法错误", "第1章"},
        {"1.10", "章2", "甲", "改甲", "错别字", "第2章"},
        {"2", "章3", "乙", "改乙", "错别字", "第3章"},
        {"1.10", "章2", "无主", "改无主", "错别字", "第2章"}, // no chapter of its task: the task's first
        {"2", "章3", "", "只有建议", "", "第3章"},
        {"2.10", "章4", "丙", "改丙", "错别字", "第4章"},
    };
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (std::size_t c = 0; c < 6; ++c) {
            // Sheet rows and columns count from 1, the table from 0. A cell missing from the file
            // reads as empty text, so the truncated finding's blank columns pass whether or not
            // cells were written for them.
            const test::XlsxCell* cell = sheet.Cell(test::CellRef(static_cast<int>(r + 1), static_cast<int>(c + 1)));
            EXPECT_EQ(cell ? cell->text : std::string(), expected[r][c]) << "row " << r + 1 << " col " << c + 1;
        }
    }
    // Eight rows are used, so row 9 must have nothing.
    EXPECT_EQ(sheet.Cell("A9"), nullptr);
    EXPECT_TRUE(file.Format(sheet.Cell("A1")->style).bold);
    // Column 1 carries the text format "@" (column and cells), so "1.10"
    // stays text; every used cell wraps; columns 3 and 4 are 50 wide.
    ASSERT_TRUE(sheet.ColumnStyle(1));
    EXPECT_EQ(file.Format(*sheet.ColumnStyle(1)).numFmtId, 49);
    // A4 and A8 hold "1.10" and "2.10", where a numeric cell would lose the zero; A2 holds a plain
    // "1" that must be text as well.
    for (const char* ref : {"A2", "A4", "A8"}) {
        EXPECT_EQ(file.Format(sheet.Cell(ref)->style).numFmtId, 49) << ref;
        EXPECT_TRUE(sheet.Cell(ref)->IsText()) << ref;
    }
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (int c = 1; c <= 6; ++c) {
            const test::XlsxCell* cell = sheet.Cell(test::CellRef(static_cast<int>(r + 1), c));
            if (cell) {
                EXPECT_TRUE(file.Format(cell->style).wrap) << test::CellRef(static_cast<int>(r + 1), c);
            }
        }
    }
    // A column without a stored width gives 0 and fails the comparison.
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(3).value_or(0), test::StoredColumnWidth(50));
    EXPECT_DOUBLE_EQ(sheet.ColumnWidth(4).value_or(0), test::StoredColumnWidth(50));
    // The filter buttons sit on the header row over the six used columns.
    EXPECT_TRUE(sheet.autoFilterRef.starts_with("A1:F")) << sheet.autoFilterRef;
    ASSERT_TRUE(sheet.pane);
    EXPECT_EQ(sheet.pane->ySplit, 1);

    // Every finding is stored once: those of checked chapters at their
    // judgement, the failed chapter's with the workbook.
    EXPECT_EQ(db.Findings(), (std::vector<Finding>{{"1", "旧甲", "改旧甲", "错别字"},
                                                   {"1", "旧乙", "改旧乙", "语法错误"},
                                                   {"2", "甲", "改甲", "错别字"},
                                                   {"2", "无主", "改无主", "错别字"},
                                                   {"3", "乙", "改乙", "错别字"},
                                                   {"3", "", "只有建议", ""},
                                                   {"4", "丙", "改丙", "错别字"}}));
}

TEST_F(ResultWorkbookTest, NewDocumentHasNoHistoryRows)
{
    // Starts the document again as a new one, over the resumed start made by the fixture.
    state.BeginDocument(db.docId, docPath, false);
    RunChecks();
    std::vector<std::string> resultFiles;
    const auto written = WriteResultWorkbook(state, docPath, resultFiles);
    ASSERT_TRUE(written);
    EXPECT_FALSE(log.Contains("已合并历史检查结果"));
    test::XlsxFile file(*written);
    // Row 2 is the first below the header, so this run's first finding leads instead of the kept
    // 旧甲.
    EXPECT_EQ(file.Sheets()[0].Cell("C2")->text, "甲");
}

TEST_F(ResultWorkbookTest, FailedSaveRecordsAndListsNothing)
{
    RunChecks();
    std::vector<std::string> resultFiles;
    // The folder is never created, so saving fails there. The failure comes back as an empty
    // result, not as an exception.
    const std::string missingFolderDoc = db.dir().file("不存在的目录/报告.docx");
    EXPECT_FALSE(WriteResultWorkbook(state, missingFolderDoc, resultFiles));
    EXPECT_TRUE(resultFiles.empty());
    EXPECT_EQ(GetResultFilePath(db.docId), "");
    EXPECT_FALSE(log.Contains("检查结果已保存: "));
    EXPECT_TRUE(log.Contains("保存工作簿失败："));
    EXPECT_TRUE(log.Contains("检查结果文件未能保存，本次检查结果已存入检查记录: "));
    // The findings are stored all the same.
    EXPECT_EQ(db.Findings().size(), 7u);
}

TEST_F(ResultWorkbookTest, FindingsSurviveWhenNoSpreadsheetStarts)
{
    // Both ProgIDs get a null factory, so neither the built-in spreadsheet nor the other one can
    // be started. Unlike a failed save, this raises an exception, and the findings must be in the
    // database by then.
    automation::ScopedRegistration none(spreadsheet::kSpreadsheetProgId, nullptr);
    automation::ScopedRegistration noExcel("Excel.Application", nullptr);
    RunChecks();
    std::vector<std::string> resultFiles;
    EXPECT_ANY_THROW(WriteResultWorkbook(state, docPath, resultFiles));
    EXPECT_EQ(db.Findings().size(), 7u);
    EXPECT_TRUE(resultFiles.empty());
}

// Passes every call to the spreadsheet; before a workbook's SaveAs, another
// program takes the name the workbook is going to have.
class NameSquatter : public automation::Object {
public:
    NameSquatter(automation::ObjectPtr inner, std::string folder) : inner_(std::move(inner)), folder_(std::move(folder))
    {
    }
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override
    {
        // Arguments may be objects this class handed out earlier. They are unwrapped first, so
        // that the inner spreadsheet gets its own objects and not the wrappers.
        automation::Args plain;
        for (const auto& a : args) {
            const auto* proxy = a.IsObject() ? dynamic_cast<const NameSquatter*>(a.ToObject().get()) : nullptr;
            plain.push_back(proxy ? automation::Variant(proxy->inner_) : a);
        }
        // Only the file name of the SaveAs path is used, joined to folder_, so the foreign file
        // lands beside the document even if the workbook is first saved in another folder. The
        // stream is a temporary and closes at the end of the statement, before the real SaveAs
        // runs.
        if (Is(member, "SaveAs"))
            std::ofstream(folder_ + "/" + std::filesystem::path(args.at(0).ToString()).filename().string())
                << "someone else's";
        automation::Variant result = inner_->Invoke(kind, member, plain);
        // Returned objects are wrapped too. Otherwise a workbook reached through the application
        // would get its SaveAs call directly, and nothing would take the name.
        if (result.IsObject())
            return automation::Variant(std::make_shared<NameSquatter>(result.ToObject(), folder_));
        return result;
    }

private:
    automation::ObjectPtr inner_;
    std::string folder_;
};

TEST_F(ResultWorkbookTest, ANameTakenWhileTheWorkbookIsWrittenIsLeftAloneAndTheNextFreeOneRecorded)
{
    const std::string folder = std::filesystem::path(docPath).parent_path().string();
    // The folder is captured by value, so the factory does not depend on the local variable.
    automation::ScopedRegistration squatting(spreadsheet::kSpreadsheetProgId, [folder] {
        return automation::ObjectPtr(
            std::make_shared<NameSquatter>(spreadsheet::CreateSpreadsheetApplication(), folder));
    });
    RunChecks();
    std::vector<std::string> resultFiles;
    const std::optional<std::string> written = WriteResultWorkbook(state, docPath, resultFiles, true);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->ends_with("_2.xlsx")) << *written;
    EXPECT_EQ(GetResultFilePath(db.docId), *written);
    EXPECT_EQ(test::XlsxFile(*written).Sheets()[0].Cell("C2")->text, "旧甲");
    // Swapping "_2.xlsx" for ".xlsx" gives the name first chosen, which must still hold the other
    // program's text.
    const std::string squatted = written->substr(0, written->size() - std::string("_2.xlsx").size()) + ".xlsx";
    std::ifstream in(squatted);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
    // The record is complete together with its workbook; nothing temporary stays.
    auto q = GetGlobalDB()->CreateQuery();
    q->SetSQL("SELECT status FROM doc_check_records WHERE doc_id = :id");
    q->BindInt64("id", db.docId);
    q->Open();
    EXPECT_EQ(q->Field(0).AsString(), "completed");
    // No entry in the document's folder may begin with a dot, the way temporary names do.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST(ResultWorkbookPathTest, DropsOnlyTheLastExtension)
{
    std::tm t{};
    // tm counts years from 1900 and months from 0, so these fields mean 2025-01-02 03:04:05 and
    // give the stamp 20250102030405.
    t.tm_year = 125;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(ResultWorkbookPath("/稿件/报告.docx", t), "/稿件/校对结果报告20250102030405.xlsx");
    EXPECT_EQ(ResultWorkbookPath("/稿件/年度报告.终稿.docx", t), "/稿件/校对结果年度报告.终稿20250102030405.xlsx");
    // The brackets in the folder name pass through unchanged, and .doc is dropped just as .docx
    // is.
    EXPECT_EQ(ResultWorkbookPath("/a[1]/b.doc", t), "/a[1]/校对结果b20250102030405.xlsx");
}

TEST(ResultWorkbookPathTest, ATakenNameGetsACounterBeforeTheExtension)
{
    std::tm t{};
    t.tm_year = 125;
    t.tm_mday = 2;
    const std::string base = "/稿件/校对结果a20250102000000";
    // The counter starts at 2 and takes the first free name. In the last case "_2" is taken but
    // the plain name is free, so no counter is used.
    const struct {
        std::set<std::string> taken;
        std::string chosen;
    } cases[] = {
        {{}, base + ".xlsx"},
        {{base + ".xlsx"}, base + "_2.xlsx"},
        {{base + ".xlsx", base + "_2.xlsx"}, base + "_3.xlsx"},
        {{base + "_2.xlsx"}, base + ".xlsx"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        const std::string chosen = FreeResultWorkbookPath("/稿件/a.doc", t, [&](const std::string& path) {
            asked.push_back(path);
            return c.taken.count(path) > 0;
        });
        EXPECT_EQ(chosen, c.chosen);
        // The last name asked about is the chosen one, so the search stops at the first free name
        // and does not return one it has not checked.
        EXPECT_EQ(asked.back(), c.chosen);
    }
    // A name that never frees up ends the search.
    const std::string last = FreeResultWorkbookPath("/稿件/a.doc", t, [](const std::string&) { return true; });
    // The counter ends at 9999, and that name is returned although the callback called it taken
    // too.
    EXPECT_EQ(last, base + "_9999.xlsx");
}

TEST(ResultWorkbookNamesTest, TwoDocumentsOfOneStemWithinOneSecondGetOneWorkbookEach)
{
    automation::ScopedRegistration registration(spreadsheet::kSpreadsheetProgId,
                                                spreadsheet::CreateSpreadsheetApplication);
    test::TempDir dir;
    // Both paths reduce to the stem "a", so within one second they lead to the same workbook name,
    // and the second document has to move on to another. If the second changes in between, the
    // stamps differ and the test holds as well.
    const std::string docs[] = {dir.file("a.doc"), dir.file("a.docx")};
    test::CheckDb db(1, docs[0]);
    const std::int64_t ids[] = {db.docId, InsertDocRecord(docs[1], "a.docx", 777, 1, "{conn}")};
    InsertChapterStatus(ids[1], 1, "第1章", "1", "章1", 1);
    std::vector<std::string> resultFiles;
    std::vector<std::string> written;
    for (int i = 0; i < 2; ++i) {
        // A fresh state for each document, while resultFiles is shared and grows by one path per
        // round; that is why it equals written at the end.
        TDocCheckState state;
        state.BeginDocument(ids[i], docs[i], false);
        auto info = std::make_unique<TChapterInfo>();
        info->Cid = 1;
        state.AddChapter(std::move(info));
        auto task = std::make_unique<TLumetraTask>();
        task->ChapterIds = {"1"};
        task->Status = tsSucceeded;
        task->Response = Item(1, i == 0 ? "甲文档" : "乙文档");
        state.QueueTask(std::move(task));
        state.LinkTaskToChapters(*state.Tasks()[0]);
        state.HandleTaskDone(*state.Tasks()[0]);
        state.MarkAllQueued();
        const auto path = WriteResultWorkbook(state, docs[i], resultFiles);
        ASSERT_TRUE(path);
        written.push_back(*path);
    }
    ASSERT_NE(written[0], written[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(GetResultFilePath(ids[i]), written[i]);
        EXPECT_EQ(test::XlsxFile(written[i]).Sheets()[0].Cell("C2")->text, i == 0 ? "甲文档" : "乙文档");
    }
    EXPECT_EQ(resultFiles, written);
}

} // namespace
} // namespace zantoro
