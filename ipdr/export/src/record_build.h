// Building the values of one record: typed value arguments and structure values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/records.h"
#include "ipdr/values.h"

namespace ipdr::detail {

// A value read from text, in the form the append operations of the value lists take.
struct ValueArgument {
    int32_t typeCode = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    std::string text;
    // The pointer-sized argument of appendListIPDRData and appendListArrayElement.
    void* argument();
};

// Where the parser is: the input line (file and line number; no file when a line is given
// to the parser directly) and the field with its attribute name, for the messages that
// refuse a value.
struct InputPosition {
    std::string path;
    int line = 0;
    int field = 0;
    // The field's attribute, named in messages as the record names it (recordAttributeName
    // with `unlessQualified`); looked up only when a message is printed.
    const AttributeDescriptor* attribute = nullptr;
    ListNameSpaceInfo* nameSpaces = nullptr;
    bool unlessQualified = true;
};
InputPosition& currentInputPosition();

// "input data file <path> line <n>" of the current position, or "record line" without a file.
std::string inputLineText();

// Checks that a record line holds no fields beyond those its record takes: `rest` is the
// line's text after the `taken` fields (their separator excluded), `bound` names what ends
// the fields taken ("attributes of its record type", say). Fields left empty carry nothing
// and pass; fields with text are refused (false) after a message naming the line and how
// many fields it has, rather than dropped unseen.
bool noExtraFields(std::string_view rest, int taken, const char* bound);

// Result of reading a value.
enum class ValueRead {
    kValue,    // the value was read
    kNoRule,   // the type code has no rule: nothing is appended
    kInvalid,  // the text is no value of the type (refused after a message naming it)
};

// Reads `text` as a value of the type code: texts as they stand; numbers whole and within the
// range of their type (an INTEGER of the derived type ipV4Addr takes 0 to 2^32-1 as well);
// BOOLEAN "true"/"1" as "1" and "false"/"0" as "0". An empty text gives zero or the empty text.
ValueRead readValueArgument(int typeCode, std::string_view text, ValueArgument& value,
                            std::string_view derivedType = {});

// Releases the element and instance lists of the list's array and structure values, then
// the list itself.
void freeRecordValueList(IPDRDataNode** values);

// Appends the STRUCTURE value of a structure field (single or array of instances) to
// `values`. `field` is the field text with its escapes encoded. 0, or the code (61, 82, 66).
int appendStructureField(std::string_view field, AttributeDescriptor* attribute,
                         ListAttributeDescriptor* definitions, IPDRDataNode** values);

// The definition entry whose bare name is `name` (entry names are cut to their bare form in
// place, once); null when there is none.
AttributeDescriptor* findStructureDefinition(ListAttributeDescriptor* definitions,
                                             std::string_view name);

// The text after the first ":" when the text has a non-empty part before it, else the text.
std::string withoutNamePrefix(std::string_view text);

// Makes a record of the built values and writes it to the document, recording warnings and
// the failure under "createFNFData" and "writeIPDR". 0, or 2.
int writeRecordValues(IPDRCommonParameters* context, RecordValues& record, int* errorCode);

// Which attributes of the service type a record line gives values (its non-empty fields),
// in order, and whether one of them is a structure: all that its descriptors depend on.
struct RecordShape {
    std::vector<const AttributeDescriptor*> present;
    bool structure = false;
};

// The value half of buildRecordValues: appends the values of the line's fields to *values
// and tells the line's shape. 0, or 2 with the code.
int parseRecordValues(std::string_view recordLine, FNFType* serviceType,
                      ListNameSpaceInfo* nameSpaces, IPDRDataNode** values, RecordShape* shape,
                      int* errorCode);

// The definitions that a record type with a structure takes from the service type's
// definition list: the first entry of each name, in list order.
void distinctDefinitions(const ListAttributeDescriptor* definitions,
                         std::vector<const AttributeDescriptor*>* out);

// The descriptor half: fills `type` (new, empty) with the service type's name and the
// descriptors a record of that shape carries (and, with a structure, the definitions).
// `distinct`, when given, keeps distinctDefinitions of the service type from one record type
// to the next (empty: not known yet); the service type's entry names are cut by then (the
// parse of the line's structure cuts them all), so it stays true for later lines.
int buildRecordType(FNFType* serviceType, ListNameSpaceInfo* nameSpaces, const RecordShape& shape,
                    FNFType* type, int* errorCode,
                    std::vector<const AttributeDescriptor*>* distinct = nullptr);

}  // namespace ipdr::detail
