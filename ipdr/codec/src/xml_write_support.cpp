// Checked stream output and the value texts of the XML writers.
#include "xml_write_support.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ipdr/conversions.h"
#include "ipdr/xml_writer.h"

namespace ipdr::detail {

// Turns single record values into escaped XML text, and hands finished text to the stream with a
// check. valueText is the entry for a value: uncheckedValueText picks a conversion from the
// attribute type and the derived type, and valueText then refuses a result that XML cannot carry.
// Element names pass through xmlElementNameAllowed, which compares their prefix with those the
// header writer left in the context. Failures come back as a return value plus a number in
// errorCode. A failed conversion or a refused write also sets DocState to UNWRITEABLE, while a
// refused value, time or name leaves DocState as it was.
bool putXmlText(std::FILE* stream, std::string_view text) {
    if (stream == nullptr) return false;
    // An empty view may hold a null data pointer, so fwrite is skipped for it. The ferror test
    // below still runs, so even empty text reports false on a stream whose error flag an earlier
    // write set.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        return false;
    }
    return std::ferror(stream) == 0;
}

int xmlWriteFailure(IPDRCommonParameters* ctx, int* errorCode) {
    // ctx and errorCode are used without a null test, so callers check both first. The fixed
    // return value lets a writer end with a single return statement.
    ctx->DocState = UNWRITEABLE;
    *errorCode = kXmlWriteErrorCode;
    return 2;
}

