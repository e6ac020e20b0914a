/*
 * Drives whole check runs through the form against a local chat service and judges them by what
 * they leave behind: database records, log lines, grids, message boxes, workbooks and received
 * requests. The fixture starts the service and writes the document before it builds the form. Run
 * returns when the check is over, so reactions needed during a run (handlers, box answers, the
 * abort watcher) are set up before it. Request counts include the connection test that opens a
 * run, so the expected AI calls are one fewer.
 */
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/ProgressBarWithTextUnit.h"
#include "app/ProgressGrids.h"
#include "gridctl/TDBGrid.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "store/CheckRecords.h"
#include "support/support_KeyFileDamage.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <sqlite3.h>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

// Reads in binary mode so that two readings compare byte for byte; the tests use it to show that a
// run leaves the user's document as it was.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CheckRunTest : public LoopbackFormTest {
protected:
    void SetUp() override
    {
        RegisterOfficeApplications();
        StartService();
        docPath = sandbox.Dir().file("稿件报告.docx");
        WriteDoc(docPath, DocSpec{});
        NewForm();
    }
    void Run(const std::vector<std::string>& files) { CheckFiles(*form, files); }
    std::vector<std::string> LogLines() { return LogLinesOf(*form); }
    // Compares whole lines, leading blanks included, so a line that merely contains the text does
    // not count. Tests that know only part of a line search LogLines themselves.
    bool LogHas(const std::string& line)
    {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> Workbooks()
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(sandbox.Dir().path()))
            if (e.path().filename().string().starts_with("校对结果"))
                out.push_back(e.path().string());
        // Directory order is unspecified, so the paths are sorted to give a stable result.
        std::sort(out.begin(), out.end());
        return out;
    }
    // ORI texts of a workbook's finding rows.
    std::vector<std::string> WorkbookFindings(const std::string& path)
    {
        XlsxFile file(path);
        const XlsxSheet& sheet = file.Sheets().at(0);
        std::vector<std::string> out;
        // Row 1 holds the headings. Reading stops at the first row with neither an original text
        // nor a fix; a row with only a fix still counts and yields an empty string, so a lost
        // original shows up in the comparison.
        for (int r = 2;; ++r) {
            const XlsxCell* ori = sheet.Cell("C" + std::to_string(r));
            const XlsxCell* fix = sheet.Cell("D" + std::to_string(r));
            if (!ori && !fix)
                break;
            out.push_back(ori ? ori->text : "");
        }
        return out;
    }
    // Takes the record with the highest doc_id; with no record at all there is no row to read a
    // status from.
    std::string DocStatus() { return QueryText("SELECT status FROM doc_check_records ORDER BY doc_id DESC LIMIT 1"); }

    std::string docPath;
};

