// Proleptic Gregorian calendar arithmetic in UTC on 64-bit day counts, so that time texts
// do not depend on the width of the platform's time_t.
#pragma once

#include <cstdint>

namespace ipdr::detail {

struct CivilTime {
    std::int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
    int hour;
    int minute;
    int second;
};

// Days from 1970-01-01 to the given date (negative before).
inline std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Floor division and its non-negative remainder.
inline std::int64_t floorDiv(std::int64_t value, std::int64_t divisor, std::int64_t* remainder) {
    std::int64_t q = value / divisor;
    std::int64_t r = value % divisor;
    if (r < 0) {
        r += divisor;
        --q;
    }
    *remainder = r;
    return q;
}

// UTC calendar fields of a count of seconds since 1970.
inline CivilTime civilFromSeconds(std::int64_t seconds) {
    std::int64_t secondOfDay = 0;
    std::int64_t days = floorDiv(seconds, 86400, &secondOfDay);
    CivilTime t{};
    t.hour = static_cast<int>(secondOfDay / 3600);
    t.minute = static_cast<int>(secondOfDay / 60 % 60);
    t.second = static_cast<int>(secondOfDay % 60);

    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    t.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    t.year = yearOfEra + era * 400 + (t.month <= 2);
    return t;
}

}  // namespace ipdr::detail
