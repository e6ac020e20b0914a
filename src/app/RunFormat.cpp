/*
 * Turns sizes, durations, progress and file facts into display text or plain numbers for the rest
 * of the program. The functions share no state and need no order of calls. The two file readers
 * report failure as -1 instead of throwing, so callers have to test for it before using the value.
 */
#include "app/RunFormat.h"

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace zantoro {

std::string FormatFileSize(std::int64_t bytes)
{
    char buf[64];
    // The unit is chosen from the exact byte count, before rounding: 1536 gives "1.50 KB", while
    // 1048575 is still below the MB step and prints "1024.00 KB".
    if (bytes < 1024)
        std::snprintf(buf, sizeof buf, "%lld 字节", static_cast<long long>(bytes));
    else if (bytes < 1048576)
        std::snprintf(buf, sizeof buf, "%.2f KB", static_cast<double>(bytes) / 1024.0);
    else if (bytes < 1073741824)
        std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
    else
        std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / 1073741824.0);
    return buf;
}

std::string FormatDuration(std::uint64_t ms)
{
    const std::uint64_t s = ms / 1000;
    const std::uint64_t days = s / 86400;
    // Each remainder removes the larger units first: 3605000 ms is 3605 s, so 1 hour, 0 minutes
    // and 5 seconds, shown as "1小时5秒".
    const std::uint64_t hours = (s % 86400) / 3600;
    const std::uint64_t minutes = (s % 3600) / 60;
    const std::uint64_t seconds = s % 60;
    std::string r;
    if (days > 0)
        r += std::to_string(days) + "天";
    if (hours > 0)
        r += std::to_string(hours) + "小时";
    if (minutes > 0)
        r += std::to_string(minutes) + "分";
    if (seconds > 0)
        r += std::to_string(seconds) + "秒";
    return r.empty() ? "0秒" : r;
}

int PercentHalfEven(long long done, long long total)
{
    if (total <= 0)
        return 0;
    // nearbyint follows the current rounding mode, half to even by default: 1 of 8 is 12.5 and
    // gives 12, 3 of 8 is 37.5 and gives 38.
    return static_cast<int>(std::nearbyint(static_cast<double>(done) / static_cast<double>(total) * 100.0));
}

std::int64_t FileDosTimestamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    std::tm tm{};
    const std::time_t t = st.st_mtime;
    if (!::localtime_r(&t, &tm))
        return -1;
    const int year = tm.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return -1;
    // Seven bits hold the year since 1980, which is why 2107 is the last one accepted.
    const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                               (static_cast<std::uint32_t>(tm.tm_mon + 1) << 5) |
                               static_cast<std::uint32_t>(tm.tm_mday);
    // Five bits are left for the seconds, so they are stored halved: 59 becomes 29.
    const std::uint32_t time = (static_cast<std::uint32_t>(tm.tm_hour) << 11) |
                               (static_cast<std::uint32_t>(tm.tm_min) << 5) | static_cast<std::uint32_t>(tm.tm_sec / 2);
    // From 2044 on the top bit is set and the result is negative, so test for failure with == -1,
    // not < 0. No real date packs to -1, since that would need month 15.
    return static_cast<std::int32_t>((date << 16) | time);
}

std::int64_t FileSizeBytes(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::uint64_t TickCount64()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string NowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string NowStampMs()
{
    // Case matters in the pattern: MM is the month, mm the minutes.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")).toStdString();
}

std::string FileNameOf(const std::string& path)
{
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

} // namespace zantoro