TEST_F(CheckRunTest, ChecksADocumentEndToEnd)
{
    // Read before the run, as the reference for the comparison at the end of the test.
    const std::string original = ReadAll(docPath);
    Run({docPath});
    // The streamed text is evaluated only when the expectation fails, and then there is at least
    // one request to index.
    EXPECT_TRUE(boxes.Requests().empty()) << boxes.Requests()[0].text.toStdString();
    EXPECT_FALSE(form->Checking());

    // Records: the document is completed, chapters checked or empty, one finding per checked chapter.
    EXPECT_EQ(DocStatus(), "completed");
    const auto chapters = QueryRows("SELECT chapter_order, chapter_no, chapter_name, check_status, issue_count FROM "
                                    "chapter_check_status ORDER BY chapter_order");
    // An assertion, not an expectation, because the lines below index four rows.
    ASSERT_EQ(chapters.size(), 4u);
    EXPECT_EQ(chapters[0], (std::vector<std::string>{"1", "1", "第1章", "checked", "1"}));
    EXPECT_EQ(chapters[1], (std::vector<std::string>{"2", "1.1", "第2章", "checked", "1"}));
    EXPECT_EQ(chapters[2], (std::vector<std::string>{"3", "2", "第3章", "empty", "0"}));
    EXPECT_EQ(chapters[3], (std::vector<std::string>{"4", "3", "第4章", "checked", "1"}));
    // The join leads from a finding back to its chapter's order number, the same number the
    // service saw as the chapter id, so the expected texts can be worked out from it.
    const auto findings = QueryRows("SELECT c.chapter_order, r.origin_text, r.fix_suggestion FROM check_results r "
                                    "JOIN chapter_check_status c ON c.chapter_id = r.chapter_id ORDER BY r.result_id");
    ASSERT_EQ(findings.size(), 3u);
    for (const auto& f : findings) {
        const int cid = std::stoi(f[0]);
        EXPECT_EQ(f[1], FindingOri(cid));
        EXPECT_EQ(f[2], FindingFix(cid));
    }

    // The workbook beside the document, recorded on the record.
    const auto books = Workbooks();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(QueryText("SELECT result_file_path FROM doc_check_records"), books[0]);
    auto rows = WorkbookFindings(books[0]);
    // The order of the findings is not under test here, so both sides are compared in sorted
    // order.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{FindingOri(1), FindingOri(2), FindingOri(4)}));

    // The table went to the service as rows.
    bool sawTable = false;
    // One request with the table's row is enough; the others carry chapters without it.
    for (const auto& r : server->Requests())
        sawTable |= r.body.find("| 项目 | 说明 | ") != std::string::npos;
    EXPECT_TRUE(sawTable);

    // Grids.
    TProgressGrids* grids = form->ProgressGrids();
    ASSERT_NE(grids, nullptr);
    db::Dataset& doc = grids->DocData();
    ASSERT_EQ(doc.RecordCount(), 1);
    // Fields are read from the current row, so the dataset is placed on its only record first.
    doc.First();
    EXPECT_EQ(doc.FieldByName("status_cn").AsString(), "完成");
    EXPECT_EQ(doc.FieldByName("total_chapters").AsInteger(), 4);
    EXPECT_EQ(doc.FieldByName("empty_count").AsInteger(), 1);
    EXPECT_EQ(doc.FieldByName("checked_count").AsInteger(), 3);
    EXPECT_EQ(doc.FieldByName("issue_count").AsInteger(), 3);
    EXPECT_FALSE(doc.FieldByName("completed_at").AsString().empty());
    db::Dataset& ch = grids->ChapterData();
    ASSERT_EQ(ch.RecordCount(), 4);
    std::vector<std::string> statuses;
    for (ch.First(); !ch.Eof(); ch.Next())
        statuses.push_back(ch.FieldByName("check_status_cn").AsString());
    // Four chapters with one empty leave three checked, in agreement with the counts in the
    // document row above.
    EXPECT_EQ(statuses, (std::vector<std::string>{"已检查", "已检查", "空章节", "已检查"}));

    // Log and summary.
    EXPECT_TRUE(LogHas("开始使用AI检查文档（仅限于错别字、标点符号、病句等文字错误）..."));
    EXPECT_TRUE(LogHas("使用连接: 本地测试 [模型名称: loopback-model]"));
    EXPECT_TRUE(LogHas(std::string(75, '=')));
    EXPECT_TRUE(LogHas("处理文档: " + docPath));
    EXPECT_TRUE(LogHas("文档总共有 4 个章节。"));
    // Two blanks per outline level below the first, none at the first level.
    EXPECT_TRUE(LogHas("1第1章 正在提取内容..."));
    EXPECT_TRUE(LogHas("  1.1第2章 正在提取内容..."));
    EXPECT_TRUE(LogHas("2第3章 是空章节，无需检查。"));
    EXPECT_TRUE(LogHas("文档AI检查完毕: " + docPath));
    EXPECT_TRUE(LogHas("所有文档AI检查结束"));
    EXPECT_TRUE(LogHas("============ 本次执行总结 ============"));
    EXPECT_TRUE(LogHas("  稿件报告.docx"));
    // The service reports 100 tokens for each answer, and the connection test's share is left out:
    // 4 requests in all would give 100 * 4 - 100 = 300.
    EXPECT_TRUE(LogHas("消耗token数: " + std::to_string(100 * server->RequestCount() - 100)));
    EXPECT_TRUE(
        LogHas("生成的检查结果Excel表格如下，可复制路径在文件管理器中打开，也可在检查进度页签中双击原文件打开检查结"
               "果文件："));
    EXPECT_TRUE(LogHas(books[0]));
    EXPECT_TRUE(LogHas("=================================="));
    const auto lines = LogLines();
    const auto summary = std::find(lines.begin(), lines.end(), "============ 本次执行总结 ============");
    ASSERT_NE(summary, lines.end());
    // The summary is read by position from its heading: the file line comes first below it and the
    // call count fourth, so a line added in between shifts these offsets.
    EXPECT_TRUE((summary + 1)->starts_with("检查文件：1 个，共 ")) << *(summary + 1);
    EXPECT_EQ(*(summary + 4), "检查过程AI调用次数: " + std::to_string(server->RequestCount() - 1) + " 次");

    // The document itself is untouched; the controls are back.
    EXPECT_EQ(ReadAll(docPath), original);
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->text(), QStringLiteral("检查"));
    EXPECT_FALSE(form->SystemKeptAwake());
    EXPECT_EQ(form->PanelText(1), QStringLiteral("AI连接: 空闲"));
}

