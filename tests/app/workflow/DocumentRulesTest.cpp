/*
 * Checks the rules for file names, settings, resuming and finishing as plain functions, each with
 * a table of inputs and expected results. The name tests belong together: one set of functions
 * builds names for temporary copies and result workbooks, and the other must recognise them, even
 * when a long stem was cut. The decision tests pin down which condition wins when several hold.
 */
#include "app/workflow/DocumentRules.h"
#include "support/support_Repeat.h"

#include <gtest/gtest.h>

#include <string>

namespace zantoro {
namespace {

TEST(DocumentRulesTest, TemporaryCopyNameBesideTheDocument)
{
    // The marker and stamp go before the last dot, so v1.2.报告.doc keeps its inner dots, and a name
    // without an extension gets them at its end.
    const struct {
        std::string doc, copy;
    } cases[] = {
        {"/稿件/报告.docx", "/稿件/报告_AI检查临时_20250102030405678.docx"},
        {"/稿件/v1.2.报告.doc", "/稿件/v1.2.报告_AI检查临时_20250102030405678.doc"},
        {"/稿件/无扩展名", "/稿件/无扩展名_AI检查临时_20250102030405678"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemporaryCopyPath(c.doc, "20250102030405678"), c.copy) << c.doc;
        EXPECT_TRUE(IsTemporaryCopyName(c.copy));
        EXPECT_FALSE(IsTemporaryCopyName(c.doc));
    }
    EXPECT_FALSE(IsTemporaryCopyName("AI检查临时.docx"));
}

using test::Repeat;

// A bare file name comes back whole: rfind then gives npos, and adding 1 wraps it to 0.
std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

TEST(DocumentRulesTest, NamesWrittenBesideALongDocumentStayWithinTheLimit)
{
    const std::string longStem = Repeat("稿", 83) + "a"; // a 255-byte .docx name
    const std::string copy = NameOf(TemporaryCopyPath("/稿件/" + longStem + ".docx", "20250102030405678"));
    EXPECT_LE(copy.size(), 255u);
    EXPECT_TRUE(copy.ends_with("_AI检查临时_20250102030405678.docx")) << copy;
    // Marker, stamp and extension take 16 + 17 + 5 = 38 bytes, which leaves at most 217 for the
    // stem. It has to be shortened from its end, so what remains is still a prefix.
    EXPECT_TRUE(longStem.starts_with(copy.substr(0, copy.find("_AI检查临时_"))));

    // Besides the stem, this name needs 12 + 14 + 5 + 5 = 36 bytes, the counter included. That
    // leaves 219, or 73 characters of three bytes.
    const std::string book = ResultWorkbookFileName(longStem, "20250102030405", 9999);
    EXPECT_LE(book.size(), 255u);
    EXPECT_TRUE(book.ends_with("20250102030405_9999.xlsx")) << book;
    // A stem of 73 Chinese characters keeps every character.
    EXPECT_EQ(ResultWorkbookFileName(Repeat("长", 73), "20250102030405", 0),
              "校对结果" + Repeat("长", 73) + "20250102030405.xlsx");
    EXPECT_EQ(ResultWorkbookFileName("报告", "20250102030405", 2), "校对结果报告20250102030405_2.xlsx");
}

TEST(DocumentRulesTest, NamesWrittenForADocumentAreTold)
{
    const std::string doc = "/稿件/报告.docx";
    const std::string longDoc = "/稿件/" + Repeat("稿", 83) + "a.docx";
    // A short name must match in full: behind 报告 come exactly 14 digits, so the 15 of 报告2's
    // workbook and a stamp of 13 are refused, as is another extension. For the long document a
    // name cut off before its stamp still belongs, as long as its stem agrees; one differing
    // character, 乙, is enough to refuse it.
    const struct {
        std::string doc, name;
        bool belongs;
    } cases[] = {
        {doc, "校对结果报告20250102030405.xlsx", true},
        {doc, "校对结果报告20250102030405_12.xlsx", true},
        {doc, "报告_AI检查临时_20250102030405678.docx", true},
        {doc, "校对结果报告220250102030405.xlsx", false}, // 报告2's
        {doc, "报告2_AI检查临时_20250102030405678.docx", false},
        {doc, "校对结果报告2025010203040.xlsx", false},
        {doc, "报告_AI检查临时_20250102030405678.doc", false},
        {doc, "校对结果报告.xlsx", false},
        {doc, "报告.docx", false},
        {longDoc, NameOf(ResultWorkbookFileName(Repeat("稿", 83) + "a", "20250102030405", 3)), true},
        {longDoc, NameOf(TemporaryCopyPath(longDoc, "20250102030405678")).substr(0, 236), true},
        {longDoc, "校对结果" + Repeat("稿", 74), true},
        {longDoc, "校对结果" + Repeat("稿", 70) + "乙" + Repeat("稿", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWrittenForDocument(c.doc, c.name), c.belongs) << c.name;
}

TEST(DocumentRulesTest, SettingTexts)
{
    // The whole text must be a number that fits an int, apart from spaces around it; 12KB and
    // 4294967296 give the fallback. SettingIntOr doesn't limit the value, so -1 stays -1, while
    // the thread count turns negative numbers into 1 and stops at 32.
    const struct {
        std::string text;
        int chunkKb; // SettingIntOr with fallback 48
        int threads; // ThreadCountSetting: 0 = automatic
    } cases[] = {
        {"48", 48, 32},        {" 16 ", 16, 16},
        {"0", 0, 0},           {"-1", -1, 1},
        {"1", 1, 1},           {"32", 32, 32},
        {"33", 33, 32},        {"abc", 48, 0},
        {"", 48, 0},           {"12KB", 48, 0},
        {"+8", 8, 8},          {"1.5", 48, 0},
        {"4294967296", 48, 0}, {"-2147483648", INT32_MIN, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingIntOr(c.text, 48), c.chunkKb) << "\"" << c.text << "\"";
        EXPECT_EQ(ThreadCountSetting(c.text), c.threads) << "\"" << c.text << "\"";
    }
}

TEST(DocumentRulesTest, ResumeDecision)
{
    // Counts are ok, total, checked, pending and empty. Skipping needs the last three to add up to
    // the total with none pending: 2 + 0 + 1 of 4 leaves a chapter unaccounted for, so the
    // document is checked again. A missing workbook matters just when something was checked.
    const struct {
        TChapterCounts counts;
        bool workbookWritten;
        TResumeStep step;
    } cases[] = {
        {{true, 4, 3, 0, 1}, true, TResumeStep::Skip},   {{true, 4, 3, 0, 1}, false, TResumeStep::WriteWorkbook},
        {{true, 4, 2, 1, 1}, true, TResumeStep::Check},  {{true, 4, 2, 1, 1}, false, TResumeStep::Check},
        {{true, 2, 0, 0, 2}, false, TResumeStep::Skip}, // empty chapters only
        {{true, 0, 0, 0, 0}, false, TResumeStep::Check}, {{false, 4, 4, 0, 0}, true, TResumeStep::Check},
        {{true, 4, 2, 0, 1}, true, TResumeStep::Check}, // a state other than the three
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideResume(c.counts, c.workbookWritten), c.step)
            << c.counts.ok << " " << c.counts.total << "/" << c.counts.checked << "/" << c.counts.pending << "/"
            << c.counts.empty << " written " << c.workbookWritten;
}

TEST(DocumentRulesTest, FinishDecision)
{
    // Starts from a finished document with results, so a case spells out just what differs from
    // that.
    auto facts = [](auto&& change) {
        TFinishFacts f;
        f.chapterCount = 3;
        f.hasResults = true;
        f.workbookSaved = true;
        change(f);
        return f;
    };
    // Order matters where facts overlap. Having no chapters wins over nothing to send, which
    // otherwise logs nothing. Missing results win over an unsaved workbook, so the row says 未完成.
    // With nothing to send the row may say 完成 although completed stays false.
    const struct {
        const char* what;
        TFinishFacts facts;
        bool completed;
        std::string rowText, logText;
    } cases[] = {
        {"all done", facts([](TFinishFacts&) {}), true, "完成", "文档AI检查完毕: "},
        {"a failed task", facts([](TFinishFacts& f) { f.failedTasks = 1; }), false, "未完成",
         "文档AI检查未完成，存在失败的检查任务: "},
        {"aborted", facts([](TFinishFacts& f) { f.aborted = true; }), false, "未完成", "文档AI检查已中止，未完成: "},
        {"workbook not saved", facts([](TFinishFacts& f) { f.workbookSaved = false; }), false, "结果文件未能保存",
         "文档AI检查未完成，检查结果文件未能保存: "},
        {"no results", facts([](TFinishFacts& f) { f.hasResults = false, f.workbookSaved = false; }), false, "未完成",
         "文档AI检查无成功任务，不生成新的检查结果文件: "},
        {"aborted, no results",
         facts([](TFinishFacts& f) { f.aborted = true, f.hasResults = false, f.workbookSaved = false; }), false,
         "未完成", "文档AI检查已中止，无新检查结果，不生成新的检查结果文件: "},
        {"nothing to send", facts([](TFinishFacts& f) { f.nothingToSend = true; }), false, "完成", ""},
        {"nothing to send, chapters left", facts([](TFinishFacts& f) { f.nothingToSend = true, f.pendingLeft = true; }),
         false, "未完成", ""},
        {"no chapter at all",
         facts([](TFinishFacts& f) { f.chapterCount = 0, f.nothingToSend = true, f.hasResults = false; }), false,
         "未完成", "文档AI检查未完成，文档中没有可检查的章节: "},
    };
    for (const auto& c : cases) {
        const TFinishOutcome out = DecideFinish(c.facts);
        EXPECT_EQ(out.completed, c.completed) << c.what;
        EXPECT_EQ(out.rowText, c.rowText) << c.what;
        EXPECT_EQ(out.logText, c.logText) << c.what;
        EXPECT_EQ(out.writeStatus, !c.facts.nothingToSend) << c.what;
    }
}

} // namespace
} // namespace zantoro
