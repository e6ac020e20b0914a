#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <new>

namespace zantoro {
namespace {

// Running out of memory is told in Chinese with what to do, the technical
// text after it; other errors keep their own text alone.
TEST(ErrorTexts, OutOfMemoryIsToldInChineseWithTheTechnicalTextAfter)
{
    const std::bad_alloc outOfMemory;
    const std::string advice = "内存不足。请关闭其他程序后重试。\r\n技术详情：";
    struct Case {
        std::string shown;
        std::string expected;
    } cases[] = {
        {ErrorMessage(outOfMemory), advice + outOfMemory.what()},
        {DescribeException(outOfMemory), advice + "EOutOfMemory: " + outOfMemory.what()},
        {ErrorMessage(std::runtime_error("打开失败")), "打开失败"},
        {DescribeException(std::runtime_error("打开失败")), "Exception: 打开失败"},
        {ErrorMessage(Exception("保存失败")), "保存失败"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected);
}

} // namespace
} // namespace zantoro