TEST_F(CheckRunTest, AServiceThatReportsNoTokensIsSaidSoInTheSummary)
{
    server->SetHandler([](const ChatRequest& r, int) {
        const std::vector<int> cids = RequestCids(r);
        // The 0 is the reported token count. The findings are still delivered, so the run
        // completes and only the summary differs.
        return ChatServer::Answer(cids.empty() ? std::string("连接测试成功") : TaggedAnswer(cids), 0);
    });
    Run({docPath});
    ASSERT_EQ(DocStatus(), "completed");
    EXPECT_TRUE(LogHas("消耗token数: 0（AI未返回token统计字段）"));
}

TEST_F(CheckRunTest, AnUnchangedDocumentIsSkippedAndATouchedOneIsNewAgain)
{
    Run({docPath});
    ASSERT_EQ(DocStatus(), "completed");
    // Kept as a baseline because the requests are not cleared before the second run.
    const int firstRequests = server->RequestCount();

    Run({docPath});
    EXPECT_EQ(server->RequestCount(), firstRequests + 1); // only the connection test
    const auto lines = LogLines();
    const auto skip = std::find(lines.begin(), lines.end(), "跳过检查（已检查完成）: 稿件报告.docx");
    ASSERT_NE(skip, lines.end());
    // Two lines before the skip line are read next; without them the iterator would leave the
    // vector.
    ASSERT_GE(skip - lines.begin(), 2);
    EXPECT_EQ(*(skip - 2), "");
    EXPECT_EQ(*(skip - 1), std::string(75, '='));
    EXPECT_EQ(*(skip + 1), "共 4 个章节：已检查 3 个，空章节 1 个，文档自上次检查以来无变化。");
    EXPECT_EQ(*(skip + 2), "如需查看上次检查结果，请在文档所在目录查找\"校对结果*.xlsx\"文件。");
    EXPECT_EQ(*(skip + 4), std::string(75, '='));
    EXPECT_TRUE(LogHas("检查文件：0 个，共 0 字节，文件名："));
    EXPECT_TRUE(LogHas("跳过已检查文件：1 个，文件名："));
    // No AI call was made, so there is no token count the service failed to report.
    EXPECT_TRUE(LogHas("检查过程AI调用次数: 0 次"));
    // LogHas wants the whole line, so the variant with the remark about missing token statistics
    // would not pass here.
    EXPECT_TRUE(LogHas("消耗token数: 0"));
    db::Dataset& doc = form->ProgressGrids()->DocData();
    doc.First();
    EXPECT_EQ(doc.FieldByName("status_cn").AsString(), "已检查跳过");

    // A later time stamp makes it a new document: the old record goes, all chapters are sent again.
    const std::time_t later = std::time(nullptr) + 120;
    // Two minutes ahead, so the new time differs from the recorded one even when times are kept in
    // whole seconds. Only the time stamps change; the content stays the same.
    const timeval times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(::utimes(docPath.c_str(), times), 0);
    server->ClearRequests();
    Run({docPath});
    // A single record shows that the old one was replaced and not joined by a second.
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM doc_check_records"), "1");
    EXPECT_EQ(DocStatus(), "completed");
    std::set<int> sent;
    for (const auto& r : server->Requests())
        for (int cid : RequestCids(r))
            sent.insert(cid);
    EXPECT_EQ(sent, (std::set<int>{1, 2, 4}));
    // Three and not six: the findings of the replaced record went with it.
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), "3");
}

