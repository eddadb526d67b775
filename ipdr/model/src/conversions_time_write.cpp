// The document clock and the writers of ISO 8601 time texts (UTC).
#include <chrono>
#include <cstdio>
#include <ctime>

#include "civil_calendar.h"
#include "ipdr/conversions.h"

namespace {

using ipdr::detail::civilFromSeconds;
using ipdr::detail::CivilTime;
using ipdr::detail::floorDiv;

// "YYYY-MM-DDThh:mm:ss", then `fraction` with `digits` digits and "Z" (no fraction when
// `digits` is 0). The year is printed without leading zeros.
std::string formatTime(std::int64_t seconds, std::int64_t fraction, int digits) {
    const CivilTime t = civilFromSeconds(seconds);
    char text[64];
    // `n` is the length written so far, so each later part starts on the zero byte of the one
    // before.
    int n =
        std::snprintf(text, sizeof text, "%lld-%02d-%02dT%02d:%02d:%02d",
                      static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    if (digits > 0) {
        // The width pads with zeros on the left: a fraction of 7 with 3 digits is written ".007",
        // not ".7".
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%0*lld", digits,
                           static_cast<long long>(fraction));
    }
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "Z");
    return text;
}

// Splits `value` into whole seconds and the fraction in units of 1/`perSecond`; the
// fraction is the last digits of the value (non-negative also before 1970).
std::string formatFractional(std::int64_t value, std::int64_t perSecond, int digits) {
    std::int64_t fraction = 0;
    // Division rounds down, so -1 millisecond is second -1 with fraction 999 and prints as
    // 1969-12-31T23:59:59.999Z.
    const std::int64_t seconds = floorDiv(value, perSecond, &fraction);
    return formatTime(seconds, fraction, digits);
}

}  // namespace

bool timeTextReadsBack(std::int64_t value, std::int64_t perSecond) {
    // 9999-12-31T23:59:59Z.
    constexpr std::int64_t kLastSecond = 253402300799;
    // The readers refuse years before 1970 and take the year from four characters, which sets both
    // bounds. The divisor is tested before the division uses it.
    return value >= 0 && perSecond > 0 && value / perSecond <= kLastSecond;
}

int getTime(std::uint64_t* now, int* errorCode) {
    if (!now) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // The clock's own tick may be finer than a millisecond; the cast drops the rest before the
    // document offset is added.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    *now = static_cast<std::uint64_t>(ms + kDocumentClockOffsetMs);
    return 0;
}

int convLongToTime(std::int64_t milliseconds, std::string* text, int* errorCode) {
    if (!text) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    *text = formatFractional(milliseconds, 1000, 3);
    return 0;
}

int convLongMicroToTime(std::int64_t microseconds, std::string* text, int* errorCode) {
    if (!text) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    *text = formatFractional(microseconds, 1000000, 6);
    return 0;
}

int convIntToDateTime(std::int32_t seconds, std::string* text, int* errorCode) {
    if (!text) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    *text = formatTime(seconds, 0, 0);
    return 0;
}

// The milliseconds are dropped, so 1999 prints as second 1. A 32-bit count reaches about 24.8 days
// from 1970.
int convIntMilliToDateTime(std::int32_t milliseconds, std::string* text, int* errorCode) {
    if (!text) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    *text = formatTime(milliseconds / 1000, 0, 0);
    return 0;
}

// Joins the current clock second, moved by `hourOffset` hours, with the thousandths of
// `milliseconds`; the argument's whole seconds are not used. An argument of 1234 adds ".234". The
// text ends in "Z" whatever the offset is.
int convLongToTimeNow(std::int64_t milliseconds, std::string* text, std::int32_t hourOffset,
                      int* errorCode) {
    if (!text) {
        if (errorCode) *errorCode = 20;
        return 1;
    }
    std::int64_t fraction = 0;
    floorDiv(milliseconds, 1000, &fraction);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    *text = formatTime(now + std::int64_t{hourOffset} * 3600, fraction, 3);
    return 0;
}
