// Readers of ISO 8601 time texts: fields taken by fixed position, range-checked, and
// turned into seconds, milliseconds or microseconds since 1970 (UTC).
#include <string_view>

#include "civil_calendar.h"
#include "ipdr/conversions.h"
#include "text_fields.h"

namespace {

using ipdr::detail::atoiField;
using ipdr::detail::fieldAt;

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Seconds since 1970 of the text's date and time fields, or the code (76 to 81) of the
// first field out of range.
int readSeconds(std::string_view text, std::int64_t* seconds) {
    const std::int32_t year = atoiField(fieldAt(text, 0, 4));
    const std::int32_t month = atoiField(fieldAt(text, 5, 2));
    const std::int32_t day = atoiField(fieldAt(text, 8, 2));
    const std::int32_t hour = atoiField(fieldAt(text, 11, 2));
    const std::int32_t minute = atoiField(fieldAt(text, 14, 2));
    const std::int32_t second = atoiField(fieldAt(text, 17, 2));

    if (year < 1970) return 76;
    if (month < 1 || month > 12) return 77;
    if (day < 0 || day > getDaysInMonth(month, year)) return 78;
    if (hour < 0 || hour > 24) return 79;
    if (minute < 0 || minute > 60) return 80;
    if (second < 0 || second > 60) return 81;

    // Day 0, hour 24, minute 60 and second 60 carry into the neighbouring unit.
    const std::int64_t days = ipdr::detail::daysFromCivil(year, month, 1) + day - 1;
    *seconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
    return 0;
}

// Shared frame of the four readers: argument check, field reading, result on success.
template <typename Out, typename Make>
int readTime(const char* text, Out* out, int* errorCode, Make make) {
    if (!text || !out) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    std::int64_t seconds = 0;
    if (const int code = readSeconds(text, &seconds); code != 0) {
        if (errorCode) *errorCode = code;
        return 1;
    }
    *out = make(std::string_view(text), seconds);
    return 0;
}

}  // namespace

int isLeapYear(int year) {
    return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0;
}

int getDaysInMonth(int month, int year) {
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

int convTimeToLong(const char* text, std::int64_t* milliseconds, int* errorCode) {
    return readTime(text, milliseconds, errorCode, [](std::string_view t, std::int64_t s) {
        return s * 1000 + atoiField(fieldAt(t, 20, 3));
    });
}

int convMicroTimeToLong(const char* text, std::int64_t* microseconds, int* errorCode) {
    return readTime(text, microseconds, errorCode, [](std::string_view t, std::int64_t s) {
        return s * 1000000 + atoiField(fieldAt(t, 20, 6));
    });
}

int convDateTimeToLong(const char* text, std::int64_t* milliseconds, int* errorCode) {
    return readTime(text, milliseconds, errorCode,
                    [](std::string_view, std::int64_t s) { return s * 1000; });
}

int convDateTimeToInt(const char* text, std::int32_t* seconds, int* errorCode) {
    return readTime(text, seconds, errorCode, [](std::string_view, std::int64_t s) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(s));
    });
}