TEST_F(CheckRunTest, AnAbortedRunResumesWithTheRestOnly)
{
    // Chapters of about 6 KB each: every chapter becomes a task of its own at the 8 KB limit.
    WriteDoc(docPath, DocSpec{{6000, 6000, 6000, 6000}, false});
    form->Connections()->LoadAll();
    // The setting is stored per connection, so the id of the selected connection is part of its
    // key.
    SetAppSetting("batch_size_" + form->SelectedConnectionId(), "8");
    // Chapter 1 is answered at once, the others wait until the run is aborted.
    server->SetHandler([](const ChatRequest& r, int) {
        const auto cids = RequestCids(r);
        ChatReply reply = AnswerChunk(r);
        // The connection test names no chapter and is answered at once, as is a request for
        // chapter 1 alone. The minute's delay is far longer than the abort needs, so chapters 2 to
        // 4 cannot finish first.
        if (!cids.empty() && cids != std::vector<int>{1})
            reply.delay = std::chrono::seconds(60);
        return reply;
    });
    boxes.Answer(QStringLiteral("确定")); // the abort confirmation
    // Set up before Run, which does not return until the run has ended, and held in a variable so
    // that it lives until then.
    const auto abortWatch = AbortWhenChapterIsChecked(*form, 1);
    Run({docPath});
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("中止检查"));
    EXPECT_TRUE(LogHas("用户请求中止，正在停止线程..."));
    EXPECT_TRUE(LogHas("文档AI检查已中止，未完成: " + docPath));
    EXPECT_EQ(DocStatus(), "pending");
    // The finding of the chapter that finished before the abort is kept; the waiting ones left
    // none.
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), "1");

    // The next run takes up chapters 2 to 4 only.
    server->SetHandler([](const ChatRequest& r, int) { return AnswerChunk(r); });
    server->ClearRequests();
    // Clears the abort box from the record before the second run.
    boxes.Clear();
    Run({docPath});
    EXPECT_TRUE(LogHas("发现已有检查记录，进入断点续查模式"));
    EXPECT_TRUE(LogHas("1第1章 已检查过，跳过。"));
    std::set<int> sent;
    for (const auto& r : server->Requests())
        for (int cid : RequestCids(r))
            sent.insert(cid);
    EXPECT_EQ(sent, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(DocStatus(), "completed");
    const auto findings = QueryRows("SELECT c.chapter_order, COUNT(*) FROM check_results r JOIN chapter_check_status "
                                    "c ON c.chapter_id = r.chapter_id GROUP BY c.chapter_order ORDER BY 1");
    // Chapter 1 still has exactly one finding, so resuming neither lost nor doubled the earlier
    // result.
    EXPECT_EQ(findings, (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}}));
    // The newest workbook holds the earlier run's finding first, then the new ones.
    auto rows = WorkbookFindings(QueryText("SELECT result_file_path FROM doc_check_records"));
    ASSERT_FALSE(rows.empty());
    // Checked before the sort below, which would hide where the earlier finding stood.
    EXPECT_EQ(rows[0], FindingOri(1));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{FindingOri(1), FindingOri(2), FindingOri(3), FindingOri(4)}));
}

