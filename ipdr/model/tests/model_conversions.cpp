// Conversions: time texts, address and UUID texts, type names, case copies and name
// pieces, as one table of edge cases; plus the clock-dependent operations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "ipdr/conversions.h"
#include "onu/testing/temp_root.h"

namespace {

// "0 <text>" on success, "<result> <code>" otherwise.
std::string outcome(int result, const std::string& text, int code) {
    // The result number comes first, so a refusal reported as 2 reads differently from one
    // reported as 1. A code set alongside a success is not shown, so the table cannot notice one.
    return result == 0 ? "0 " + text : std::to_string(result) + " " + std::to_string(code);
}

using MsWriter = int (*)(std::int64_t, std::string*, int*);
using IntWriter = int (*)(std::int32_t, std::string*, int*);

// Serves the writers that take 64-bit milliseconds or microseconds, the unit being the writer's
// own: 1000000 through convLongMicroToTime is one second. Milliseconds before 1970 must borrow
// from the second, so -1 becomes 23:59:59.999 of the previous day and not a negative fraction.
std::string write64(MsWriter writer, std::int64_t value) {
    std::string text;
    int code = 0;
    const int result = writer(value, &text, &code);
    return outcome(result, text, code);
}

// The 32-bit twin of write64, for writers whose text has no fraction. convIntMilliToDateTime drops
// the rest of the second instead of rounding it: 1999 gives second 1.
std::string write32(IntWriter writer, std::int32_t value) {
    std::string text;
    int code = 0;
    const int result = writer(value, &text, &code);
    return outcome(result, text, code);
}

// Runs a time reader; a failed read must leave the out-value alone.
template <typename Out>
std::string read(int (*reader)(const char*, Out*, int*), const char* text) {
    // 77 is a marker that no successful row expects, so a failed read that changes it is noticed.
    // Out is deduced from the reader's pointer type, which lets one helper serve both the 64-bit
    // and the 32-bit readers. The narrow one wraps: 2106-02-07T06:28:17Z is 2^32 + 1 seconds and
    // reads as 1.
    Out value = 77;
    int code = 0;
    // The rows pin down lenient reading. Digits after the point are a whole number and not a
    // decimal fraction, so .5 is 5 ms and .050 is 50 ms. A zone suffix is ignored. Hour 24 and
    // second 60 are accepted and carry over, so 24:00:00 on 1 January is midnight of 2 January. A
    // missing day counts as day 0, so 2010-01 lands on 31 December 2009.
    const int result = reader(text, &value, &code);
    if (result == 0) return "0 " + std::to_string(value);
    // The marker note is added only on this failure path, so a row such as "1 76" also proves that
    // the caller's value survived.
    return outcome(result, "", code) + (value == 77 ? "" : " (out-value written)");
}

// IPv4 text to value and back to text.
std::string ipv4RoundTrip(const char* text) {
    std::uint32_t value = 0;
    // The error pointer is null here and in the call below, so these rows also require both
    // conversions to work without a place for the code.
    if (convIPv4AddrToInt(text, &value, nullptr) != 0) return "refused";
    std::string back;
    convIntToIPv4Addr(value, &back, nullptr);
    return std::to_string(value) + " " + back;
}

// A validator yields no text, so a fixed "ok" stands in for it. The rows fix which check wins when
// a text breaks several: 1.2.3.4.x reports the letter (69), while 1.2.3 passes the block checks
// and fails on their number (74). The result number matters too, because validateDocID refuses
// with 2 where the address validators use 1.
std::string validate(int (*validator)(const char*, int*), const char* text) {
    int code = 0;
    const int result = validator(text, &code);
    return outcome(result, "ok", code);
}

// Goes from text to 16 bytes and back, so upper case digits return in lower case and the hyphens
// are put back by the writer. Both the length and the hyphen places are checked: a hyphen at a
// wrong place gives code 68 even when the text is 36 characters long.
std::string uuidRoundTrip(const char* text) {
    unsigned char bytes[16] = {};
    int code = 0;
    // Stops before the second conversion, so a refused text is never formatted from the zeroed
    // bytes. This result lives only inside the if, which is why the name can be declared again
    // below.
    if (const int result = convUUIDToByteArray(text, bytes, &code); result != 0) {
        return outcome(result, "", code);
    }
    std::string back;
    const int result = convByteArrayToUUID(bytes, &back, &code);
    return outcome(result, back, code);
}

std::string ipv6Bytes(const char* text) {
    // Sixteen bytes hold the address and the seventeenth is for the zero byte that the conversion
    // puts after them. A smaller buffer would be overrun.
    unsigned char bytes[17];
    // The fill is nonzero so that a zero in bytes[16] can only come from the conversion. Without
    // it, a zero left on the stack could hide a missing terminator.
    std::memset(bytes, 0xEE, sizeof bytes);
    if (convIPv6AddrToByteArray(text, bytes, nullptr) != 0) return "refused";
    // The bytes are shown as eight groups of four digits, which makes the padding visible: db8
    // becomes 0db8. An overlong text is not refused here; it still yields eight groups, and its
    // last groups, c to f, leave no trace.
    std::string hex;
    convByteArrayToIPv6Addr(bytes, &hex);
    return hex + (bytes[16] == 0 ? "" : " (no zero byte)");
}

// The function type is a template parameter, so the case functions can be passed without spelling
// out their signature. They have no error pointer and return the code itself: a missing text gives
// 20, where the time functions give 1 and set 20.
template <typename Fn>
std::string copyText(Fn fn, const char* text) {
    // The marker tells "nothing written" apart from "written as empty". The rows also use
    // characters that border the letters, such as { and @, and a byte above 127, all of which must
    // pass through unchanged.
    std::string out = "untouched";
    const int result = fn(text, &out);
    return std::to_string(result) + " " + out;
}

// No result is checked, because a name without a usable prefix falls back to "ipdr". That covers
// an empty name, a name without a colon and one made of colons only. Leading colons are skipped,
// so ":abc" gives "abc".
std::string prefixOf(const char* name) {
    std::string prefix;
    getNameSpacePrefix(&prefix, name);
    return prefix;
}

// Cuts at the first colon, so "a:b:c" gives "b:c", and a text without one is copied whole.
// getNameWithoutPrefix differs: it keeps what follows the last colon, "c".
std::string afterColon(const char* text) {
    std::string out;
    getStringAfterChar(text, &out, ':');
    return out;
}

// The start counts from zero and the count is cut at the end of the text: 4 and 10 on "abcdef"
// give "ef". A start beyond the end succeeds and empties the output, whereas a negative start is
// refused and leaves the marker in place.
std::string subString(const char* text, int start, int count) {
    std::string out = "untouched";
    const int result = getSubString(text, &out, start, count);
    return std::to_string(result) + " " + out;
}

// Three results are told apart: 0 for a hit, 1 for a missing prefix and 2 for a prefix that is not
// in the list. An empty list is a null pointer and counts as not found. The marker shows that
// neither failure touches the output.
std::string uriOf(const ListNameSpaceInfo* list, const char* prefix) {
    std::string uri = "untouched";
    const int result = getNameSpaceURI(list, prefix, &uri);
    return std::to_string(result) + " " + uri;
}

// The marker matters even on success: 0x2E returns 0 and writes no name, so a caller cannot take
// result 0 as proof that the name was set.
std::string typeName(unsigned code) {
    std::string name = "untouched";
    const int result = convTypeCodeToAttributeType(code, &name);
    return std::to_string(result) + " " + name;
}

std::string split(const char* key) {
    // The dashes show which pieces were not written: "svc$" fills only the first. Runs of $ act as
    // a single separator and anything after the third piece is dropped, so
    // "$$svc$$urn:x$name$extra" still gives svc, urn:x and name.
    std::string a = "-", b = "-", c = "-";
    splitSchemaKey(&a, &b, &c, key);
    return a + "|" + b + "|" + c;
}

TEST(Conversions, EdgeCases) {
    onu::testing::TempDir dir;
    const std::string emptyFile = (dir / "empty").string();
    // Opening the stream creates the file and closing it at once leaves it at zero bytes. The
    // other path is never created, so the two rows separate size 0 from the failure value -1.
    std::ofstream(emptyFile).close();
    const std::string missingFile = (dir / "missing").string();

    // Built from the tail to the head, since each node points at one that must already exist. Two
    // nodes share the prefix "x" with different URIs, so the lookup shows that the one nearer the
    // head wins.
    ListNameSpaceInfo second{"urn:second", "x", nullptr};
    ListNameSpaceInfo first{"urn:first", "x", &second};
    ListNameSpaceInfo ipdr{"urn:ipdr", "ipdr", &first};

    // Each row holds a call that runs only in the loop at the end. std::function lets rows that
    // capture nothing share a column with those that capture the list or the file paths by
    // reference; those locals outlive the loop.
    const struct {
        const char* what;
        std::function<std::string()> run;
        std::string expected;
    } kCases[] = {
        // Time texts from values.
        {"ms 0", [] { return write64(convLongToTime, 0); }, "0 1970-01-01T00:00:00.000Z"},
        {"ms 5", [] { return write64(convLongToTime, 5); }, "0 1970-01-01T00:00:00.005Z"},
        {"ms day-1", [] { return write64(convLongToTime, 86399999); },
         "0 1970-01-01T23:59:59.999Z"},
        {"ms leap day", [] { return write64(convLongToTime, 951782400000); },
         "0 2000-02-29T00:00:00.000Z"},
        {"ms after 2038", [] { return write64(convLongToTime, 2208988800000); },
         "0 2040-01-01T00:00:00.000Z"},
        {"ms before 1970", [] { return write64(convLongToTime, -1); },
         "0 1969-12-31T23:59:59.999Z"},
        {"ms no buffer",
         [] {
             // Called directly because write64 always supplies a string. Code 20 is the same one
             // the readers give for a missing text.
             int code = 0;
             const int result = convLongToTime(0, nullptr, &code);
             return outcome(result, "", code);
         },
         "1 20"},
        {"us 1", [] { return write64(convLongMicroToTime, 1); }, "0 1970-01-01T00:00:00.000001Z"},
        {"us 1000000", [] { return write64(convLongMicroToTime, 1000000); },
         "0 1970-01-01T00:00:01.000000Z"},
        {"s leap day", [] { return write32(convIntToDateTime, 951782400); },
         "0 2000-02-29T00:00:00Z"},
        {"ms to whole s", [] { return write32(convIntMilliToDateTime, 1999); },
         "0 1970-01-01T00:00:01Z"},

        // Time texts to values.
        {"read epoch", [] { return read(convTimeToLong, "1970-01-01T00:00:00.000Z"); }, "0 0"},
        {"read leap day", [] { return read(convTimeToLong, "2000-02-29T00:00:00.000Z"); },
         "0 951782400000"},
        {"read 2001-02-29", [] { return read(convTimeToLong, "2001-02-29T00:00:00.000Z"); },
         "1 78"},
        {"read 2100-02-29", [] { return read(convTimeToLong, "2100-02-29T00:00:00.000Z"); },
         "1 78"},
        {"read 1969", [] { return read(convTimeToLong, "1969-12-31T23:59:59.999Z"); }, "1 76"},
        {"read month 00", [] { return read(convTimeToLong, "2000-00-01T00:00:00.000Z"); }, "1 77"},
        {"read month 13", [] { return read(convTimeToLong, "2000-13-01T00:00:00.000Z"); }, "1 77"},
        {"read hour 25", [] { return read(convTimeToLong, "2000-01-01T25:00:00.000Z"); }, "1 79"},
        {"read hour 24", [] { return read(convTimeToLong, "2000-01-01T24:00:00.000Z"); },
         "0 946771200000"},
        {"read minute 61", [] { return read(convTimeToLong, "2000-01-01T00:61:00.000Z"); }, "1 80"},
        {"read second 61", [] { return read(convTimeToLong, "2000-01-01T00:00:61.000Z"); }, "1 81"},
        {"read second 60", [] { return read(convTimeToLong, "2000-01-01T00:00:60.000Z"); },
         "0 946684860000"},
        {"read no fraction", [] { return read(convTimeToLong, "2000-01-01T00:00:00Z"); },
         "0 946684800000"},
        {"read fraction 5", [] { return read(convTimeToLong, "2000-01-01T00:00:00.5Z"); },
         "0 946684800005"},
        {"read fraction 050", [] { return read(convTimeToLong, "2000-01-01T00:00:00.050Z"); },
         "0 946684800050"},
        {"read zone suffix", [] { return read(convTimeToLong, "2000-01-01T00:00:00.123+08:00"); },
         "0 946684800123"},
        {"read month only", [] { return read(convTimeToLong, "2010-01"); }, "0 1262217600000"},
        {"read missing text", [] { return read(convTimeToLong, nullptr); }, "1 20"},
        {"read empty text", [] { return read(convTimeToLong, ""); }, "1 76"},
        {"read garbage", [] { return read(convTimeToLong, "abcd-ef-ghTij:kl:mn.opqZ"); }, "1 76"},
        {"read us", [] { return read(convMicroTimeToLong, "1970-01-01T00:00:01.000001Z"); },
         "0 1000001"},
        {"read dateTime long", [] { return read(convDateTimeToLong, "2000-01-01T00:00:00.999Z"); },
         "0 946684800000"},
        {"read dateTime int", [] { return read(convDateTimeToInt, "2000-02-29T00:00:00Z"); },
         "0 951782400"},
        {"read dateTime int wraps", [] { return read(convDateTimeToInt, "2106-02-07T06:28:17Z"); },
         "0 1"},
        {"leap years",
         [] {
             // Packs four answers into one number, one decimal digit each, which works as long as
             // the function returns exactly 0 or 1. 2000 and 2004 are leap years, 2100 and 2001
             // are not, hence 1010.
             return std::to_string(isLeapYear(2000) * 1000 + isLeapYear(2100) * 100 +
                                   isLeapYear(2004) * 10 + isLeapYear(2001));
         },
         "1010"},
        {"days in month",
         [] {
             // Shows both sides of the century rule, 2000 with 29 days and 1900 with 28, and that
             // a month outside the calendar gives 0 instead of an error.
             return std::to_string(getDaysInMonth(2, 2000)) + " " +
                    std::to_string(getDaysInMonth(2, 1900)) + " " +
                    std::to_string(getDaysInMonth(13, 2000));
         },
         "29 28 0"},

        // IPv4 texts.
        {"v4 round trip", [] { return ipv4RoundTrip("192.168.1.1"); }, "3232235777 192.168.1.1"},
        {"v4 two blocks", [] { return ipv4RoundTrip("10.1"); }, "167837696 10.1.0.0"},
        {"v4 five blocks", [] { return ipv4RoundTrip("1.2.3.4.5"); }, "16909060 1.2.3.4"},
        {"v4 carry", [] { return ipv4RoundTrip("1.300.0.0"); }, "36438016 2.44.0.0"},
        {"v4 huge block", [] { return ipv4RoundTrip("99999999999999999999"); },
         "4278190080 255.0.0.0"},
        {"v4 missing", [] { return ipv4RoundTrip(nullptr); }, "refused"},
        {"v4 all bits",
         [] {
             // The string starts with text on purpose: the writer appends and does not replace, so
             // "> " must survive both calls. Callers that reuse a string have to clear it first.
             std::string t = "> ";
             convIntToIPv4Addr(0, &t, nullptr);
             t += " ";
             convIntToIPv4Addr(0xFFFFFFFFu, &t, nullptr);
             return t;
         },
         "> 0.0.0.0 255.255.255.255"},
        {"v4 1.2.3", [] { return validate(validateIPv4Addr, "1.2.3"); }, "1 74"},
        {"v4 1..2.3", [] { return validate(validateIPv4Addr, "1..2.3"); }, "1 72"},
        {"v4 long block", [] { return validate(validateIPv4Addr, "1.2.3.4567"); }, "1 72"},
        {"v4 256", [] { return validate(validateIPv4Addr, "256.1.1.1"); }, "1 73"},
        {"v4 letter", [] { return validate(validateIPv4Addr, "1.2.3.4.x"); }, "1 69"},
        {"v4 no dot", [] { return validate(validateIPv4Addr, "1234"); }, "1 70"},
        {"v4 empty", [] { return validate(validateIPv4Addr, ""); }, "1 70"},
        {"v4 trailing dot", [] { return validate(validateIPv4Addr, "1.2.3."); }, "1 72"},
        {"v4 extra block", [] { return validate(validateIPv4Addr, "1.2.3.4.5"); }, "0 ok"},
        {"v4 null", [] { return validate(validateIPv4Addr, nullptr); }, "1 20"},

        // IPv6 texts.
        {"v6 full", [] { return validate(validateIPv6Addr, "2001:db8:0:0:0:0:ABCD:1"); }, "0 ok"},
        {"v6 abbreviated", [] { return validate(validateIPv6Addr, "2001:db8::1"); }, "1 72"},
        {"v6 seven groups", [] { return validate(validateIPv6Addr, "1:2:3:4:5:6:7"); }, "1 74"},
        {"v6 five digits", [] { return validate(validateIPv6Addr, "12345:0:0:0:0:0:0:0"); },
         "1 72"},
        {"v6 letter g", [] { return validate(validateIPv6Addr, "g:0:0:0:0:0:0:0"); }, "1 69"},
        {"v6 no colon", [] { return validate(validateIPv6Addr, "abcd"); }, "1 70"},
        {"v6 bytes", [] { return ipv6Bytes("2001:db8:0:0:0:0:ABCD:1"); },
         "2001:0db8:0000:0000:0000:0000:abcd:0001"},
        {"v6 bytes overlong", [] { return ipv6Bytes("12345:6:7:8:9:a:b:c:d:e:f"); },
         "1234:5000:6000:7000:8000:9000:a000:b000"},
        {"hex string",
         [] {
             // The input has 38 digits, but only the first 32 fit the sixteen data bytes, so the
             // trailing 0d0e0f is ignored.
             unsigned char bytes[17];
             convHexStringToByteArray("00ff10Ab0102030405060708090a0b0c0d0e0f", bytes);
             std::string hex;
             convByteArrayToHexString(bytes, &hex);
             return hex + (bytes[16] == 0 ? "" : " (no zero byte)");
         },
         "00ff10ab0102030405060708090a0b0c"},

        // UUID texts.
        {"uuid upper to lower",
         [] { return uuidRoundTrip("0123ABCD-4567-89EF-ABCD-0123456789AB"); },
         "0 0123abcd-4567-89ef-abcd-0123456789ab"},
        {"uuid hyphen at 9", [] { return uuidRoundTrip("01234567a-567-89ef-abcd-0123456789ab"); },
         "1 68"},
        {"uuid fifth hyphen", [] { return uuidRoundTrip("01234567-4567-89ef-abcd-01234-6789ab"); },
         "1 68"},
        {"uuid 35 chars", [] { return uuidRoundTrip("01234567-4567-89ef-abcd-0123456789a"); },
         "1 68"},
        {"uuid not hex", [] { return uuidRoundTrip("01234567-4567-89ef-abcd-0123456789ag"); },
         "1 68"},
        {"docId good",
         [] { return validate(validateDocID, "01234567-4567-89ef-ABCD-0123456789ab"); }, "0 ok"},
        {"docId 35 chars",
         [] { return validate(validateDocID, "01234567-4567-89ef-abcd-0123456789a"); }, "2 68"},
        {"docId missing", [] { return validate(validateDocID, nullptr); }, "2 20"},

        // Type names.
        {"type lower case",
         [] { return std::to_string(convAttributeTypeToTypeCode("unsigned_short")); }, "45"},
        {"type unknown", [] { return std::to_string(convAttributeTypeToTypeCode("IPV4ADDR")); },
         "23"},
        {"type missing", [] { return std::to_string(convAttributeTypeToTypeCode(nullptr)); }, "23"},
        {"code 0x21", [] { return typeName(0x21); }, "0 INTEGER"},
        {"code 0x2E", [] { return typeName(0x2E); }, "0 untouched"},

        // Case copies and name pieces.
        {"upper", [] { return copyText(convToUpperCase, "{a_z}09\xE9"); }, "0 {A_Z}09\xE9"},
        {"lower", [] { return copyText(convToLowerCase, "[A_Z]@"); }, "0 [a_z]@"},
        {"upper missing", [] { return copyText(convToUpperCase, nullptr); }, "20 untouched"},
        {"after colon", [] { return afterColon("ipdr:IPDRType"); }, "IPDRType"},
        {"after first colon", [] { return afterColon("a:b:c"); }, "b:c"},
        {"no colon", [] { return afterColon("abc"); }, "abc"},
        {"after colon empty", [] { return afterColon(""); }, ""},
        {"prefix ipdr", [] { return prefixOf("ipdr:IPDRType"); }, "ipdr"},
        {"prefix a:b:c", [] { return prefixOf("a:b:c"); }, "a"},
        {"prefix :abc", [] { return prefixOf(":abc"); }, "abc"},
        {"prefix none", [] { return prefixOf("IPDRType"); }, "ipdr"},
        {"prefix empty", [] { return prefixOf(""); }, "ipdr"},
        {"prefix colons", [] { return prefixOf(":::"); }, "ipdr"},
        {"local name",
         [] {
             std::string local;
             getNameWithoutPrefix(&local, "a:b:c");
             return local;
         },
         "c"},
        {"uri first of two", [&] { return uriOf(&ipdr, "x"); }, "0 urn:first"},
        {"uri unknown prefix", [&] { return uriOf(&ipdr, "y"); }, "2 untouched"},
        {"uri empty list", [] { return uriOf(nullptr, "ipdr"); }, "2 untouched"},
        {"uri missing prefix", [&] { return uriOf(&ipdr, nullptr); }, "1 untouched"},
        {"substring", [] { return subString("abcdef", 2, 3); }, "0 cde"},
        {"substring to end", [] { return subString("abcdef", 4, 10); }, "0 ef"},
        {"substring beyond end", [] { return subString("abc", 5, 2); }, "0 "},
        {"substring negative start", [] { return subString("abc", -1, 2); }, "1 untouched"},
        {"split key", [] { return split("$$svc$$urn:x$name$extra"); }, "svc|urn:x|name"},
        {"split short key", [] { return split("svc$"); }, "svc|-|-"},
        {"string in list",
         [] {
             // The null pointer ends the list and is not counted. The three answers are joined as
             // digits: "bc" is found (1), "b" is not, since entries are compared whole (0), and
             // the count is 2.
             const char* const list[] = {"a", "bc", nullptr};
             return std::to_string(isStringInList("bc", list)) +
                    std::to_string(isStringInList("b", list)) +
                    std::to_string(countStringList(list));
         },
         "102"},
        {"file size missing", [&] { return std::to_string(getFileSize(missingFile.c_str())); },
         "-1"},
        {"file size empty", [&] { return std::to_string(getFileSize(emptyFile.c_str())); }, "0"},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
    for (const auto& c : kCases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

std::int64_t systemMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// getTime gives milliseconds since 1970 plus eight hours, 8 * 3600 * 1000 = 28800000. Code that
// compares it with the system clock has to allow for that shift.
TEST(Conversions, DocumentClockIsEightHoursAhead) {
    // The clock is read on both sides of the call, so the result is checked against a range and no
    // exact match with a moving clock is needed.
    const std::int64_t before = systemMillis();
    std::uint64_t clock = 0;
    int code = 0;
    ASSERT_EQ(getTime(&clock, &code), 0);
    const std::int64_t after = systemMillis();
    // The cast keeps the comparison signed, since the clock is unsigned and the bounds are not.
    EXPECT_GE(static_cast<std::int64_t>(clock), before + 28800000);
    EXPECT_LE(static_cast<std::int64_t>(clock), after + 28800000);
    EXPECT_EQ(getTime(nullptr, &code), 1);
    EXPECT_EQ(code, 20);
}

TEST(Conversions, TimeNowTakesTheClockPlusTheOffsetAndTheArgumentsMilliseconds) {
    // The offset is in hours; zero, a positive and a negative one check that it is added with its
    // sign.
    for (int offset : {0, 8, -3}) {
        const std::int64_t before = std::time(nullptr);
        std::string text;
        // Only 567, the argument's milliseconds within its second, reaches the text. Its 1234
        // whole seconds are replaced by the current time.
        ASSERT_EQ(convLongToTimeNow(1234567, &text, offset, nullptr), 0);
        const std::int64_t after = std::time(nullptr);
        std::string expectBefore, expectAfter;
        // Rebuilds the expected text with convLongToTime: whole seconds plus offset * 3600, turned
        // into milliseconds, plus 567. For -3 the shift is -10800 seconds.
        convLongToTime((before + offset * 3600) * 1000 + 567, &expectBefore, nullptr);
        convLongToTime((after + offset * 3600) * 1000 + 567, &expectAfter, nullptr);
        // The second may tick over between the two readings, so the text for either one is
        // accepted.
        EXPECT_TRUE(text == expectBefore || text == expectAfter) << offset << ": " << text;
    }
}

}  // namespace
