// Record line parser: fields of a record line to descriptors and values.
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "field_text.h"
#include "ipdr/conversions.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/xml_writer.h"
#include "record_build.h"

// Shared by every parse in the process and read by parseRecordValues to find the last field, so it
// has to be set before a line is parsed. A uint8_t holds at most 255.
uint8_t recordFieldCount = 0;

namespace ipdr::detail {
namespace {

// Stores the code and gives the 2 that callers return, so a failure leaves in one statement.
int fail(int* errorCode, int code) {
    *errorCode = code;
    return 2;
}

// The eight element types an array attribute can have (names compared as they stand).
int arrayElementTypeCode(const std::string& typeName) {
    static constexpr std::pair<const char*, int> kTypes[] = {
        {"INTEGER", INTEGER},       {"UNSIGNED_INTEGER", UNSIGNED_INTEGER},
        {"HYPER", HYPER},           {"UNSIGNED_HYPER", UNSIGNED_HYPER},
        {"FLOAT", FLOAT},           {"DOUBLE", DOUBLE},
        {"BYTE_ARRAY", BYTE_ARRAY}, {"UTF8_ARRAY", UTF8_ARRAY},
    };
    // The match is exact, case included. A name not in the table gives 0, on which appendArray
    // appends nothing and reports success.
    for (const auto& [name, code] : kTypes)
        if (typeName == name) return code;
    return 0;
}

// Appends the scalar value of a field; an attribute type without a rule appends nothing.
int appendScalar(const AttributeDescriptor* attribute, const std::string& field,
                 IPDRDataNode** values) {
    unsigned int code = convAttributeTypeToTypeCode(attribute->attributeType.c_str());
    std::string text = field;
    // Only UTF8_ARRAY text has its escapes resolved; for the other types readValueArgument gets
    // the field as it stands.
    if (code == static_cast<unsigned int>(UTF8_ARRAY)) {
        encodeEscapes(text);
        decodeEscapes(text);
    }
    ValueArgument value;
    ValueRead read = readValueArgument(static_cast<int>(code), text, value, attribute->derivedType);
    if (read == ValueRead::kNoRule) return 0;
    if (read == ValueRead::kInvalid) return IPDR_INPUT_MALFORMED;
    return appendListIPDRData(values, value.argument(), static_cast<int>(code));
}

// Appends the ARRAY value of a basic array field "(e1;e2;...)".
int appendArray(const AttributeDescriptor* attribute, const std::string& field,
                IPDRDataNode** values) {
    std::string text = field;
    // Escapes are encoded before the search for ")", so that an escaped bracket inside an element
    // does not end the array.
    encodeEscapes(text);
    if (text.empty() || text.front() != '(') {
        std::fprintf(stderr, "array field \"%s\" does not start with \"(\"\n", field.c_str());
        return IPDR_INPUT_MALFORMED;
    }
    size_t close = text.find(')');
    if (close == std::string::npos) {
        std::fprintf(stderr, "array field \"%s\" has no \")\"\n", field.c_str());
        return IPDR_INPUT_MALFORMED;
    }
    int code = arrayElementTypeCode(attribute->attributeType);
    if (code == 0) return 0;
    // For "(1;2;3)" the ")" is at 6, so five characters from position 1 are split: "1;2;3". Text
    // after the first ")" is not looked at here; parseRecordValues checks it for the last field.
    std::vector<std::string_view> parts =
        splitNonEmpty(std::string_view(text).substr(1, close - 1), ';');
    // The count is checked before any element is built, so this return has nothing to free.
    if (parts.size() > IPDR_MAX_ITEMS) {
        std::fprintf(stderr, "array field holds %zu elements, more than %zu\n", parts.size(),
                     IPDR_MAX_ITEMS);
        return IPDR_INPUT_TOO_LONG;
    }
    ArrayElementNode* elements = nullptr;
    for (std::string_view part : parts) {
        std::string element(part);
        // Escapes are handled per element, after the split, so that an escaped ";" or bracket can
        // no longer be taken for a separator.
        if (code == UTF8_ARRAY)
            decodeEscapes(element);
        else if (code == BYTE_ARRAY)
            restoreEscapedPairs(element);
        ValueArgument value;
        // Starting from the malformed code makes any result other than kValue, kNoRule included,
        // fail the whole array.
        int rc = IPDR_INPUT_MALFORMED;
        if (readValueArgument(code, element, value, attribute->derivedType) == ValueRead::kValue)
            rc = appendListArrayElement(&elements, value.argument(), code);
        if (rc != 0) {
            // The elements built so far are not yet attached to the value list, so they must be
            // freed here.
            freeListArrayElement(elements);
            return rc;
        }
    }
    int rc = appendListIPDRDataArray(values, elements, static_cast<int>(parts.size()), ARRAY);
    // On success the value list holds the elements and freeRecordValueList releases them; on
    // failure they still belong to this function.
    if (rc != 0 && elements) freeListArrayElement(elements);
    return rc;
}

// Appends copies of the definitions to the (empty) definition list of a working type.
int copyDefinitions(const std::vector<const AttributeDescriptor*>& definitions,
                    ListAttributeDescriptor** to) {
    // Each append gets the empty link at the end of the list, so it need not pass the entries
    // already copied; this matters for schemas with very many definitions.
    ListAttributeDescriptor** tail = to;
    for (const AttributeDescriptor* d : definitions) {
        int rc = appendListAttributeDescriptor(
            tail, d->attributeName.c_str(), d->attributeType.c_str(), d->attributeClass.c_str(),
            d->derivedType.c_str(), d->schemaType.c_str(), d->memberNameList, d->memberClassList,
            d->memberSizeList, d->noOfElements);
        if (rc != 0) return rc;
        tail = &(*tail)->next;
    }
    return 0;
}

// The text of a field after the value of a structure or array attribute, where the
// parsers stop reading: after the last "]" of a structure, the last ")" of an array of
// structures, the first ")" of a basic array (escaped brackets are no brackets). Empty for a
// single basic value, whose text is all value.
std::string textAfterBracketedValue(const AttributeDescriptor& attribute, std::string_view field) {
    // Works on the field with its comma placeholders still in place, so an escaped comma in the
    // tail is not seen as a separator. For a basic array "(1;2),x" the first ")" is at 4 and the
    // result is ",x".
    std::string text(field);
    encodeEscapes(text);
    const bool basic = checkForBasicType(attribute.schemaType.c_str()) != 0;
    size_t close = std::string::npos;
    if (!basic) {
        close = text.rfind(attribute.noOfElements == 0 ? ']' : ')');
    } else if (attribute.noOfElements != 0) {
        close = text.find(')');
    }
    return close == std::string::npos ? std::string() : text.substr(close + 1);
}

// Appends the value of one non-empty field of its attribute; *structure tells whether the
// attribute is a structure.
int appendFieldValue(AttributeDescriptor* attribute, const std::string& field, FNFType* serviceType,
                     IPDRDataNode** values, bool* structure) {
    // The schema type decides between basic and structure, and noOfElements between single and
    // array. The caller must already have cut the prefix from the schema type.
    bool basic = checkForBasicType(attribute->schemaType.c_str()) != 0;
    *structure = !basic;
    if (basic && attribute->noOfElements == 0) return appendScalar(attribute, field, values);
    if (basic) return appendArray(attribute, field, values);
    std::string text = field;
    encodeEscapes(text);
    return appendStructureField(text, attribute, serviceType->definitionList_, values);
}

// Appends the descriptor that a record gives the attribute.
int appendRecordDescriptor(const AttributeDescriptor* attribute, ListNameSpaceInfo* nameSpaces,
                           ListAttributeDescriptor** descriptors) {
    // Only the name differs from the service type's descriptor: it gets the prefix of its
    // namespace. The other properties are passed on unchanged.
    std::string name = recordAttributeName(attribute->attributeName, nameSpaces, true);
    return appendListAttributeDescriptor(
        descriptors, name.c_str(), attribute->attributeType.c_str(),
        attribute->attributeClass.c_str(), attribute->derivedType.c_str(),
        attribute->schemaType.c_str(), attribute->memberNameList, attribute->memberClassList,
        attribute->memberSizeList, attribute->noOfElements);
}

}  // namespace

// A record owns both its values and its type, so a parse that fails halfway needs no cleanup of
// its own in buildRecordValues.
RecordValues::~RecordValues() {
    freeRecordValueList(&values);
    if (type) freeFNFType(type);
}

// A key of three or more "$" parts carries a URI second and the bare name third: "a$urn:x$b" with
// a namespace of URI "urn:x" and ID "p" gives "p:b". The ID "ipdr" adds no prefix, nor does a URI
// without a match; with `unlessQualified`, a bare name that holds ":" stays as it is.
std::string recordAttributeName(const std::string& key, ListNameSpaceInfo* nameSpaces,
                                bool unlessQualified) {
    std::vector<std::string_view> parts = splitNonEmpty(key, '$');
    std::string uri = parts.size() >= 3 ? std::string(parts[1]) : std::string();
    std::string bare = parts.size() >= 3 ? std::string(parts[2]) : key;
    std::string prefix;
    // There is no break, so the last namespace with the URI wins.
    for (ListNameSpaceInfo* ns = nameSpaces; ns; ns = ns->next)
        if (ns->URI == uri) prefix = ns->ID;
    if (!prefix.empty() && prefix != "ipdr" &&
        !(unlessQualified && bare.find(':') != std::string::npos))
        return prefix + ":" + bare;
    return bare;
}

// Pairs fields with the service type's attributes by position. After a failure, values already
// appended stay in *values for the caller to free. The shape points into the service type, which
// must outlive it.
int parseRecordValues(std::string_view recordLine, FNFType* serviceType,
                      ListNameSpaceInfo* nameSpaces, IPDRDataNode** values, RecordShape* shape,
                      int* errorCode) {
    if (!serviceType || !errorCode || !values || !shape) {
        if (errorCode) *errorCode = 20;
        return 2;
    }
    shape->present.clear();
    shape->structure = false;
    if (recordLine.size() > IPDR_MAX_RECORD_LINE) {
        std::fprintf(stderr, "record line of %zu characters is longer than %zu\n",
                     recordLine.size(), IPDR_MAX_RECORD_LINE);
        return fail(errorCode, IPDR_INPUT_TOO_LONG);
    }
    // An empty line counts as success with no values and an empty shape.
    if (recordLine.empty()) {
        std::printf("error");
        return 0;
    }
    std::string line(recordLine);
    // Escaped commas become placeholders first, so that the search for "," below finds only real
    // separators; each field gets its commas back once it is cut out.
    encodeCommaEscapes(line);
    // With a count of 3 this is 2: the fields at index 0 and 1 end at the next comma, and the
    // third takes the rest of the line, commas included. A count of 0 gives -1, so the first field
    // takes the whole line.
    const int lastField = static_cast<int>(recordFieldCount) - 1;
    size_t pos = 0;
    int fieldIndex = 0;
    std::string field;
    // A line may end early: attributes left without a field are simply absent from the record.
    for (ListAttributeDescriptor* node = serviceType->attributeList_; node && pos < line.size();
         node = node->next) {
        size_t end = line.size();
        if (fieldIndex < lastField) {
            end = line.find(',', pos);
            if (end == std::string::npos) end = line.size();
        }
        // From here on the index counts from 1, as messages name fields, so `fieldIndex >
        // lastField` below means the last field or one after it.
        ++fieldIndex;
        const std::string_view raw = std::string_view(line).substr(pos, end - pos);
        field.assign(raw);
        // After a field that ran to the end, this passes the line's size, which ends the loop and
        // skips the check for extra fields.
        pos = end + 1;
        decodeCommaPlaceholders(field);
        if (field.size() > IPDR_MAX_FIELD) {
            std::fprintf(stderr, "field %d of %zu characters is longer than %zu\n", fieldIndex,
                         field.size(), IPDR_MAX_FIELD);
            return fail(errorCode, IPDR_INPUT_TOO_LONG);
        }
        AttributeDescriptor* attribute = node->pAttributeDescriptor;
        // A node without a descriptor still uses up its field, so later fields keep their
        // attributes.
        if (!attribute) continue;
        // The schema type loses its prefix once; later lines find it cut.
        if (attribute->schemaType.find(':') != std::string::npos)
            attribute->schemaType = withoutNamePrefix(attribute->schemaType);
        if (field.empty()) continue;
        // Set before the value is read, so that a message refusing it can name this field.
        InputPosition& at = currentInputPosition();
        at.field = fieldIndex;
        at.attribute = attribute;
        at.nameSpaces = nameSpaces;
        at.unlessQualified = true;
        if (fieldIndex > lastField) {
            // The last field runs to the end of the line; a "," after a bracketed value there
            // starts fields that the field-name line does not name.
            const std::string tail = textAfterBracketedValue(*attribute, raw);
            const size_t comma = tail.find(',');
            if (comma != std::string::npos &&
                !noExtraFields(std::string_view(tail).substr(comma + 1), fieldIndex,
                               "fields its field-name line names"))
                return fail(errorCode, IPDR_INPUT_MALFORMED);
        }
        bool structure = false;
        int rc = appendFieldValue(attribute, field, serviceType, values, &structure);
        if (rc != 0) return fail(errorCode, rc);
        // Added only after its value was appended without error, and in field order, so that the
        // descriptors built from the shape follow the order of the values.
        shape->present.push_back(attribute);
        shape->structure = shape->structure || structure;
    }
    // Fields beyond the record type's last attribute would go nowhere.
    if (pos < line.size() && !noExtraFields(std::string_view(line).substr(pos), fieldIndex,
                                            "attributes of its record type"))
        return fail(errorCode, IPDR_INPUT_MALFORMED);
    return 0;
}

void distinctDefinitions(const ListAttributeDescriptor* definitions,
                         std::vector<const AttributeDescriptor*>* out) {
    // A schema may declare hundreds of thousands of elements: the names met are looked up in
    // a hash set, so that this is one pass over the list, not one per entry.
    out->clear();
    size_t count = 0;
    for (const ListAttributeDescriptor* node = definitions; node; node = node->next) ++count;
    // The set holds views of the names in the definition list, so those strings must not change
    // during the pass. A second entry of a name fails to insert, which keeps the first.
    std::unordered_set<std::string_view> held;
    held.reserve(count);
    for (; definitions; definitions = definitions->next) {
        const AttributeDescriptor* d = definitions->pAttributeDescriptor;
        if (d && held.insert(d->attributeName).second) out->push_back(d);
    }
}

// Call it after parseRecordValues has succeeded for the line: the shape comes from there, and
// reading a structure cuts the definition names that are compared and copied here.
int buildRecordType(FNFType* serviceType, ListNameSpaceInfo* nameSpaces, const RecordShape& shape,
                    FNFType* type, int* errorCode,
                    std::vector<const AttributeDescriptor*>* distinct) {
    type->serviceType_ = serviceType->serviceType_;
    ListAttributeDescriptor** tail = &type->attributeList_;
    while (*tail) tail = &(*tail)->next;
    for (const AttributeDescriptor* attribute : shape.present) {
        int rc = appendRecordDescriptor(attribute, nameSpaces, tail);
        if (rc != 0) return fail(errorCode, rc);
        tail = &(*tail)->next;
    }
    if (shape.structure) {
        std::vector<const AttributeDescriptor*> local;
        if (!distinct) distinct = &local;
        // A list filled for an earlier record is used as it is, so a caller must not carry one
        // over to another service type.
        if (distinct->empty()) distinctDefinitions(serviceType->definitionList_, distinct);
        int rc = copyDefinitions(*distinct, &type->definitionList_);
        if (rc != 0) return fail(errorCode, rc);
    }
    return 0;
}

// Parses the line into record.values, then builds record.type from the shape found. Expects a new
// record, since the type pointer is overwritten without freeing an earlier one.
int buildRecordValues(std::string_view recordLine, FNFType* serviceType,
                      ListNameSpaceInfo* nameSpaces, RecordValues& record, int* errorCode) {
    if (!serviceType || !errorCode) {
        if (errorCode) *errorCode = 20;
        return 2;
    }
    // An overlong line gets no type, but parseRecordValues refuses it by the same limit, so the
    // null type never reaches buildRecordType.
    if (recordLine.size() <= IPDR_MAX_RECORD_LINE) {
        record.type = newFNFType();
        if (!record.type) return fail(errorCode, 61);
    }
    RecordShape shape;
    if (parseRecordValues(recordLine, serviceType, nameSpaces, &record.values, &shape, errorCode) !=
        0)
        return 2;
    return buildRecordType(serviceType, nameSpaces, shape, record.type, errorCode);
}

}  // namespace ipdr::detail
