// Parsed-record access, schema keys, descriptor copies and text conversions of the XML reader.
#include "xml_read_support.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ipdr/conversions.h"
#include "ipdr/validation.h"

namespace ipdr::detail {

// Null means either an empty queue or a first node without a record; `ctx` itself must not be
// null.
XMLFNFData* firstParsedRecord(IPDRCommonParameters* ctx) {
    return ctx->XMLRecordList != nullptr ? ctx->XMLRecordList->pXMLFNFData : nullptr;
}

bool schemaLookupLoaded(const IPDRCommonParameters* ctx) {
    return ctx->pSchema != nullptr && ctx->pSchema->lookupList != nullptr;
}

int prefixUri(IPDRCommonParameters* ctx, const std::string& name, std::string* uri,
              int* errorCode) {
    std::string prefix;
    getNameSpacePrefix(&prefix, name.c_str());
    const ListNameSpaceInfo* spaces =
        ctx->pSchema != nullptr ? ctx->pSchema->nameSpaceInfo : nullptr;
    if (getNameSpaceURI(spaces, prefix.c_str(), uri) != 0) {
        *errorCode = 118;
        return 1;
    }
    return 0;
}

// Up to 32 nodes the constructor builds nothing and `find` scans the list; from 33 on it fills the
// index. The object borrows the list and its keys are views into the descriptors' own names, so
// the list must outlive it, and no name may change while it is in use.
FirstDescriptorByName::FirstDescriptorByName(ListAttributeDescriptor* list) : list_(list) {
    std::size_t length = 0;
    for (ListAttributeDescriptor* node = list; node != nullptr; node = node->next) ++length;
    if (length <= kScanLimit) return;
    indexed_ = true;
    index_.reserve(length);
    for (ListAttributeDescriptor* node = list; node != nullptr; node = node->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        // `try_emplace` leaves an existing entry alone, so the first descriptor of a repeated name
        // wins. Nodes without a descriptor count towards the length but get no entry.
        if (d != nullptr) index_.try_emplace(d->attributeName, d);
    }
}

AttributeDescriptor* FirstDescriptorByName::find(const std::string& name) const {
    if (!indexed_) return findDescriptor(list_, name);
    const auto found = index_.find(name);
    return found != index_.end() ? found->second : nullptr;
}

int fetchSchemaElement(IPDRCommonParameters* ctx, const std::string& serviceType,
                       const std::string& uri, const std::string& name, const std::string& prefix,
                       SchemaElementPtr* element, int* errorCode) {
    // With service type "S", URI "U", name "p:a" and prefix "q" the keys tried are "S$U$p:a",
    // "S$U$a" and "S$U$q:a", in that order. With an empty prefix the third key repeats the second.
    const std::string base = serviceType + "$" + uri + "$";
    const std::string local = localName(name);
    const std::string candidates[] = {name, local, prefix.empty() ? local : prefix + ":" + local};
    for (const std::string& candidate : candidates) {
        // Each try gets a fresh element, so nothing that an earlier search left in it can pass for
        // a hit.
        element->reset(newSchemaElement());
        if (!*element) {
            *errorCode = 61;
            return 2;
        }
        const int result = getSchemElementFromAttributeName(ctx, element->get(),
                                                            (base + candidate).c_str(), errorCode);
        // Result 1 is recorded and the next key is still tried; any other nonzero result ends the
        // whole search with 2.
        if (result == 1) {
            errorHandler(ctx, errorCode, "getSchemElementFromAttributeName");
        } else if (result != 0) {
            exceptionHandler(ctx, errorCode, "getSchemElementFromAttributeName");
            return 2;
        }
        // A hit is known by the filled name, not by the result code. When all the keys miss, the
        // function still returns 0, so callers must look at `attributeName_` before they use the
        // element.
        if (!(*element)->attributeName_.empty()) return 0;
    }
    return 0;
}

int appendDescriptorCopy(ListAttributeDescriptor** list, const AttributeDescriptor& d,
                         const std::string& schemaType, int noOfElements) {
    // Any failure of the append is reported as 61, whatever its own result was. The name, types,
    // class and member lists come from `d`; the schema type and element count are the caller's.
    return appendListAttributeDescriptor(list, d.attributeName.c_str(), d.attributeType.c_str(),
                                         d.attributeClass.c_str(), d.derivedType.c_str(),
                                         schemaType.c_str(), d.memberNameList, d.memberClassList,
                                         d.memberSizeList, noOfElements) == 0
               ? 0
               : 61;
}

namespace {

// The type names that convertText knows.
constexpr std::array<std::string_view, 20> kConvertedNames = {"IPV4ADDR",
                                                              "IPV6ADDR",
                                                              "UUID",
                                                              "IPADDR",
                                                              "DATETIME",
                                                              "DATETIMEMSEC",
                                                              "DATETIMEUSEC",
                                                              "INTEGER",
                                                              "SHORT",
                                                              "UNSIGNED_SHORT",
                                                              "BYTE",
                                                              "UNSIGNED_BYTE",
                                                              "UNSIGNED_INTEGER",
                                                              "HYPER",
                                                              "UNSIGNED_HYPER",
                                                              "FLOAT",
                                                              "DOUBLE",
                                                              "BOOLEAN",
                                                              "BYTE_ARRAY",
                                                              "UTF8_ARRAY"};

// A signed 64-bit number: exact for integer texts, through a double for the others.
int64_t readSigned64(const char* text) {
    // strtoll reports overflow through errno and does not clear it on success, so an old value
    // would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long long exact = std::strtoll(text, &end, 10);
    // "9007199254740993" is returned exactly, where a double would round it to 9007199254740992.
    // "1.5e3" stops at the point, takes the path through the double and gives 1500. Texts without
    // digits and overflowing ones go that way too.
    if (end != text && errno == 0 && *end != '.' && *end != 'e' && *end != 'E') return exact;
    const double value = std::strtod(text, nullptr);
    if (std::isnan(value)) return 0;
    // Converting a double outside the target range is undefined, so the ends are cut off first.
    // The constant 9223372036854775807.0 rounds to 2^63, which no int64_t holds, hence `>=` and
    // not `>`.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

uint64_t readUnsigned64(const char* text) {
    errno = 0;
    char* end = nullptr;
    const char* digits = text;
    while (*digits == ' ' || *digits == '\t' || *digits == '\n' || *digits == '\r') ++digits;
    // strtoull accepts a minus sign and wraps: "-1" would come back as 18446744073709551615. A
    // negative text therefore skips the exact path, and the double path below turns it into 0. The
    // blanks are passed over first so that the sign is seen behind them.
    if (*digits != '-') {
        const unsigned long long exact = std::strtoull(digits, &end, 10);
        if (end != digits && errno == 0 && *end != '.' && *end != 'e' && *end != 'E') {
            return exact;
        }
    }
    const double value = std::strtod(text, nullptr);
    if (std::isnan(value) || value <= 0.0) return 0;
    // This constant rounds to 2^64, one more than the largest value, so `>=` keeps the cast below
    // within range.
    if (value >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

// The leading decimal integer, as atoi reads it, kept within 32 bits.
int32_t readInt(const char* text) {
    // A text without leading digits gives 0, and "3000000000" gives INT32_MAX. strtoll itself
    // stops at the 64-bit limits on overflow, so the two checks hold for longer numbers as well.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

// The branches compare whole upper-cased names, so callers pass the result of conversionName or an
// equally upper-cased name. Types kept as text fill `text`; the others fill the field of `value`
// that fits their width and kind.
TextConversion convertText(const std::string& upperType, const char* text, TypedText* out,
                           int* errorCode) {
    TypedText& t = *out;
    if (upperType == "IPV4ADDR") {
        uint32_t address = 0;
        // The result is not tested: `address` starts at 0 so that a value is given in any case,
        // and a code set by the conversion stays in `*errorCode`.
        convIPv4AddrToInt(text, &address, errorCode);
        t.typeCode = INTEGER;
        t.value.IPDRULong_ = address;
    } else if (upperType == "IPV6ADDR" || upperType == "UUID" || upperType == "IPADDR" ||
               upperType == "BYTE_ARRAY") {
        t.typeCode = BYTE_ARRAY;
        t.text = text;
    } else if (upperType == "DATETIME") {
        int32_t seconds = 0;
        t.typeCode = INTEGER;
        // Unlike the address above, a time that does not convert ends here, before the value is
        // stored. The type code is set beforehand, so the caller has it for a refused text too.
        if (convDateTimeToInt(text, &seconds, errorCode) != 0) return TextConversion::kRefused;
        t.value.IPDRLong_ = seconds;
    } else if (upperType == "DATETIMEMSEC") {
        int64_t ms = 0;
        t.typeCode = HYPER;
        if (convTimeToLong(text, &ms, errorCode) != 0) return TextConversion::kRefused;
        t.value.IPDRLongLong_ = ms;
    } else if (upperType == "DATETIMEUSEC") {
        int64_t us = 0;
        t.typeCode = HYPER;
        if (convMicroTimeToLong(text, &us, errorCode) != 0) return TextConversion::kRefused;
        t.value.IPDRLongLong_ = us;
    } else if (upperType == "INTEGER" || upperType == "SHORT" || upperType == "UNSIGNED_SHORT" ||
               upperType == "BYTE" || upperType == "UNSIGNED_BYTE") {
        // UNSIGNED_BYTE has no code of its own here and shares BYTE.
        t.typeCode = upperType == "INTEGER"          ? INTEGER
                     : upperType == "SHORT"          ? SHORT
                     : upperType == "UNSIGNED_SHORT" ? UNSIGNED_SHORT
                                                     : BYTE;
        t.value.IPDRLong_ = readInt(text);
    } else if (upperType == "UNSIGNED_INTEGER") {
        t.typeCode = UNSIGNED_INTEGER;
        t.value.IPDRULong_ = static_cast<uint32_t>(readUnsigned64(text));
    } else if (upperType == "HYPER") {
        t.typeCode = HYPER;
        t.value.IPDRLongLong_ = readSigned64(text);
    } else if (upperType == "UNSIGNED_HYPER") {
        t.typeCode = UNSIGNED_HYPER;
        t.value.IPDRULongLong_ = readUnsigned64(text);
    } else if (upperType == "FLOAT") {
        t.typeCode = FLOAT;
        // Read as a float, not through a double: the writer's shortest text of a float reads
        // back to that float only so.
        t.value.IPDRFloat_ = std::strtof(text, nullptr);
    } else if (upperType == "DOUBLE") {
        t.typeCode = DOUBLE;
        t.value.IPDRDouble_ = std::strtod(text, nullptr);
    } else if (upperType == "UTF8_ARRAY") {
        t.typeCode = UTF8_ARRAY;
        t.text = text;
    } else if (upperType == "BOOLEAN") {
        // The writer shows record attributes as "true"/"false"; the value holds "1"/"0".
        t.typeCode = BOOLEAN;
        // A text other than these two words is kept as it stands: "1" stays "1".
        t.text = std::strcmp(text, "true") == 0    ? "1"
                 : std::strcmp(text, "false") == 0 ? "0"
                                                   : text;
    } else {
        // Nothing in `out` has been changed at this point, so the caller still finds there what it
        // put in.
        return TextConversion::kNoConversion;
    }
    return TextConversion::kTyped;
}

// For texts, 64-bit integers and floating-point values the result points into `typed` itself, so
// `typed` must stay alive and unchanged until the append has used the pointer. The remaining types
// go through IPDRValueArgument.
void* valueArgument(TypedText& typed) {
    switch (typed.typeCode) {
        case BYTE_ARRAY:
        case UTF8_ARRAY:
        case BOOLEAN:
            return typed.text.data();
        case HYPER:
            return &typed.value.IPDRLongLong_;
        case UNSIGNED_HYPER:
            return &typed.value.IPDRULongLong_;
        case FLOAT:
            return &typed.value.IPDRFloat_;
        case DOUBLE:
            return &typed.value.IPDRDouble_;
        case UNSIGNED_INTEGER:
        case UNSIGNED_SHORT:
            return IPDRValueArgument(typed.value.IPDRULong_);
        default:
            return IPDRValueArgument(typed.value.IPDRLong_);
    }
}

// A derived type "dateTimeMsec" gives "DATETIMEMSEC", which is in the table, so it wins over an
// attribute type such as HYPER. A new branch in convertText also needs its name in the table, or
// derived types of that name fall through to the attribute type.
std::string conversionName(const AttributeDescriptor& d) {
    std::string upper;
    convToUpperCase(d.derivedType.c_str(), &upper);
    for (std::string_view known : kConvertedNames) {
        if (upper == known) return upper;
    }
    // The fallback is not checked against the table, so convertText may still answer kNoConversion
    // for it.
    convToUpperCase(d.attributeType.c_str(), &upper);
    return upper;
}

}  // namespace ipdr::detail
