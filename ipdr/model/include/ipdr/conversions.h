// Stateless conversions of the IPDR library: document clock, ISO 8601 time texts,
// IPv4/IPv6 and UUID texts, IPDR type names and codes, case copies and name pieces.
//
// Results follow the library's convention: 0 for success; converters with a code word
// (the trailing int*) return 1 and store the code when they fail (validateDocID: 2);
// where noted the code itself (20, 61) is returned and the code word is left alone.
// Text outputs are std::string objects owned by the caller: writers marked "appends"
// add to what the string holds, all others replace its content. A missing (null)
// output or input gives the result that each comment names, and nothing is written.
#pragma once

#include <cstdint>
#include <string>

#include "ipdr/records.h"

// Offset of the document clock from UTC, in milliseconds (8 hours).
inline constexpr std::int64_t kDocumentClockOffsetMs = 28800000;

// ---- clock and time texts ----

// Current system time in milliseconds since 1970 plus 28800000. 1 with 20 without `now`.
int getTime(std::uint64_t* now, int* errorCode);

// Milliseconds since 1970 as "YYYY-MM-DDThh:mm:ss.fffZ" (UTC). 1 with 20 without `text`.
int convLongToTime(std::int64_t milliseconds, std::string* text, int* errorCode);

// Microseconds since 1970 as "YYYY-MM-DDThh:mm:ss.ffffffZ". 1 with 20 without `text`.
int convLongMicroToTime(std::int64_t microseconds, std::string* text, int* errorCode);

// Seconds since 1970 as "YYYY-MM-DDThh:mm:ssZ". 1 with 20 without `text`.
int convIntToDateTime(std::int32_t seconds, std::string* text, int* errorCode);

// Milliseconds (remainder dropped) as "YYYY-MM-DDThh:mm:ssZ". 1 with 20 without `text`.
int convIntMilliToDateTime(std::int32_t milliseconds, std::string* text, int* errorCode);

// The system clock now, advanced by `hourOffset` hours, in the millisecond layout; the
// fraction is the last three decimal digits of `milliseconds`. 1 with 20 without `text`.
int convLongToTimeNow(std::int64_t milliseconds, std::string* text, std::int32_t hourOffset,
                      int* errorCode);

// "YYYY-MM-DDThh:mm:ss.fff..." to milliseconds. 1 with 20 (missing argument) or 76 to 81
// (year, month, day, hour, minute, second out of range); `milliseconds` kept on failure.
int convTimeToLong(const char* text, std::int64_t* milliseconds, int* errorCode);

// "YYYY-MM-DDThh:mm:ss.ffffff..." to microseconds; results as convTimeToLong.
int convMicroTimeToLong(const char* text, std::int64_t* microseconds, int* errorCode);

// "YYYY-MM-DDThh:mm:ss..." to milliseconds of whole seconds; results as convTimeToLong.
int convDateTimeToLong(const char* text, std::int64_t* milliseconds, int* errorCode);

// "YYYY-MM-DDThh:mm:ss..." to seconds, modulo 2^32; results as convTimeToLong.
int convDateTimeToInt(const char* text, std::int32_t* seconds, int* errorCode);

// True when `value`, counted in 1/`perSecond` seconds since 1970 (1, 1000 or 1000000),
// has a time text that the readers above take back as that value: one from
// 1970-01-01T00:00:00Z to the end of the year 9999 (the readers take four-digit years from
// 1970 on). A writer refuses the others rather than write a text read back otherwise.
bool timeTextReadsBack(std::int64_t value, std::int64_t perSecond);

// 1 for a Gregorian leap year, else 0.
int isLeapYear(int year);

// Days of `month` (1 to 12) in `year`; 0 for a month outside 1 to 12.
int getDaysInMonth(int month, int year);

// ---- addresses, bytes and UUIDs ----

// Appends the dotted decimal form of `address`. Returns 20 without `text`.
int convIntToIPv4Addr(std::uint32_t address, std::string* text, int* errorCode);

