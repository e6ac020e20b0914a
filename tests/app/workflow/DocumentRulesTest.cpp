/*
 * Table-driven checks of the functions that name a document's temporary copy, read number
 * settings, decide how an earlier check is taken up again and decide how a finished one is
 * reported. Each test runs rows of inputs through one or two functions and compares the results;
 * the tests share no state and need no order. A failing row is identified by its input or label in
 * the message.
 */
#include "app/workflow/DocumentRules.h"

#include <gtest/gtest.h>

#include <string>

namespace zantoro {
namespace {

TEST(DocumentRulesTest, TemporaryCopyNameBesideTheDocument)
{
    // Marker and time stamp go in front of the last extension, so "v1.2.报告.doc" splits at its last
    // dot alone. A name without an extension gets them at its end.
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
        // The document's own name must not pass as a copy.
        EXPECT_FALSE(IsTemporaryCopyName(c.doc));
    }
    // The marker words alone, with no stem, underscore or stamp around them, don't make a copy
    // name.
    EXPECT_FALSE(IsTemporaryCopyName("AI检查临时.docx"));
}

TEST(DocumentRulesTest, SettingTexts)
{
    // Blanks around the number and a leading plus are accepted. Text that isn't a whole number
    // ("12KB", "1.5") or doesn't fit 32 bits (4294967296) gives the fallback, 48 or automatic.
    // Thread counts are also held to 1..32: 48 becomes 32 and -1 becomes 1, while 0 stays 0.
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
    // Counts are ok, total, checked, pending, empty. With 3 checked and 1 empty of 4 the check is
    // complete, so only the workbook can be left to write. With 2 checked and 1 empty of 4, one
    // chapter is unaccounted for and the document is checked again, as it is when the counts are
    // not ok or the total is 0.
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
    // Starts from a finish where all went well and lets each row change just the facts it is
    // about, so a differing outcome comes from those facts.
    auto facts = [](auto&& change) {
        TFinishFacts f;
        f.chapterCount = 3;
        f.hasResults = true;
        f.workbookSaved = true;
        change(f);
        return f;
    };
    // An abort decides the log text even when there are no results. With nothing to send the log
    // text stays empty, except for a document without chapters, and `completed` is false even
    // where the row text reads 完成.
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
        // The status is written in each case but those with nothing to send.
        EXPECT_EQ(out.writeStatus, !c.facts.nothingToSend) << c.what;
    }
}

} // namespace
} // namespace zantoro
