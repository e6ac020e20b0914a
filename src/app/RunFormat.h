#pragma once

#include <cstdint>
#include <string>

namespace zantoro {

// "%d 字节" below 1024, else "%.2f KB", "%.2f MB" or "%.2f GB"; the decimal
// separator follows the user's locale.
std::string FormatFileSize(std::int64_t bytes);

// Days, hours, minutes and seconds that are not zero, as "1天1小时1分1秒";
// milliseconds are dropped; "0秒" when nothing is left.
std::string FormatDuration(std::uint64_t ms);

// done / total * 100 rounded half to even; 0 when total <= 0.
int PercentHalfEven(long long done, long long total);

// The file's last-write time in local time, packed as a 32-bit DOS date-time
// (date in the high 16 bits); -1 when the file is missing, is a folder, or
// its time lies outside 1980 ... 2107. The value is the signed 32-bit word.
std::int64_t FileDosTimestamp(const std::string& path);

// Size in bytes, -1 when it cannot be read.
std::int64_t FileSizeBytes(const std::string& path);

// Milliseconds of a monotonic clock.
std::uint64_t TickCount64();

// Local time as "yyyy-mm-dd hh:nn:ss".
std::string NowText();
// Local time as "yyyymmddhhnnsszzz".
std::string NowStampMs();

// The file name of a path, with its extension.
std::string FileNameOf(const std::string& path);

} // namespace zantoro