// Dotted text to a 32-bit value, without validation. Returns 20 without an argument.
int convIPv4AddrToInt(const char* text, std::uint32_t* address, int* errorCode);

// Checks a dotted IPv4 text: 1 with 20, or 69 to 74 for the first fault found.
int validateIPv4Addr(const char* text, int* errorCode);

// Checks a full eight-group IPv6 text: 1 with 20, 69 to 72 or 74.
int validateIPv6Addr(const char* text, int* errorCode);

// IPv6 text to bytes: writes at most 16 bytes and then a zero byte (`bytes` must hold 17).
// Returns 20 without an argument; validates nothing.
int convIPv6AddrToByteArray(const char* text, unsigned char* bytes, int* errorCode);

// Hexadecimal digit pairs to bytes: at most 16 bytes, then a zero byte (`bytes` holds 17).
// Returns 20 without an argument.
int convHexStringToByteArray(const char* text, unsigned char* bytes);

// Appends 16 bytes as eight ":"-separated groups of four lower-case hex digits.
// Returns 20 without an argument.
int convByteArrayToIPv6Addr(const unsigned char* bytes, std::string* text);

// Appends 16 bytes as 32 lower-case hex digits. Returns 20 without an argument.
int convByteArrayToHexString(const unsigned char* bytes, std::string* text);

// Appends 16 bytes in the 36-character UUID form. 1 with 20 without an argument.
int convByteArrayToUUID(const unsigned char* bytes, std::string* text, int* errorCode);

// UUID text (either case) to its 16 bytes. 1 with 20, or 68 for a malformed text.
int convUUIDToByteArray(const char* text, unsigned char* bytes, int* errorCode);

// Checks the UUID form of a document identifier: 2 with 20 or 68.
int validateDocID(const char* text, int* errorCode);

// ---- type names ----

// IPDR type name (any case) to its code 0x21 to 0x2D; 23 for any other or missing name.
unsigned int convAttributeTypeToTypeCode(const char* typeName);

// Upper-case IPDR type name of a code 0x21 to 0x2D; other codes leave `typeName` as it
// was. Always 0.
int convTypeCodeToAttributeType(unsigned int typeCode, std::string* typeName);

// ---- case copies and name pieces ----

// Copy with "a" to "z" upper-cased, every other byte unchanged. Returns 20 without an
// argument.
int convToUpperCase(const char* text, std::string* copy);

// Copy with "A" to "Z" lower-cased. Returns 20 without an argument.
int convToLowerCase(const char* text, std::string* copy);

// Up to `count` characters of `text` from `start`; a start at or past the end gives "".
// 1 without an argument or with a negative start.
int getSubString(const char* text, std::string* copy, int start, int count);

// The text after the first `delimiter`, or the whole text when there is none. Always 0.
int getStringAfterChar(const char* text, std::string* copy, char delimiter);

// Namespace prefix of a qualified name; "ipdr" when the name has none. Always 0.
int getNameSpacePrefix(std::string* prefix, const char* qualifiedName);

// The name after its last ":", or the whole name. 2 without `localName`.
int getNameWithoutPrefix(std::string* localName, const char* qualifiedName);

// URI of the first list entry whose ID equals `prefix`: 0; 1 without a prefix; 2 when no
// entry has it or without `uri` (`uri` then untouched).
int getNameSpaceURI(const ListNameSpaceInfo* list, const char* prefix, std::string* uri);

// The first three "$"-separated pieces of `key` (runs of "$" separate once); outputs of
// missing pieces keep their content. Always 0.
int splitSchemaKey(std::string* first, std::string* second, std::string* third, const char* key);

// 1 when `text` equals an entry of the null-terminated array `list`, else 0.
int isStringInList(const char* text, const char* const* list);

// Number of entries before the null entry of `list`.
int countStringList(const char* const* list);

// Size of the file in bytes; -1 when it cannot be examined.
std::int64_t getFileSize(const char* path);