// The document grid shows its rows' whole texts once times and states are
// filled in during the run (they are empty when the grid is first fitted).
TEST_F(CheckRunTest, DocumentRowsShowTheirWholeTimesAfterTheRun)
{
    form->resize(1280, 800);
    form->show();
    Run({docPath});
    ASSERT_EQ(DocStatus(), "completed");
    // Lets pending layout and paint events run, so the widths read below are the final ones.
    QApplication::processEvents();
    auto* grid = form->findChild<TDBGrid*>(QStringLiteral("dbgrdCheckDoc"));
    ASSERT_NE(grid, nullptr);
    const QFontMetrics fm(grid->font());
    // The style's focus margin plus one pixel on both sides of the text: a margin of 2 gives 2 *
    // (2 + 1) = 6 pixels.
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    db::Dataset& ds = *grid->DataSet();
    ASSERT_EQ(ds.RecordCount(), 1);
    int checkedTexts = 0;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        widgets::GridColumn& c = grid->Columns(i);
        // Hidden columns and columns without a field show no text that could be cut off.
        if (!c.Visible() || !c.Field())
            continue;
        const QString text = QString::fromStdString(ds.DisplayTextAt(0, c.Field()->Index()));
        if (c.FieldName() == "started_at" || c.FieldName() == "completed_at") {
            // A full time stamp has 19 characters. Without this check an empty text would fit any
            // width and the test would prove nothing.
            ASSERT_EQ(text.size(), 19) << c.FieldName() << " " << text.toStdString();
            ++checkedTexts;
        }
        EXPECT_GE(c.Width(), fm.horizontalAdvance(text) + margins) << c.FieldName() << " " << text.toStdString();
    }
    // Confirms that both time columns were visible and measured, and not skipped in the loop.
    EXPECT_EQ(checkedTexts, 2);
}

// Counts the statements that look up one chapter row by its order while it
// is installed on the check database.
class ChapterLookupCounter {
public:
    ChapterLookupCounter() : db_(GetGlobalDB()->GetConnection()->Handle())
    {
        // SQLite keeps one trace callback per connection, so a second counter on the same
        // connection would replace the first; the tests keep their counters in separate blocks.
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &ChapterLookupCounter::OnStatement, this);
    }
    // An empty mask and a null callback end the tracing. Otherwise SQLite would go on calling with
    // a pointer to a counter that no longer exists.
    ~ChapterLookupCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    // The callback holds this object's address, and a copy's destructor would end the tracing for
    // the original as well.
    ChapterLookupCounter(const ChapterLookupCounter&) = delete;
    ChapterLookupCounter& operator=(const ChapterLookupCounter&) = delete;
    int Count() const { return count_; }

private:
    // For statement events the last argument is the SQL text with its placeholders unexpanded, so
    // "chapter_order = " matches whether the number is bound or written out.
    static int OnStatement(unsigned, void* self, void*, void* sqlText)
    {
        const std::string sql = static_cast<const char*>(sqlText);
        // All three parts must be present: a query that only sorts by chapter_order, or an UPDATE
        // of the table, is not a lookup of one row.
        if (sql.starts_with("SELECT") && sql.find("FROM chapter_check_status") != std::string::npos &&
            sql.find("chapter_order = ") != std::string::npos)
            ++static_cast<ChapterLookupCounter*>(self)->count_;
        return 0;
    }
    sqlite3* db_;
    int count_ = 0;
};

