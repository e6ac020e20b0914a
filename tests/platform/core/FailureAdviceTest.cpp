/*
 * Checks the two steps that turn a system error into advice for the user: an errno value is mapped
 * to a failure kind, and the kind is turned into Chinese text around the original technical
 * message. Both tests walk a table, and each failed check prints the error number or text of its
 * case.
 */
#include "platform/core/FailureAdvice.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zantoro {
namespace {

TEST(FailureAdviceTest, SystemErrorsMapToWhatTheUserCanDo)
{
    struct Case {
        int errorNumber;
        FailureKind kind;
    } cases[] = {
        {ENOSPC, FailureKind::DiskFull},
        {EDQUOT, FailureKind::DiskFull},
        {EACCES, FailureKind::NotWritable},
        {EPERM, FailureKind::NotWritable},
        {EROFS, FailureKind::NotWritable},
        {ENOMEM, FailureKind::OutOfMemory},
        {EIO, FailureKind::DiskError},
        {EBUSY, FailureKind::FileInUse},
        {ENOENT, FailureKind::None},
        {ENAMETOOLONG, FailureKind::None},
        {0, FailureKind::None},
    };
    // An errno without specific advice, such as ENOENT or 0, has to give None, which later leaves
    // the technical text unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(FailureKindOfErrno(c.errorNumber), c.kind) << c.errorNumber;
}

// Each kind says what happened and what to do ("请..."), names the place when
// given, and keeps the technical text after it; None keeps the technical
// text alone.
TEST(FailureAdviceTest, EveryKindSaysWhatToDoAndKeepsTheTechnicalText)
{
    struct Case {
        FailureKind kind;
        const char* what; // what happened, in the text
        const char* todo; // what to do, in the text
    } cases[] = {
        {FailureKind::FileInUse, "正被另一个程序占用", "请关闭占用它的程序后重试"},
        {FailureKind::DiskFull, "磁盘空间已满", "请清理磁盘空间后重新运行"},
        {FailureKind::NotWritable, "无法写入", "请为它加上写入权限"},
        {FailureKind::OutOfMemory, "内存不足", "请关闭其他程序后重试"},
        {FailureKind::DiskError, "磁盘出错", "请检查磁盘或存储设备"},
    };
    const std::string where = "文件“/数据/结果.xlsx”";
    for (const Case& c : cases) {
        // The empty place checks that the advice also reads without a location.
        for (const std::string& place : {where, std::string()}) {
            const std::string text = WithFailureAdvice(c.kind, place, "disk I/O error");
            EXPECT_NE(text.find(c.what), std::string::npos) << text;
            EXPECT_NE(text.find(c.todo), std::string::npos) << text;
            // Running out of memory is not tied to a file, so its text need not name the place.
            if (!place.empty() && c.kind != FailureKind::OutOfMemory) {
                EXPECT_NE(text.find(place), std::string::npos) << text;
            }
            // Comparing the tail proves that the technical text comes last, not merely that it
            // occurs somewhere.
            EXPECT_EQ(text.substr(text.size() - std::string("\r\n技术详情：disk I/O error").size()),
                      "\r\n技术详情：disk I/O error")
                << text;
        }
    }
    EXPECT_EQ(WithFailureAdvice(FailureKind::None, where, "UNIQUE constraint failed"), "UNIQUE constraint failed");
    EXPECT_EQ(FailureAdvice(FailureKind::None, where), "");
}

} // namespace
} // namespace zantoro
