// The scalar-only record parser of the writer modes: every "," separates, one value each.
#include <cstdio>
#include <string>

#include "ipdr/conversions.h"
#include "ipdr/document.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/export/writer_modes.h"
#include "record_build.h"

namespace {

// Needs a non-null errorCode; writeScalarRecordLine makes sure of that before its first use.
int fail(int* errorCode, int code) {
    *errorCode = code;
    return 2;
}

// The type codes this parser reads; BOOLEAN and the 8- and 16-bit types get no value.
int scalarTypeCode(const std::string& upperType) {
    // The lookup is given the upper-case type name, which the caller prepares.
    unsigned int code = convAttributeTypeToTypeCode(upperType.c_str());
    switch (code) {
        case INTEGER:
        case UNSIGNED_INTEGER:
        case HYPER:
        case UNSIGNED_HYPER:
        case FLOAT:
        case DOUBLE:
        case BYTE_ARRAY:
        case UTF8_ARRAY:
            return static_cast<int>(code);
        // Tells buildScalarRecord to skip reading a value for this attribute.
        default:
            return 0;
    }
}

// Builds the record's descriptors and values from the line.
int buildScalarRecord(std::string_view line, FNFType* serviceType, ListNameSpaceInfo* nameSpaces,
                      ipdr::detail::RecordValues& record, int* errorCode) {
    // Checked before anything is allocated, so an overlong line leaves `record` untouched.
    if (line.size() > IPDR_MAX_RECORD_LINE) {
        std::fprintf(stderr, "record line of %zu characters is longer than %zu\n", line.size(),
                     IPDR_MAX_RECORD_LINE);
        return fail(errorCode, IPDR_INPUT_TOO_LONG);
    }
    // Later failures free nothing here; whatever was built so far stays in `record`.
    record.type = newFNFType();
    if (!record.type) return fail(errorCode, 61);
    record.type->serviceType_ = serviceType->serviceType_;
    if (line.empty()) {
        std::printf("error");
        return 0;
    }
    size_t pos = 0;
    int fieldIndex = 0;
    // Attributes and fields advance together. `pos` equal to the size still counts as a field, the
    // empty one after a final comma: in "a,b," the third field starts at 4. Without that comma,
    // "a,b" leaves pos at 4, past its size of 3, and the loop ends. Attributes left over when the
    // line runs out are not added to the record.
    for (ListAttributeDescriptor* node = serviceType->attributeList_; node && pos <= line.size();
         node = node->next) {
        ++fieldIndex;
        size_t end = line.find(',', pos);
        if (end == std::string_view::npos) end = line.size();
        std::string_view field = line.substr(pos, end - pos);
        pos = end + 1;
        if (field.size() > IPDR_MAX_FIELD) {
            std::fprintf(stderr, "field of %zu characters is longer than %zu\n", field.size(),
                         IPDR_MAX_FIELD);
            return fail(errorCode, IPDR_INPUT_TOO_LONG);
        }
        AttributeDescriptor* attribute = node->pAttributeDescriptor;
        // An empty field drops its attribute from the record, descriptor included. The position
        // and index have already moved on, so "5,,7" still pairs 7 with the third attribute.
        if (!attribute || field.empty()) continue;
        std::string upper;
        // The upper-case copy serves the lookup only; the descriptor below keeps the type as the
        // service type spells it.
        convToUpperCase(attribute->attributeType.c_str(), &upper);
        int code = scalarTypeCode(upper);
        if (code != 0) {
            ipdr::detail::ValueArgument value;
            // Filled before the read because readValueArgument takes the field number and name for
            // its message from here.
            ipdr::detail::InputPosition& at = ipdr::detail::currentInputPosition();
            at.field = fieldIndex;
            at.attribute = attribute;
            at.nameSpaces = nameSpaces;
            // Matches the `false` given to recordAttributeName below, so a message shows the name
            // the record uses.
            at.unlessQualified = false;
            if (ipdr::detail::readValueArgument(code, field, value, attribute->derivedType) !=
                ipdr::detail::ValueRead::kValue)
                return fail(errorCode, IPDR_INPUT_MALFORMED);
            int rc = appendListIPDRData(&record.values, value.argument(), code);
            if (rc != 0) return fail(errorCode, rc);
        }
        std::string name =
            ipdr::detail::recordAttributeName(attribute->attributeName, nameSpaces, false);
        // Descriptors are added in line order and copy the service type's details apart from the
        // name, which takes its record form.
        int rc = appendListAttributeDescriptor(
            &record.type->attributeList_, name.c_str(), attribute->attributeType.c_str(),
            attribute->attributeClass.c_str(), attribute->derivedType.c_str(),
            attribute->schemaType.c_str(), attribute->memberNameList, attribute->memberClassList,
            attribute->memberSizeList, attribute->noOfElements);
        if (rc != 0) return fail(errorCode, rc);
    }
    // Fields beyond the record type's last attribute would go nowhere.
    if (pos < line.size() &&
        !ipdr::detail::noExtraFields(line.substr(pos), fieldIndex, "attributes of its record type"))
        return fail(errorCode, IPDR_INPUT_MALFORMED);
    return 0;
}

}  // namespace

// Takes the same checks and the same writing step as writeRecordLine; only the parser differs.
// When the build fails, errorCode is already set and nothing is written.
int writeScalarRecordLine(std::string_view recordLine, IPDRCommonParameters* context,
                          FNFType* serviceType, ListNameSpaceInfo* nameSpaces, int* errorCode) {
    if (!errorCode) return 2;
    if (!context || !serviceType) return fail(errorCode, 20);
    ipdr::detail::RecordValues record;
    if (buildScalarRecord(recordLine, serviceType, nameSpaces, record, errorCode) != 0) return 2;
    return ipdr::detail::writeRecordValues(context, record, errorCode);
}

int writeScalarRecords(const char* recordLine, IPDRCommonParameters* context, FNFType* serviceType,
                       ListNameSpaceInfo* nameSpaces, int* errorCode) {
    // A null pointer must be caught before it becomes a string_view. errorCode is tested as well,
    // since the check in writeScalarRecordLine has not run yet.
    if (!recordLine) {
        if (errorCode) *errorCode = 20;
        return 2;
    }
    return writeScalarRecordLine(recordLine, context, serviceType, nameSpaces, errorCode);
}