std::string afterFirstColon(const std::string& name) {
    // The cut is at the first colon alone: "a:b:c" gives "b:c", ":x" gives "x" and "a:" gives an
    // empty string.
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool namesIpdrType(const AttributeDescriptor& descriptor) {
    const unsigned code = convAttributeTypeToTypeCode(descriptor.attributeType.c_str());
    // The test relies on the type codes lying in one unbroken run from INTEGER to UNSIGNED_SHORT.
    // A new basic type outside that run would be refused with 23 by the writers that call this.
    return code >= static_cast<unsigned>(INTEGER) && code <= static_cast<unsigned>(UNSIGNED_SHORT);
}

namespace {

const char* textOf(const char* stored) {
    // Building a std::string from a null pointer is undefined, so a missing text is treated as an
    // empty one.
    return stored == nullptr ? "" : stored;
}

// The printf text of one number; "%f" of a large double runs to hundreds of digits.
std::string formatted(const char* format, auto value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0) return std::string();
    // snprintf returns the length without the terminator, so a result of 64 is already cut off in
    // a 64-byte buffer; hence the strict comparison. The longest 64-bit integer text has 20
    // characters and stays in the buffer.
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    // The extra byte makes room for the terminator that snprintf writes. The resize afterwards
    // drops it, so the string holds exactly n characters.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The shortest text that reads back to the same value, in the lexical form of an XML Schema
// float or double (INF, -INF and NaN for the special values).
template <typename T>
std::string schemaNumber(T value) {
    // The special values are handled first because to_chars would write them as "nan" and "inf",
    // which are not the schema spellings.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    // to_chars ignores the locale, so the decimal mark stays a point, and it writes no terminator,
    // so the length comes from result.ptr. The shortest form of a double needs at most 24
    // characters and fits the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Text of a basic value by its type code.
std::string basicText(unsigned code, const IPDRValue& value, XmlValueRole role) {
    switch (code) {
        case INTEGER:
        case BYTE:
        case UNSIGNED_BYTE:
        case SHORT:
            // The narrow types share the 32-bit member with INTEGER. The member read here must be
            // the one the value was stored in, since the union does not record which one that is.
            return formatted("%" PRId32, value.IPDRLong_);
        case UNSIGNED_INTEGER:
        case UNSIGNED_SHORT:
            return formatted("%" PRIu32, value.IPDRULong_);
        case HYPER:
            return formatted("%" PRId64, value.IPDRLongLong_);
        case UNSIGNED_HYPER:
            return formatted("%" PRIu64, value.IPDRULongLong_);
        case FLOAT:
            return schemaNumber(value.IPDRFloat_);
        case DOUBLE:
            return schemaNumber(value.IPDRDouble_);
        case BYTE_ARRAY:
            return escapeXml(textOf(value.IPDRByteArray_));
        case UTF8_ARRAY:
            return escapeXml(textOf(value.IPDRUTF8Array_));
        case BOOLEAN: {
            const std::string stored = textOf(value.IPDRBoolean_);
            // The schema words replace the digits just for attributes: a stored "1" becomes "true"
            // as an attribute and stays "1" as a structure member. Other texts pass through
            // escaped in both roles.
            if (role == XmlValueRole::kAttribute) {
                if (stored == "0") return "false";
                if (stored == "1") return "true";
            }
            return escapeXml(stored);
        }
        default:
            return std::string();
    }
}

}  // namespace

namespace {

// Units per second of the time types written as texts (DATETIME in seconds, DATETIMEMSEC in
// milliseconds, DATETIMEUSEC in microseconds); 0 for the other names.
std::int64_t timeUnits(const std::string& upperDerived) {
    // The comparison is exact, so the caller converts the name to upper case first. A result of 0
    // tells it to skip the time range check.
    if (upperDerived == "DATETIME") return 1;
    if (upperDerived == "DATETIMEMSEC") return 1000;
    if (upperDerived == "DATETIMEUSEC") return 1000000;
    return 0;
}

XmlValueOutcome uncheckedValueText(IPDRCommonParameters* ctx, const AttributeDescriptor& descriptor,
                                   const IPDRValue& value, XmlValueRole role, std::string* text,
                                   int* errorCode) {
    const unsigned code = convAttributeTypeToTypeCode(descriptor.attributeType.c_str());
    if (!namesIpdrType(descriptor)) {
        *errorCode = 23;
        return XmlValueOutcome::kFailed;
    }
    // When both names are equal the value goes straight to basicText. A derived name that differs
    // but matches none of the cases below ends up there too.
    if (descriptor.attributeType != descriptor.derivedType) {
        std::string derived;
        convToUpperCase(descriptor.derivedType.c_str(), &derived);
        std::string converted;
        int result = -1;
        const char* label = nullptr;
        if (const std::int64_t perSecond = timeUnits(derived); perSecond != 0) {
            // DATETIME is held in the 32-bit member and the two finer units in the 64-bit one, so
            // the unit also decides which member may be read.
            const std::int64_t time =
                perSecond == 1 ? std::int64_t{value.IPDRLong_} : value.IPDRLongLong_;
            if (!timeTextReadsBack(time, perSecond)) {
                // Its text would be read back as another value (or none).
                std::fprintf(stderr,
                             "value %lld of %s is no time from 1970 to 9999 that a %s text "
                             "holds\n",
                             static_cast<long long>(time), descriptor.attributeName.c_str(),
                             descriptor.derivedType.c_str());
                *errorCode = kTimeNotCarriedCode;
                return XmlValueOutcome::kFailed;
            }
        }
        if (derived == "IPV4ADDR") {
            label = "convIntToIPv4Addr";
            result = convIntToIPv4Addr(value.IPDRULong_, &converted, errorCode);
        } else if (derived == "IPV6ADDR" || derived == "UUID" || derived == "IPADDR") {
            *text = escapeXml(textOf(value.IPDRByteArray_));
            // These types are already stored as text, so they are escaped and returned without a
            // conversion, and no warning can arise.
            return XmlValueOutcome::kText;
        } else if (derived == "DATETIME") {
            label = "convIntToDateTime";
            result = convIntToDateTime(value.IPDRLong_, &converted, errorCode);
        } else if (derived == "DATETIMEMSEC") {
            label = "convLongToTime";
            result = convLongToTime(value.IPDRLongLong_, &converted, errorCode);
        } else if (derived == "DATETIMEUSEC") {
            label = "convLongMicroToTime";
            result = convLongMicroToTime(value.IPDRLongLong_, &converted, errorCode);
        }
        if (label != nullptr) {
            // A conversion result of 1 is a warning: it is recorded and the converted text is
            // still used. Other nonzero results end the value without text.
            if (result == 1) {
                errorHandler(ctx, errorCode, label);
            } else if (result != 0) {
                ctx->DocState = UNWRITEABLE;
                exceptionHandler(ctx, errorCode, "writeIPDRXMLRecordHelper");
                return XmlValueOutcome::kFailed;
            }
            *text = escapeXml(converted);
            return XmlValueOutcome::kText;
        }
        // A derived type without a text form of its own is written by its IPDR type, so
        // that the value is kept.
    }
    *text = basicText(code, value, role);
    return XmlValueOutcome::kText;
}

}  // namespace

XmlValueOutcome valueText(IPDRCommonParameters* ctx, const AttributeDescriptor& descriptor,
                          const IPDRValue& value, XmlValueRole role, std::string* text,
                          int* errorCode) {
    // The check sits behind the conversion so that it covers the text of each branch, including
    // basic values and stored addresses. On a refusal *text still holds the rejected text, so
    // callers must go by the outcome.
    const XmlValueOutcome outcome =
        uncheckedValueText(ctx, descriptor, value, role, text, errorCode);
    // A value that XML cannot carry would leave a document that no reader accepts.
    if (outcome == XmlValueOutcome::kText && !xmlCarries(*text)) {
        std::fprintf(stderr,
                     "value of %s holds invalid UTF-8 or a control character that XML cannot "
                     "carry\n",
                     descriptor.attributeName.c_str());
        *errorCode = kTextNotCarriedCode;
        return XmlValueOutcome::kFailed;
    }
    return outcome;
}

bool xmlElementNameAllowed(const IPDRCommonParameters* ctx, const std::string& name,
                           int* errorCode) {
    // The split is at the first colon, so in "a:b:c" the local part is "b:c", which is no NCName
    // because those hold no colon.
    const size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
    // The colon test separates a name without a prefix, which is fine, from one such as ":x",
    // whose empty prefix has to pass the name check as well.
    if (!isXmlNcName(local) || (colon != std::string::npos && !isXmlNcName(prefix))) {
        std::fprintf(stderr, "element name \"%s\" is no XML name\n", name.c_str());
        *errorCode = kTextNotCarriedCode;
        return false;
    }
    // The prefix list is optional. Until a header writer has set it there is nothing to compare
    // with, and a well-formed prefix is accepted.
    if (colon == std::string::npos || !ctx->xmlDeclaredPrefixes) return true;
    for (const std::string& declared : *ctx->xmlDeclaredPrefixes) {
        if (declared == prefix) return true;
    }
    std::fprintf(stderr,
                 "element %s uses the namespace prefix %s that the document does not declare\n",
                 name.c_str(), prefix.c_str());
    *errorCode = kUndeclaredPrefixCode;
    return false;
}

}  // namespace ipdr::detail