TEST_F(CheckRunTest, ChapterRowsAreReadOnceAndNotChapterByChapter)
{
    // 60 chapters, every fifth without text; then the same document resumed
    // after its record was set back to pending for the chapters past 30.
    std::vector<int> bytes;
    // Chapters 5, 10 and so on to 60 are empty: 12 of 60, which leaves the 48 chapters with text
    // that the finding counts below expect.
    for (int c = 1; c <= 60; ++c)
        bytes.push_back(c % 5 == 0 ? 0 : 400);
    WriteDoc(docPath, DocSpec{bytes, true});
    {
        // The block limits the counter to the run, so the test's own statements after it are not
        // traced.
        ChapterLookupCounter lookups;
        Run({docPath});
        // Without a completed run, zero lookups would say nothing.
        EXPECT_EQ(DocStatus(), "completed");
        EXPECT_EQ(lookups.Count(), 0);
    }
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), "48");

    // Only checked chapters are set back, so the empty ones keep their state. Of chapters 31 to 60
    // six are empty, which leaves 24 to send again.
    GetGlobalDB()->ExecSQL("UPDATE chapter_check_status SET check_status = 'pending' WHERE chapter_order > 30 AND "
                           "check_status = 'checked'");
    // The document must be pending too: a completed, unchanged document is skipped before its
    // chapters are looked at.
    GetGlobalDB()->ExecSQL("UPDATE doc_check_records SET status = 'pending'");
    server->ClearRequests();
    {
        ChapterLookupCounter lookups;
        Run({docPath});
        EXPECT_EQ(DocStatus(), "completed");
        EXPECT_EQ(lookups.Count(), 0);
    }
    std::set<int> sent;
    for (const auto& r : server->Requests())
        for (int cid : RequestCids(r))
            sent.insert(cid);
    std::set<int> expected;
    for (int c = 31; c <= 60; ++c)
        if (c % 5 != 0)
            expected.insert(c);
    // Equality covers both directions: no chapter up to 30 is sent again and none past 30 with
    // text is left out.
    EXPECT_EQ(sent, expected);
    // The resumed chapters lost their old findings and got the new ones: one each.
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), "48");
    // 48 findings over 48 different chapters means one each; the total alone could hide a doubled
    // finding beside a missing one.
    EXPECT_EQ(QueryText("SELECT COUNT(DISTINCT chapter_id) FROM check_results"), "48");
}

TEST_F(CheckRunTest, ADocumentWithoutHeadingsIsCheckedThroughACopyThatIsRemoved)
{
    const std::string plain = sandbox.Dir().file("无标题.docx");
    // Only plain paragraphs are added, so the document has no heading from which a chapter could
    // be made.
    DocxBuilder b;
    b.AddParagraph(LongText(400, 9));
    b.AddParagraph(LongText(300, 8));
    b.Save(plain);
    const std::string original = ReadAll(plain);
    Run({plain});
    EXPECT_TRUE(
        LogHas("文档没有任何章节结构，将另存一份临时副本并插入虚拟章节「整篇文档」以便检查全文（不影响原文档）。"));
    EXPECT_TRUE(LogHas("虚拟章节插入后，文档总共有 1 个章节。"));
    EXPECT_EQ(ReadAll(plain), original);
    // The copy would lie beside the document, so each name in that folder is searched for the mark
    // of the temporary file.
    for (const auto& e : std::filesystem::directory_iterator(sandbox.Dir().path()))
        EXPECT_EQ(e.path().filename().string().find("_AI检查临时_"), std::string::npos) << e.path();
    EXPECT_EQ(QueryText("SELECT chapter_name FROM chapter_check_status"), "整篇文档");
    EXPECT_EQ(DocStatus(), "completed");
}

TEST_F(CheckRunTest, ValidationStopsBeforeTheLogIsCleared)
{
    // An empty choice stands in for a user who has picked nothing. The button is clicked directly
    // because Run would supply a file.
    form->FileSelector()->SetDialogFiles({});
    form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("请先选择文件或目录。"));

    // A model name of blanks.
    TAIConnection* conn = form->CurrentConnection();
    ASSERT_NE(conn, nullptr);
    // Changes the form's own connection in place; blanks count as an empty name.
    conn->ModelName = "  ";
    // Drops the first refusal, so the count of 1 below belongs to the second.
    boxes.Clear();
    Run({docPath});
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("当前AI连接的模型名为空，请检查连接配置"));
    EXPECT_FALSE(form->Checking());
    EXPECT_FALSE(form->SystemKeptAwake());
    EXPECT_TRUE(LogHas("快速指引：")); // not cleared
}

