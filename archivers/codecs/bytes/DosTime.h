#pragma once
// MS-DOS date and time, the stamp of LZH, ZIP, CAB and GZA/BZA members:
// the date in the high half (years from 1980 in 7 bits, month, day), the
// time in the low half (hour, minute, seconds halved), in local time.
//
// One rule for every reader: a field out of its range is taken at the
// nearest valid value (month 0 is January, day 0 the first, 31 February the
// last day of February, hour 24 is 23), so a damaged or zero stamp shows a
// date in the year it names and never runs into the next month. Writing, a
// time before 1980 is 1980-01-01 00:00:00 and one after 2107 the last
// second that can be written.

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace zb::dos {

inline int64_t ToUnix(uint32_t dateTime)
{
    const int year = static_cast<int>((dateTime >> 25) & 0x7F) + 1980;
    const int month = std::clamp(static_cast<int>((dateTime >> 21) & 0x0F), 1, 12);
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int lastDay = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = std::clamp(static_cast<int>((dateTime >> 16) & 0x1F), 1, lastDay);
    t.tm_hour = std::min(static_cast<int>((dateTime >> 11) & 0x1F), 23);
    t.tm_min = std::min(static_cast<int>((dateTime >> 5) & 0x3F), 59);
    t.tm_sec = std::min(static_cast<int>(dateTime & 0x1F) * 2, 58);
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

inline uint32_t FromUnix(int64_t unixTime)
{
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm t{};
#ifdef _WIN32
    const bool local = localtime_s(&t, &time) == 0;
#else
    const bool local = localtime_r(&time, &t) != nullptr;
#endif
    if (!local || t.tm_year < 80)
        return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
    if (t.tm_year > 80 + 127)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return static_cast<uint32_t>(t.tm_year - 80) << 25 | static_cast<uint32_t>(t.tm_mon + 1) << 21
        | static_cast<uint32_t>(t.tm_mday) << 16 | static_cast<uint32_t>(t.tm_hour) << 11
        | static_cast<uint32_t>(t.tm_min) << 5 | static_cast<uint32_t>(std::min(t.tm_sec, 59) / 2);
}

}  // namespace zb::dos
