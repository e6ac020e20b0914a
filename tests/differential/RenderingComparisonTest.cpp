// The comparison itself: it must find what is lost or sent twice, and its
// rules for the known differences must explain no more than they name.
#include "differential/RenderingComparison.h"

#include <gtest/gtest.h>

#include <optional>

namespace zantoro::test {
namespace {

const std::vector<PackedChapter> kSent = {
    {"第一章", "总则",
     "第一行第二行\n脚注在此之后。\n页码：1。\n自动断行\n编号项\n\n| 名称 | 说明 | \n| --- | --- | \n"
     "| 合并 | 合并 | \n| 甲 | 乙 | \n\n"},
};

TEST(RenderingComparison, KnownDifferencesAreExplainedAndOthersAreMissing)
{
    struct Case {
        std::string line;
        bool missing;
        std::optional<Difference> rule;
    } cases[] = {
        {"第一章 总则", false, {}},
        {"第一行", false, {}}, // a manual break: the rendering splits what is sent as one line
        {"  第二行 ", false, {}},
        {"名称", false, {}},
        {"脚注在此1之后。", false, Difference::FootnoteCitation},
        {"页码：0。", false, Difference::RecomputedField},
        {"自\u00AD动断行", false, Difference::OptionalHyphen},
        {"    \u2022 编号项", false, Difference::ListLabel},
        {"1. 编号项", false, Difference::ListLabel},
        {"丢失的段落。", true, {}},
        {"第三行", true, {}},
        {"总则 编号项", true, {}}, // a first word is no list label
        {"页码：。", true, {}},
        {"脚注在此之后之前。", true, {}},
    };
    for (const auto& c : cases) {
        const auto result = CompareWithRendering({"", c.line}, kSent);
        EXPECT_EQ(result.missing.size(), c.missing ? 1u : 0u) << c.line;
        std::set<Difference> expected = {Difference::MergedCellRepeated};
        if (c.rule)
            expected.insert(*c.rule);
        EXPECT_EQ(result.explained, expected) << c.line;
    }
}

TEST(RenderingComparison, TextsSentMoreOftenThanRenderedAreRepeated)
{
    const std::vector<std::string> rendered = {"总则", "名称", "说明", "合并", "甲", "乙", "甲乙丙"};
    EXPECT_TRUE(CompareWithRendering(rendered, kSent).repeated.empty()) << "a merged cell's repeat is explained";

    auto twice = kSent;
    twice.push_back({"", "第二章", "| 名称 | 说明 | \n| --- | --- | \n| 甲 | 乙 | \n"});
    const auto result = CompareWithRendering(rendered, twice);
    EXPECT_EQ(result.repeated, (std::vector<std::string>{"名称 (2×)", "说明 (2×)"}))
        << "甲 and 乙 stand twice in the rendering";
}

} // namespace
} // namespace zantoro::test