// The key file missing, corrupt or truncated: the load says which
// connections lost their keys, the run refuses the connection with that
// reason and sends nothing, and no key file appears.
TEST_F(CheckRunTest, AConnectionWhoseKeyCannotBeDecryptedIsRefusedWithTheReason)
{
    const std::string keyFile = sandbox.Dir().file("config") + "/MorvaneTech/LumetraDoc/key";
    // Proves that the path is the right one; with a wrong path the removals and the comparison of
    // existence below would pass without testing anything.
    ASSERT_TRUE(std::filesystem::exists(keyFile));
    for (const KeyFileDamage& c : KeyFileDamages()) {
        SCOPED_TRACE(c.what);
        // The order matters: the old form goes first, then the stored connection and its key file,
        // so that each case starts from a newly saved pair. The damage follows the save, and the
        // new form comes last because the keys are read when it loads.
        form.reset();
        std::filesystem::remove(sandbox.DataDir() + "ai_conn.data");
        std::filesystem::remove(keyFile);
        SaveConnection(sandbox, server->BaseUrl());
        c.apply(keyFile);
        // Taken after the damage, since one kind of damage is the missing file. The last check of
        // the loop compares against this, so neither a new key file nor a deleted one goes
        // unnoticed.
        const bool existed = std::filesystem::exists(keyFile);
        NewForm();
        const auto atLoad = LogLines();
        EXPECT_TRUE(std::any_of(atLoad.begin(), atLoad.end(), [&](const std::string& l) {
            return l.find("API密钥无法解密") != std::string::npos && l.find("\"本地测试\"") != std::string::npos &&
                   l.find(c.reason) != std::string::npos;
        })) << "no log line at load";
        boxes.Clear();
        // The service lives on through the loop and its count may carry over, so the case compares
        // against the value just before its run.
        const int requestsBefore = server->RequestCount();
        Run({docPath});
        ASSERT_EQ(boxes.Requests().size(), 1u);
        const std::string text = boxes.Requests()[0].text.toStdString();
        EXPECT_NE(text.find("当前AI连接\"本地测试\"的API密钥无法解密"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // An unchanged count means that not even the connection test was sent.
        EXPECT_EQ(server->RequestCount(), requestsBefore);
        EXPECT_FALSE(form->Checking());
        EXPECT_EQ(QueryText("SELECT COUNT(*) FROM doc_check_records"), "0");
        EXPECT_EQ(std::filesystem::exists(keyFile), existed) << "a key file was made or removed";
    }
}

TEST_F(CheckRunTest, AFailedConnectionTestAsksWhetherToGoOn)
{
    server->SetHandler([](const ChatRequest&, int) { return ChatServer::Status(401, R"({"error":"bad key"})"); });
    // The answer is queued before the run, because the box opens while Run is still working.
    boxes.Answer(QStringLiteral("取消"));
    Run({docPath});
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("AI连接测试失败：\n")));
    EXPECT_TRUE(boxes.Requests()[0].text.endsWith(QStringLiteral("\n\n是否仍然继续检查？")));
    EXPECT_EQ(boxes.Requests()[0].buttons, (QStringList{QStringLiteral("仍然继续"), QStringLiteral("取消")}));
    // The one request is the connection test; after "取消" no chapter follows and no record is made.
    EXPECT_EQ(server->RequestCount(), 1);
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM doc_check_records"), "0");
}

