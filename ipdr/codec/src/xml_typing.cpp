// Typing of converted XML records: descriptor types from the schema lookups, then text values
// turned into typed scalars, arrays and structures.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/validation.h"
#include "ipdr/xml_reader.h"
#include "ipdr/xml_writer.h"
#include "xml_parse_state.h"
#include "xml_read_support.h"

using ipdr::detail::findDescriptor;
using ipdr::detail::localName;
using ipdr::detail::TypedText;

namespace {

// "Invalid Schema": structure definitions that nest deeper than any real service type.
constexpr int kTooDeepCode = 60;

// Returns 2 along with setting the code, so that a caller can store the code and leave in one
// statement.
int fail(int code, int* errorCode) {
    *errorCode = code;
    return 2;
}

// Looks `key` up and copies the element's types into `d`. 0; 1 with 53 when the schema does
// not hold the key; 2 after recording a failed search.
int typeFromSchema(IPDRCommonParameters* ctx, AttributeDescriptor& d, const std::string& key,
                   bool takeTypes, int* errorCode) {
    // The smart pointer owns the element, so each return below releases it.
    ipdr::detail::SchemaElementPtr element(newSchemaElement());
    if (!element) return fail(61, errorCode);
    const int result = getSchemElementFromAttributeName(ctx, element.get(), key.c_str(), errorCode);
    if (result == 1) {
        errorHandler(ctx, errorCode, "getSchemElementFromAttributeName");
    } else if (result != 0) {
        exceptionHandler(ctx, errorCode, "getSchemElementFromAttributeName");
        return 2;
    }
    // Without takeTypes the search still runs, so a failed search is noticed, but a missing
    // element is no warning and `d` stays unchanged.
    if (!takeTypes) return 0;
    // An empty name after the search means that nothing matched. `d` then keeps the types it had.
    if (element->attributeName_.empty()) {
        *errorCode = 53;
        return 1;
    }
    d.attributeType = element->attributeType_;
    d.derivedType = element->derivedType_;
    return 0;
}

// Gives each attribute its types under the key service type, namespace URI and name joined by "$":
// service S, URI U and attribute a are looked up as "S$U$a". It stops at the first nonzero result,
// and attributes handled before that keep their new types.
int typeAttributes(IPDRCommonParameters* ctx, FNFData* record, const std::string& serviceType,
                   int* errorCode) {
    for (ListAttributeDescriptor* node = record->attributeList_; node != nullptr;
         node = node->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (d == nullptr) continue;
        std::string uri;
        // An unresolved prefix ends the loop with 1, which the record reader treats as a warning
        // and not as a failure.
        if (ipdr::detail::prefixUri(ctx, d->attributeName, &uri, errorCode) != 0) return 1;
        const int result = typeFromSchema(ctx, *d, serviceType + "$" + uri + "$" + d->attributeName,
                                          true, errorCode);
        if (result != 0) return result;
    }
    return 0;
}

// Shared entry check for both descriptor typing functions. Null arguments fail with 2, while a
// lookup that is not loaded gives 1 with code 93, leaving the record untouched.
int checkTypingArguments(IPDRCommonParameters* ctx, FNFData* record, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (ctx == nullptr || record == nullptr) return fail(20, errorCode);
    if (!ipdr::detail::schemaLookupLoaded(ctx)) {
        *errorCode = 93;
        return 1;
    }
    return 0;
}

// Takes over a value that needs no typing: texts are copied, element and instance lists move.
int keepValue(IPDRDataNode** list, IPDRDataNode& value) {
    int result = 0;
    if (value.typeCode_ == ARRAY) {
        result = appendListIPDRDataArray(list, value.arrayElements_, value.noOfElements_, ARRAY);
        // The elements now belong to the new list. Clearing the old pointer keeps them from being
        // released a second time when the old values are freed.
        value.arrayElements_ = nullptr;
    } else if (value.typeCode_ == STRUCTURE) {
        result = appendListIPDRDataStructure(list, value.structureArray_, STRUCTURE);
        // Cleared for the same reason as the element list above: the instances have a new owner.
        value.structureArray_ = nullptr;
    } else if (value.typeCode_ == BYTE_ARRAY || value.typeCode_ == UTF8_ARRAY ||
               value.typeCode_ == BOOLEAN) {
        result = appendListIPDRData(list, value.value_.IPDRUTF8Array_, value.typeCode_);
    } else {
        // HYPER, UNSIGNED_HYPER, DOUBLE and FLOAT values are passed by address, so the local copy
        // has to live until the append returns. The remaining types travel inside the pointer
        // argument itself. This split has to agree with how appendListIPDRData reads its argument
        // for each type code.
        IPDRValue copy = value.value_;
        void* argument = IPDRValueArgument(copy.IPDRLong_);
        if (value.typeCode_ == HYPER || value.typeCode_ == UNSIGNED_HYPER ||
            value.typeCode_ == DOUBLE || value.typeCode_ == FLOAT) {
            argument = &copy;
        }
        result = appendListIPDRData(list, argument, value.typeCode_);
    }
    return result;
}

// Null stands both for a value that is not text and for a text value without a string, so callers
// need only one test.
const char* textOf(const IPDRDataNode& value) {
    return value.typeCode_ == UTF8_ARRAY ? value.value_.IPDRUTF8Array_ : nullptr;
}

// Converts a scalar text value by `name` and appends it; other values are kept.
int appendScalar(IPDRDataNode** list, IPDRDataNode& value, const std::string& name,
                 int* errorCode) {
    const char* text = textOf(value);
    TypedText typed;
    const ipdr::detail::TextConversion conversion =
        text == nullptr ? ipdr::detail::TextConversion::kNoConversion
                        : ipdr::detail::convertText(name, text, &typed, errorCode);
    if (conversion == ipdr::detail::TextConversion::kRefused) return 2;
    // Reached for values without text and for names that have no conversion; both are carried over
    // with their type code unchanged.
    if (conversion == ipdr::detail::TextConversion::kNoConversion) {
        return keepValue(list, value) == 0 ? 0 : fail(61, errorCode);
    }
    return appendListIPDRData(list, ipdr::detail::valueArgument(typed), typed.typeCode) == 0
               ? 0
               : fail(61, errorCode);
}

// Converts texts into an element list. 0, or 2 with the code (61 when memory runs out, the
// conversion's code for a refused text).
int convertElements(const std::vector<const char*>& texts, const std::string& name,
                    ArrayElementNode** elements, int32_t* typeCode, int* errorCode) {
    // The probe is converted only for its type code, so that a list without any texts still gets
    // one. Its outcome goes to `ignored`, which keeps the caller's errorCode untouched.
    TypedText probe;
    int ignored = 0;
    ipdr::detail::convertText(name, "", &probe, &ignored);
    *typeCode = probe.typeCode;
    // Points at the empty slot after the last node, so each append starts there and does not walk
    // the list from its head again.
    ArrayElementNode** tail = elements;
    for (const char* text : texts) {
        TypedText typed;
        if (ipdr::detail::convertText(name, text, &typed, errorCode) ==
            ipdr::detail::TextConversion::kRefused) {
            // Elements converted so far stay in *elements, and the caller has to free them.
            return 2;
        }
        if (appendListArrayElement(tail, ipdr::detail::valueArgument(typed), typed.typeCode) != 0) {
            return fail(61, errorCode);
        }
        while (*tail != nullptr) tail = &(*tail)->next;
    }
    return 0;
}

// Turns one value into a typed array value on `list`. Parsed arrays supply their texts, a single
// text becomes an array of one, and anything else is kept as it is.
int typeArray(const AttributeDescriptor& d, IPDRDataNode& value, IPDRDataNode** list,
              int* errorCode) {
    // The pointers are borrowed from `value`, so the old value must outlive the conversion.
    std::vector<const char*> texts;
    if (value.typeCode_ == ARRAY) {
        for (ArrayElementNode* e = value.arrayElements_; e != nullptr; e = e->next) {
            // Elements without text are skipped, and the new array is counted by the texts found:
            // three parsed elements of which one is null give an array of two.
            if (e->typeCode_ == UTF8_ARRAY && e->value_.IPDRUTF8Array_ != nullptr) {
                texts.push_back(e->value_.IPDRUTF8Array_);
            }
        }
    } else if (const char* text = textOf(value); text != nullptr) {
        texts.push_back(text);
    } else {
        return keepValue(list, value) == 0 ? 0 : fail(61, errorCode);
    }
    ArrayElementNode* elements = nullptr;
    int32_t code = 0;
    if (convertElements(texts, ipdr::detail::conversionName(d), &elements, &code, errorCode) != 0) {
        if (elements != nullptr) freeListArrayElement(elements);
        return 2;
    }
    // Once appended, the elements belong to the value list; until then this function must free
    // them itself.
    if (appendListIPDRDataArray(list, elements, static_cast<int>(texts.size()), ARRAY) != 0) {
        freeListArrayElement(elements);
        return fail(61, errorCode);
    }
    return 0;
}

// Types the members of one instance of `typeName`, taking parsed members from `cursor`
// (left after the last one used) and appending typed members to *members.
int typeInstance(std::string typeName, FNFData* record, StructureMemberNode*& cursor,
                 StructureMemberNode** members, int depth, int* errorCode) {
    // The outermost type starts at depth 0 and each nested structure adds one. Without the limit,
    // a definition that contains itself would recurse without end.
    if (depth > ipdr::detail::kMaxDefinitionDepth) return fail(kTooDeepCode, errorCode);
    const AttributeDescriptor* type =
        ipdr::detail::findDefinition(record->definitionList_, localName(typeName));
    // A type without a definition adds no members and leaves the cursor where it was, and this is
    // not an error.
    if (type == nullptr) return 0;
    // Sizes run parallel to the names, by position. When the size list is shorter, the remaining
    // members have no size text and take at most one element.
    const ListString* size = type->memberSizeList;
    for (const ListString* m = type->memberNameList; m != nullptr; m = m->next) {
        const char* sizeText = size != nullptr ? size->text.c_str() : nullptr;
        if (size != nullptr) size = size->next;
        AttributeDescriptor* md = ipdr::detail::findDefinition(record->definitionList_, m->text);
        if (md == nullptr) {
            // An undefined member still uses up one parsed member, so that the members after it
            // stay matched with their own values.
            if (cursor != nullptr) cursor = cursor->next;
            continue;
        }
        md->schemaType = localName(md->schemaType);
        // A nested structure is flattened: it shares the cursor and the output list and takes no
        // parsed member for itself. With members a, s holding b and c, and then d, the parsed
        // members 1 to 4 go to a, b, c and d.
        if (checkForBasicType(md->schemaType.c_str()) != 1) {
            if (typeInstance(md->schemaType, record, cursor, members, depth + 1, errorCode) != 0) {
                return 2;
            }
            continue;
        }
        // Held as unsigned, so a negative result would also fall outside the range and be refused
        // with code 23.
        const unsigned code = convAttributeTypeToTypeCode(md->attributeType.c_str());
        if (code < static_cast<unsigned>(INTEGER) || code > static_cast<unsigned>(UNSIGNED_SHORT)) {
            return fail(23, errorCode);
        }
        std::string name;
        // The conversion name comes from conversionName when the derived type differs from the
        // attribute type; when they are equal, the upper-case attribute type is enough.
        if (md->attributeType != md->derivedType) {
            name = ipdr::detail::conversionName(*md);
        } else {
            convToUpperCase(md->attributeType.c_str(), &name);
        }
        // The cursor moves on before any conversion, so each basic member uses exactly one parsed
        // member. When they run out, `parsed` is null and the member is added with no elements.
        const StructureMemberNode* parsed = cursor;
        if (cursor != nullptr) cursor = cursor->next;
        int count = 0;
        if (sizeText != nullptr) {
            // Size "3" gives 3, while "-1" takes the parsed count, say 5. If "-1" meets no parsed
            // member, atoi gives -1, which the lower limit below turns into 1.
            count = std::strcmp(sizeText, "-1") == 0 && parsed != nullptr ? parsed->noOfElements_
                                                                          : std::atoi(sizeText);
        }
        std::vector<const char*> texts;
        // A size of 0 or a missing size means a single value, so one element is still read.
        const int wanted = count >= 1 ? count : 1;
        // Null texts do not count towards the limit: with size 2 and the elements x, null, y, z,
        // the result is x and y.
        for (ArrayElementNode* e = parsed != nullptr ? parsed->arrayElements_ : nullptr;
             e != nullptr && static_cast<int>(texts.size()) < wanted; e = e->next) {
            if (e->value_.IPDRUTF8Array_ != nullptr) texts.push_back(e->value_.IPDRUTF8Array_);
        }
        ArrayElementNode* elements = nullptr;
        int32_t typeCode = 0;
        if (convertElements(texts, name, &elements, &typeCode, errorCode) != 0) {
            // Frees only the elements of this member. Members appended earlier stay in *members,
            // and the caller releases them.
            if (elements != nullptr) freeListArrayElement(elements);
            return 2;
        }
        // The end is searched anew for each member, because nested calls append to this same list.
        // The stored count is the number of texts found, not the declared size.
        StructureMemberNode** tail = members;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = new StructureMemberNode{typeCode, static_cast<int32_t>(texts.size()), elements,
                                        nullptr};
    }
    return 0;
}

int typeStructure(AttributeDescriptor& d, FNFData* record, IPDRDataNode& value, IPDRDataNode** list,
                  int* errorCode) {
    // Anything other than a STRUCTURE value counts as having no instances.
    StructureArrayNode* holders = value.typeCode_ == STRUCTURE ? value.structureArray_ : nullptr;
    int available = 0;
    for (StructureArrayNode* h = holders; h != nullptr; h = h->next) ++available;
    // An open count of -1 is replaced in the descriptor itself by the count the first holder
    // carries, so the record later shows the actual number.
    if (d.noOfElements == -1) d.noOfElements = holders != nullptr ? holders->noOfStructures_ : 0;
    // Never more than the holders present, which keeps `holder` non-null in the loop. With two
    // holders, a count of 0 gives 1 and a count of 5 gives 2; with no holders the result is 0.
    const int wanted = std::min(d.noOfElements <= 0 ? 1 : d.noOfElements, available);
    // The typed instances, one holder each; the first holder carries the count.
    StructureArrayNode* typed = nullptr;
    StructureArrayNode** tail = &typed;
    int result = 0;
    StructureArrayNode* holder = holders;
    for (int i = 0; i < wanted && result == 0; ++i, holder = holder->next) {
        StructureMemberNode* cursor =
            holder->structures_ != nullptr ? holder->structures_->members_ : nullptr;
        StructureMemberNode* members = nullptr;
        // The holder is linked in even if this call failed, so that members typed before the
        // failure can be reached by the release at the end.
        result = typeInstance(d.schemaType, record, cursor, &members, 0, errorCode);
        *tail = new StructureArrayNode{i == 0 ? wanted : 0,
                                       new StructureNode{STRUCTURE, members, nullptr}, nullptr};
        tail = &(*tail)->next;
    }
    // With no instances `typed` is null and an empty structure value is appended, which keeps the
    // values in step with the attributes.
    if (result == 0 && appendListIPDRDataStructure(list, typed, STRUCTURE) != 0) {
        result = fail(61, errorCode);
    }
    if (result != 0 && typed != nullptr) freeListStructureArray(typed);
    return result;
}

// Replaces the record's values by `typed`, releasing the old ones with their lists.
void replaceValues(FNFData* record, IPDRDataNode* typed) {
    // Runs only after the new list is complete, since typing reads texts from the old values and
    // moves lists out of them. The lists inside the values go first, while the nodes that lead to
    // them still exist.
    if (record->dataList_ != nullptr) {
        ipdr::detail::releaseValueLists(record->dataList_);
        freeListIPDRData(&record->dataList_);
    }
    record->dataList_ = typed;
}

// Pairs attributes and values by position and builds a new list, which replaces the old one only
// if every pair succeeds. Pairing ends with the shorter list, so values beyond the last attribute
// are not carried over.
int typeValues(FNFData* record, bool withArrays, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (record == nullptr) return fail(20, errorCode);
    IPDRDataNode* typed = nullptr;
    IPDRDataNode** tail = &typed;
    IPDRDataNode* value = record->dataList_;
    for (ListAttributeDescriptor* node = record->attributeList_;
         node != nullptr && value != nullptr; node = node->next, value = value->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        int result = 0;
        ipdr::detail::advanceTail(tail);
        if (d == nullptr) {
            result = keepValue(tail, *value) == 0 ? 0 : fail(61, errorCode);
        } else if (withArrays && checkForBasicType(d->schemaType.c_str()) == 0) {
            result = typeStructure(*d, record, *value, tail, errorCode);
        } else if (withArrays && d->noOfElements != 0) {
            // Zero elements marks a scalar; both a fixed count and -1 lead to an array.
            result = typeArray(*d, *value, tail, errorCode);
        } else {
            result = appendScalar(tail, *value, ipdr::detail::conversionName(*d), errorCode);
        }
        if (result != 0) {
            // Only the new list is released. The record keeps its old value nodes, less any
            // element or instance lists that keepValue has already moved out of them.
            ipdr::detail::releaseValueLists(typed);
            if (typed != nullptr) freeListIPDRData(&typed);
            return 2;
        }
    }
    replaceValues(record, typed);
    return 0;
}

}  // namespace

