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

// Reads `text` as a value of the type code (texts are taken as they stand; numbers as the
// input data format reads them). False for a code without a rule.
bool readValueArgument(int typeCode, std::string_view text, ValueArgument& value);

// "1" for "true", "0" for "false", the empty text for anything else.
std::string booleanText(std::string_view text);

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
int parseRecordValues(std::string_view recordLine, FNFType* serviceType, IPDRDataNode** values,
                      RecordShape* shape, int* errorCode);

// The descriptor half: fills `type` (new, empty) with the service type's name and the
// descriptors a record of that shape carries (and, with a structure, the definitions).
int buildRecordType(FNFType* serviceType, ListNameSpaceInfo* nameSpaces, const RecordShape& shape,
                    FNFType* type, int* errorCode);

}  // namespace ipdr::detail