// "仍然继续" against a service that is down: nothing reached it, and the
// summary says so instead of counting bytes and calls.
TEST_F(CheckRunTest, AServiceThatIsDownReportsNothingSentAndWhatFailed)
{
    // One short chapter gives a single task, which the failure count and the bar text below rely
    // on.
    WriteDoc(docPath, DocSpec{{300}, false});
    form.reset();
    std::filesystem::remove(sandbox.DataDir() + "ai_conn.data");
    // Nothing listens on this port, so connecting fails and no answer of any kind comes back. The
    // form is built afterwards, so that it loads this connection.
    SaveConnection(sandbox, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/v1");
    NewForm();
    boxes.Answer(QStringLiteral("仍然继续"));
    Run({docPath});
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("AI连接测试失败：\n")));
    EXPECT_TRUE(LogHas("发送字节数统计: 0 字节"));
    EXPECT_TRUE(LogHas("检查过程AI调用次数: 0 次"));
    // Calls and tasks are counted separately: three undelivered calls stand beside one failed
    // task, and the two totals above stay at 0.
    EXPECT_TRUE(LogHas("未能送达AI服务的调用: 3 次（无法连接到AI服务，未计入发送字节数和调用次数）"));
    EXPECT_TRUE(LogHas("检查失败的任务: 1 个（所涉章节未检查，下次检查时重新发送）"));
    // No success and one failure out of one task; the failed task counts as done in the bar.
    EXPECT_EQ(form->findChild<TProgressBarWithText*>(QStringLiteral("pbThreadProgress"))->BarText(),
              QStringLiteral("成功0·失败1/1"));
}

TEST_F(CheckRunTest, ConnectionTestTexts)
{
    TAIConnection conn;
    conn.ApiUrl = server->BaseUrl();
    // A key of blanks counts as empty and is refused before anything is sent, which the request
    // count of 0 confirms.
    conn.ApiKey = "   ";
    conn.ModelName = "m";
    std::string error;
    EXPECT_FALSE(form->TestConnection(conn, error));
    EXPECT_EQ(error, "API地址、API密钥和模型名不能为空");
    EXPECT_EQ(server->RequestCount(), 0);

    conn.ApiKey = "k";
    // A well-formed answer with empty text, unlike the next case, where the reply has no answer
    // part at all; each has its own message.
    server->SetHandler([](const ChatRequest&, int) { return ChatServer::Answer(""); });
    EXPECT_FALSE(form->TestConnection(conn, error));
    EXPECT_EQ(error, "AI返回了空响应");

    server->SetHandler([](const ChatRequest&, int) { return ChatServer::Status(200, R"({"id":"x"})"); });
    EXPECT_FALSE(form->TestConnection(conn, error));
    EXPECT_NE(error.find("没有可用的回复内容"), std::string::npos) << error;

    server->SetHandler([](const ChatRequest&, int) { return ChatServer::Status(401); });
    EXPECT_FALSE(form->TestConnection(conn, error));
    EXPECT_NE(error.find("HTTP 401"), std::string::npos) << error;

    // A proxy's login page: its words, not the JSON reader's.
    server->SetHandler([](const ChatRequest&, int) {
        ChatReply page = ChatServer::Status(302, "<!DOCTYPE html>\r\n<html><body>请先登录 (SSL VPN)</body></html>");
        page.contentType = "text/html";
        return page;
    });
    EXPECT_FALSE(form->TestConnection(conn, error));
    // The line break in the page appears as a single blank in the message, so the quoted beginning
    // stays on one line.
    EXPECT_EQ(error, "AI服务返回的内容不是JSON（HTTP状态码 302），开头是：<!DOCTYPE html> <html><body>请先登录 (SSL "
                     "VPN)</body></html>");

    server->SetHandler([](const ChatRequest&, int) { return ChatServer::Answer("连接测试成功"); });
    EXPECT_TRUE(form->TestConnection(conn, error));
    // The variable still held the previous failure, so an empty text shows that a successful test
    // clears it.
    EXPECT_TRUE(error.empty());
    // The test leaves the caller's connection as it was, key included.
    EXPECT_EQ(conn.ApiKey, "k");
}

} // namespace
} // namespace zantoro::test
