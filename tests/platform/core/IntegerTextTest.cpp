/*
 * Runs a table of texts through ParseInteger and compares each result with the expected 64-bit
 * value, or with nullopt where the text is refused.
 */
#include "platform/core/IntegerText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zantoro {
namespace {

TEST(IntegerTextTest, WholeDecimalTextsOnly)
{
    // One sign and leading zeros are accepted, so "007" is 7. One past either limit's digits, as
    // in 9223372036854775808, gives nullopt and not a clamped value. A bad character refuses the
    // whole text, so "12abc" is not 12.
    const struct {
        std::string text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"48", 48},
        {"+7", 7},
        {"-1", -1},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"1e300", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"１２", std::nullopt}, // full-width digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.value) << "\"" << c.text << "\"";
}

} // namespace
} // namespace zantoro