// Types the attributes only; the definition list is not consulted on this path.
int typeAttributeDescriptorsV31(IPDRCommonParameters* ctx, FNFData* record, int* errorCode) {
    if (const int result = checkTypingArguments(ctx, record, errorCode); result != 0) {
        return result;
    }
    return typeAttributes(ctx, record, localName(record->typeName_), errorCode);
}

int typeAttributeDescriptorsV35(IPDRCommonParameters* ctx, FNFData* record, int* errorCode) {
    if (const int result = checkTypingArguments(ctx, record, errorCode); result != 0) {
        return result;
    }
    const std::string serviceType = localName(record->typeName_);
    // A warning ends the work here as well, so the definitions are looked up only after each
    // attribute has received its types.
    if (const int result = typeAttributes(ctx, record, serviceType, errorCode); result != 0) {
        return result;
    }
    for (ListAttributeDescriptor* node = record->definitionList_; node != nullptr;
         node = node->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (d == nullptr) continue;
        std::string key;
        // True when the name starts with the service type and "$". With service S, the name
        // "S$U$m" is used unchanged as the key and the definition is renamed to "m".
        if (d->attributeName.rfind(serviceType + "$", 0) == 0) {
            // A definition named by its whole key: the key is the name, the name its last piece.
            key = d->attributeName;
            d->attributeName = d->attributeName.substr(d->attributeName.rfind('$') + 1);
        } else {
            std::string uri;
            if (ipdr::detail::prefixUri(ctx, d->attributeName, &uri, errorCode) != 0) return 1;
            key = serviceType + "$" + uri + "$" + d->attributeName;
        }
        // Definitions of structures, or without a schema type, have no basic type to take over.
        // They are still looked up, but their types stay as they are.
        const bool takeTypes = !d->schemaType.empty() && d->schemaType != "structure";
        const int result = typeFromSchema(ctx, *d, key, takeTypes, errorCode);
        if (result != 0) return result;
    }
    return 0;
}

