// Typed value arguments read from the text of record line fields.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "record_build.h"
#include "value_text.h"

namespace ipdr::detail {

// The stored typeCode picks the member, so readValueArgument has to run first. BYTE and SHORT
// types travel as i32 because readTypedValue stores them there. For the 64-bit, floating and text
// types the result points into this object, so it may be used only while the object lives and
// stays unchanged.
void* ValueArgument::argument() {
    switch (typeCode) {
        case INTEGER:
        case BYTE:
        case UNSIGNED_BYTE:
        case SHORT:
        case UNSIGNED_SHORT:
            return IPDRValueArgument(i32);
        case UNSIGNED_INTEGER:
            return IPDRValueArgument(u32);
        case HYPER:
            return &i64;
        case UNSIGNED_HYPER:
            return &u64;
        case FLOAT:
            return &f;
        case DOUBLE:
            return &d;
        default:
            // BOOLEAN ends here too: readTypedValue has already turned its text into "1" or "0".
            return text.data();
    }
}

namespace {

// What a value of the type code must look like, for the message that refuses one.
std::string typeRule(int typeCode, bool addressBits) {
    // These ranges are for reading only. A change to kIntegerRanges or to the address rule in
    // readTypedValue must be repeated here, or the message names the wrong limits.
    switch (typeCode) {
        case INTEGER:
            return addressBits ? "INTEGER address (-2147483648 to 4294967295)"
                               : "INTEGER (-2147483648 to 2147483647)";
        case UNSIGNED_INTEGER:
            return "UNSIGNED_INTEGER (0 to 4294967295)";
        case HYPER:
            return "HYPER (-9223372036854775808 to 9223372036854775807)";
        case UNSIGNED_HYPER:
            return "UNSIGNED_HYPER (0 to 18446744073709551615)";
        case FLOAT:
            return "FLOAT";
        case DOUBLE:
            return "DOUBLE";
        case BOOLEAN:
            return "BOOLEAN (true or false)";
        case BYTE:
            return "BYTE (-128 to 127)";
        case UNSIGNED_BYTE:
            return "UNSIGNED_BYTE (0 to 255)";
        case SHORT:
            return "SHORT (-32768 to 32767)";
        case UNSIGNED_SHORT:
            return "UNSIGNED_SHORT (0 to 65535)";
        default:
            return "value";
    }
}

// The 32-bit types read as decimal integers, with their ranges.
struct IntegerRange {
    int code;
    int64_t min;
    int64_t max;
};
// Both bounds are inclusive, and int64_t lets negative minimums and UINT32_MAX share one table. A
// type code without a row falls through to the switch in readTypedValue.
constexpr IntegerRange kIntegerRanges[] = {
    {INTEGER, INT32_MIN, INT32_MAX},
    {UNSIGNED_INTEGER, 0, UINT32_MAX},
    {BYTE, -128, 127},
    {UNSIGNED_BYTE, 0, 255},
    {SHORT, -32768, 32767},
    {UNSIGNED_SHORT, 0, 65535},
};

// Returns false for text that does not fit the type and then leaves `value` as it was.
bool readTypedValue(int typeCode, std::string_view text, bool addressBits, ValueArgument& value) {
    for (const IntegerRange& range : kIntegerRanges) {
        if (range.code != typeCode) continue;
        // An IPv4 address keeps its 32 bits in an INTEGER: 192.168.1.10 is 3232235786.
        int64_t max = typeCode == INTEGER && addressBits ? int64_t{UINT32_MAX} : range.max;
        auto v = readInteger(text, range.min, max);
        if (!v) return false;
        // Both members are filled and argument() picks one by type. The address 3232235786 becomes
        // u32 3232235786 and i32 -1062731510, the same 32 bits.
        value.i32 = static_cast<int32_t>(static_cast<uint32_t>(*v));
        value.u32 = static_cast<uint32_t>(*v);
        return true;
    }
    switch (typeCode) {
        case HYPER: {
            auto v = readInt64(text);
            if (v) value.i64 = *v;
            return v.has_value();
        }
        // Its maximum does not fit the int64_t bounds of IntegerRange, so this type cannot be a
        // table row.
        case UNSIGNED_HYPER: {
            auto v = readUInt64(text);
            if (v) value.u64 = *v;
            return v.has_value();
        }
        case FLOAT: {
            auto v = readFloat(text);
            if (v) value.f = *v;
            return v.has_value();
        }
        case DOUBLE: {
            auto v = readDouble(text);
            if (v) value.d = *v;
            return v.has_value();
        }
        // The match is exact: "TRUE" or " true" is refused. Both spellings of a truth value are
        // stored as the same one-character text.
        case BOOLEAN:
            if (text == "true" || text == "1") {
                value.text = "1";
            } else if (text == "false" || text == "0") {
                value.text = "0";
            } else {
                return false;
            }
            return true;
        // Text types accept whatever arrives, unchanged. Escapes are not decoded here;
        // basicMemberTexts does that before its texts are read.
        default:
            value.text.assign(text);
            return true;
    }
}

}  // namespace

// One static object serves all callers. A parser sets the field and attribute before it reads a
// value; otherwise a refusal would be reported under the field set last.
InputPosition& currentInputPosition() {
    static InputPosition position;
    return position;
}

std::string inputLineText() {
    const InputPosition& at = currentInputPosition();
    return at.path.empty() ? std::string("record line")
                           : "input data file " + at.path + " line " + std::to_string(at.line);
}

// `rest` starts after the comma that ended the last taken field. Commas alone are accepted as
// trailing empty fields. With 3 taken and "x,y" left, the message counts 3 + 1 + 1 = 5 fields.
bool noExtraFields(std::string_view rest, int taken, const char* bound) {
    if (rest.find_first_not_of(',') == std::string_view::npos) return true;
    const long fields = taken + 1 + std::count(rest.begin(), rest.end(), ',');
    std::fprintf(stderr, "%s: %ld fields, more than the %d %s\n", inputLineText().c_str(), fields,
                 taken, bound);
    return false;
}

// Pass a fresh ValueArgument: for empty text only typeCode is set, so an earlier value would
// otherwise remain. A refusal prints its message here, and the caller supplies the error code.
ValueRead readValueArgument(int typeCode, std::string_view text, ValueArgument& value,
                            std::string_view derivedType) {
    value.typeCode = typeCode;
    // The check relies on the readable type codes lying between INTEGER and UNSIGNED_SHORT; a new
    // code outside that span would get kNoRule.
    if (typeCode < INTEGER || typeCode > UNSIGNED_SHORT) return ValueRead::kNoRule;
    // An empty text stands for a value that is not there (a structure member left empty):
    // zero, or the empty text.
    if (text.empty()) return ValueRead::kValue;
    // Only INTEGER is widened by this flag; readTypedValue ignores it for other types.
    const bool addressBits = derivedType == "ipV4Addr";
    if (readTypedValue(typeCode, text, addressBits, value)) return ValueRead::kValue;
    const InputPosition& at = currentInputPosition();
    const std::string where = inputLineText();
    // The attribute is null until a parser has set it; the message then shows empty parentheses.
    const std::string name = at.attribute ? recordAttributeName(at.attribute->attributeName,
                                                                at.nameSpaces, at.unlessQualified)
                                          : std::string();
    std::fprintf(stderr, "%s field %d (%s): value \"%.*s\" is not a valid %s\n", where.c_str(),
                 at.field, name.c_str(), static_cast<int>(text.size()), text.data(),
                 typeRule(typeCode, addressBits).c_str());
    return ValueRead::kInvalid;
}

// Cuts at the first colon only: "a:b:c" gives "b:c". Text without a colon, or starting with one,
// comes back whole.
std::string withoutNamePrefix(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::string(text);
    return std::string(text.substr(colon + 1));
}

// Element and instance lists go first, while their nodes can still be reached, and each pointer is
// cleared so that the node keeps no link to freed memory. The caller's pointer ends up null.
void freeRecordValueList(IPDRDataNode** values) {
    if (!values) return;
    for (IPDRDataNode* node = *values; node; node = node->next) {
        if (node->typeCode_ == ARRAY && node->arrayElements_) {
            freeListArrayElement(node->arrayElements_);
            node->arrayElements_ = nullptr;
        } else if (node->typeCode_ == STRUCTURE && node->structureArray_) {
            freeListStructureArray(node->structureArray_);
            node->structureArray_ = nullptr;
        }
    }
    freeListIPDRData(values);
    *values = nullptr;
}

}  // namespace ipdr::detail
