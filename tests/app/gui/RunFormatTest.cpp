/*
 * Checks the text and number helpers for sizes, durations, percentages, file names and DOS
 * timestamps against fixed expected values. Most cases sit on a boundary, such as the last byte
 * before a unit changes or an exact half. The timestamp test works on a real temporary file whose
 * modification time it sets itself.
 */
#include "app/RunFormat.h"
#include "support/support_TempDir.h"

#include <clocale>
#include <ctime>
#include <fstream>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

TEST(RunFormatTest, FileSize)
{
    // The expected texts have a point as decimal separator, which this locale category governs.
    std::setlocale(LC_NUMERIC, "C");
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // 1048575 is one byte short of a megabyte, so it stays in KB, and 1023.999 rounds to 1024.00.
    for (const Case c : {Case{0, "0 字节"}, Case{-5, "-5 字节"}, Case{1023, "1023 字节"}, Case{1024, "1.00 KB"},
                         Case{1536, "1.50 KB"}, Case{1048575, "1024.00 KB"}, Case{1048576, "1.00 MB"},
                         Case{1073741824, "1.00 GB"}, Case{5LL * 1073741824 + 536870912, "5.50 GB"}}) {
        EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
    }
}

TEST(RunFormatTest, Duration)
{
    struct Case {
        std::uint64_t ms;
        const char* text;
    };
    // Parts that are zero are left out and milliseconds are cut off: 3660999 is 1 h, 1 min and 999
    // ms, so no seconds appear.
    for (const Case c :
         {Case{0, "0秒"}, Case{999, "0秒"}, Case{1000, "1秒"}, Case{61000, "1分1秒"}, Case{3600000, "1小时"},
          Case{90061000, "1天1小时1分1秒"}, Case{86400000, "1天"}, Case{3660999, "1小时1分"}}) {
        EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
    }
}

TEST(RunFormatTest, PercentRoundsHalfToEven)
{
    // 25 of 40 is 62.5 and goes down to 62; 15 of 40 is 37.5 and goes up to 38. A total of 0 gives
    // 0.
    EXPECT_EQ(PercentHalfEven(25, 40), 62);
    EXPECT_EQ(PercentHalfEven(15, 40), 38);
    EXPECT_EQ(PercentHalfEven(1, 8), 12);
    EXPECT_EQ(PercentHalfEven(2, 3), 67);
    EXPECT_EQ(PercentHalfEven(3, 0), 0);
}

TEST(RunFormatTest, DosTimestampPacksLocalTimeAndTracksChanges)
{
    test::TempDir dir;
    const std::string path = dir.file("a.docx");
    std::ofstream(path) << "x";
    std::tm tm{};
    tm.tm_year = 2025 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_sec = 7;
    // Lets mktime find out whether daylight saving time applies.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    const timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    // Years count from 1980 and seconds in steps of two, so 7 s is stored as 3.
    const std::uint32_t date = ((2025 - 1980) << 9) | (1 << 5) | 2;
    const std::uint32_t time = (3 << 11) | (4 << 5) | (7 / 2);
    EXPECT_EQ(FileDosTimestamp(path), static_cast<std::int32_t>((date << 16) | time));

    // A full minute, because a change under two seconds could pack to the same value.
    const timeval later[2] = {{t + 60, 0}, {t + 60, 0}};
    ASSERT_EQ(::utimes(path.c_str(), later), 0);
    EXPECT_NE(FileDosTimestamp(path), static_cast<std::int32_t>((date << 16) | time));

    const timeval old[2] = {{0, 0}, {0, 0}}; // 1970: outside the DOS range
    ASSERT_EQ(::utimes(path.c_str(), old), 0);
    EXPECT_EQ(FileDosTimestamp(path), -1);
    EXPECT_EQ(FileDosTimestamp(dir.file("missing.docx")), -1);
    EXPECT_EQ(FileDosTimestamp(dir.path().string()), -1);
}

TEST(RunFormatTest, FileNameKeepsTheExtension)
{
    EXPECT_EQ(FileNameOf("/x/y/报告.docx"), "报告.docx");
    EXPECT_EQ(FileNameOf("plain"), "plain");
}

} // namespace
} // namespace zantoro