int typeIPDRDataV31(FNFData* record, int* errorCode) {
    // Without arrays, each value that has a descriptor is treated as a scalar, whatever its
    // element count or schema type.
    return typeValues(record, false, errorCode);
}

int typeIPDRDataV35(FNFData* record, int* errorCode) {
    return typeValues(record, true, errorCode);
}

// Types a single instance on request and appends its members to *members. The record's own values
// are not replaced.
int typeStructureInstance(char* typeName, FNFData* record, StructureMemberNode** members,
                          int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (typeName == nullptr || record == nullptr || members == nullptr) {
        return fail(20, errorCode);
    }
    // Cuts the prefix in the caller's buffer, so typeName must be writable: "p:Flow" becomes
    // "Flow". The ranges overlap, hence memmove, and the extra byte carries the terminator along.
    if (char* colon = std::strchr(typeName, ':'); colon != nullptr) {
        std::memmove(typeName, colon + 1, std::strlen(colon + 1) + 1);
    }
    // Stays null when the record has no structure instance; defined basic members then come out
    // with no elements.
    StructureMemberNode* cursor = nullptr;
    for (IPDRDataNode* value = record->dataList_; value != nullptr; value = value->next) {
        if (value->typeCode_ == STRUCTURE && value->structureArray_ != nullptr &&
            value->structureArray_->structures_ != nullptr) {
            // Only the first instance of the first filled structure value is used.
            cursor = value->structureArray_->structures_->members_;
            break;
        }
    }
    // On failure, members typed before the error remain in *members for the caller to release.
    return typeInstance(typeName, record, cursor, members, 0, errorCode);
}

// Types the one value that belongs to `descriptor` and appends it to *values, leaving the record's
// value list in place.
int typeArrayValue(AttributeDescriptor* descriptor, FNFData* record, IPDRDataNode** values,
                   int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (descriptor == nullptr || record == nullptr || values == nullptr) {
        return fail(20, errorCode);
    }
    IPDRDataNode* value = record->dataList_;
    for (ListAttributeDescriptor* node = record->attributeList_;
         node != nullptr && value != nullptr; node = node->next, value = value->next) {
        // Compared by address, not by name, so the descriptor must be the very object in the
        // record's attribute list; a copy would not be found.
        if (node->pAttributeDescriptor == descriptor) {
            // A value that is neither an array nor a text goes through keepValue, which can move
            // its instance list out of the record.
            return typeArray(*descriptor, *value, values, errorCode);
        }
    }
    // An unknown descriptor, or one without a value at its position, gives success with nothing
    // appended.
    return 0;
}
