// Schema validation of one record: mandatory attributes, names, order and types against the
// context's schema lookups; fills the record's derived types on the way.
#include <string>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/validation.h"
#include "schema_key_pieces.h"
#include "schema_list_tail.h"

namespace {

// Sets the code and hands back the level, so a fault can be reported in one return statement.
// Level 1 is a fault the caller may report and pass over, level 2 a failure that ends the
// validation; a null `errorCode` loses only the code.
int result(int* errorCode, int code, int level) {
    if (errorCode) *errorCode = code;
    return level;
}

// The URI of the first namespace entry with the ID, if any.
const ListNameSpaceInfo* findNameSpace(const Schema* schema, const std::string& id) {
    // `schema` is dereferenced unchecked: validateAgainstSchema has refused a null one before this
    // runs. With duplicate IDs the first entry wins.
    for (const ListNameSpaceInfo* n = schema->nameSpaceInfo; n; n = n->next)
        if (n->ID == id) return n;
    return nullptr;
}

// Owns a list that is built through `&list`, so every return path frees it, including a list left
// half built by a failed append.
struct StringListHolder {
    ListString* list = nullptr;
    ~StringListHolder() {
        if (list) freeListString(&list);
    }
};

// Checks each attribute in order: name known, position after the previous one, same type;
// copies the derived type. 0, or the level of the first fault with its code.
int checkAttributes(IPDRCommonParameters* context, FNFData* record, const std::string& serviceType,
                    int* errorCode) {
    // Position 0 means "not in the schema", so starting from 0 lets any positive position come
    // first. Gaps are accepted, repeats are not: positions 1, 3, 4 pass, while 1, 3, 3 or 1, 3, 2
    // stop at the third attribute with 132.
    int last = 0;
    for (ListAttributeDescriptor* n = record->attributeList_; n; n = n->next) {
        AttributeDescriptor* d = n->pAttributeDescriptor;
        if (!d) continue;
        std::string prefix;
        getNameSpacePrefix(&prefix, d->attributeName.c_str());
        if (prefix.empty()) return result(errorCode, 103, 2);
        const ListNameSpaceInfo* space = findNameSpace(context->pSchema, prefix);
        if (!space) return result(errorCode, 118, 1);
        // The name keeps its prefix inside the key: service type "S", URI "u" and attribute "p:a"
        // give "S$u$p:a".
        std::string key = serviceType + "$" + space->URI + "$" + d->attributeName;

        int position = 0;
        int code = 0;
        if (getAttributePositionFromSchema(context, key.c_str(), &position, &code) != 0)
            return result(errorCode, code, 2);
        if (position == 0) return result(errorCode, 53, 1);
        if (position <= last) return result(errorCode, 132, 2);
        last = position;

        SchemaElement* element = newSchemaElement();
        if (!element) return result(errorCode, 61, 2);
        // A result of 1 is only reported and the type comparison still runs; 2 ends the check. The
        // element belongs to this loop, so each way out from here must free it.
        int found = getSchemElementFromAttributeName(context, element, key.c_str(), &code);
        if (found == 1) errorHandler(context, &code, "getSchemElementFromAttributeName");
        if (found == 2) {
            exceptionHandler(context, &code, "getSchemElementFromAttributeName");
            freeSchemaElement(element);
            return result(errorCode, code, 2);
        }
        if (element->attributeType_ != d->attributeType) {
            freeSchemaElement(element);
            return result(errorCode, 90, 1);
        }
        // Has to be copied before the element is freed. Attributes handled before a later fault
        // keep the derived type they were given here.
        d->derivedType = element->derivedType_;
        freeSchemaElement(element);
    }
    return 0;
}

// Records a step's result under its label: a warning goes on, a failure ends with 2.
int recordStep(IPDRCommonParameters* context, int step, int* code, const char* label) {
    if (step == 1) errorHandler(context, code, label);
    if (step == 2) exceptionHandler(context, code, label);
    return step == 2 ? 2 : 0;
}

// The structure-member checks, between the mandatory attributes and the attributes one by one.
int checkStructures(IPDRCommonParameters* context, FNFData* record, const std::string& serviceType,
                    int* code) {
    StringListHolder members;
    int step = getMandatoryAttributesFromSchemaForStructures(
        context, &members.list, serviceType.c_str(), record->definitionList_, code);
    if (recordStep(context, step, code, "getMandatoryAttributesFromSchemaForStructures") != 0) {
        return 2;
    }
    // Without a structure in the record there are no mandatory members to look for.
    if (members.list) {
        // The guard around this call is needed because the check answers an empty list with code
        // 20 and level 2, which would end the whole validation.
        step = checkForMandatoryAttrInFNFDataForStructures(members.list, record->definitionList_,
                                                           code);
        if (recordStep(context, step, code, "checkForMandatoryAttrInFNFDataForStructures") != 0) {
            return 2;
        }
    }
    step = validateArraySizeForAttributesFromSchemaForStructures(context, serviceType.c_str(),
                                                                 record->definitionList_, code);
    return recordStep(context, step, code, "validateArraySizeForAttributesFromSchemaForStructures");
}

}  // namespace

// Appends to whatever `*mandatory` already holds. A service type without a lookup gives 0 and
// leaves the list as it was; after a failed append the keys linked so far stay with the caller,
// who frees them.
int getMandatoryAttributesFromSchema(IPDRCommonParameters* context, ListString** mandatory,
                                     const char* serviceType, int* errorCode) {
    if (!context || !serviceType || !mandatory) return result(errorCode, 20, 2);
    SchemaLookup* lookup = ipdr::detail::findLookup(context->pSchema, serviceType);
    if (!lookup) return 0;
    ListString** tail = mandatory;
    for (ListSchemaElement* n = lookup->elementList_; n; n = n->next) {
        if (!n->pSchemaElement || n->pSchemaElement->optional_ != 0) continue;
        ListString* one = nullptr;
        if (appendListString(&one, n->pSchemaElement->attributeName_.c_str()) != 0)
            return result(errorCode, 61, 2);
        tail = ipdr::detail::adoptAtTail(tail, one);
    }
    return 0;
}

// Compares the whole name, prefix included, unlike the structure variant, which strips it. Stops
// at the first missing name with 51; an empty list on either side counts as a bad argument.
int checkForMandatoryAttrInFNFData(ListString* mandatory, ListAttributeDescriptor* attributes,
                                   int* errorCode) {
    if (!mandatory || !attributes) return result(errorCode, 20, 2);
    for (ListString* key = mandatory; key; key = key->next) {
        std::string name = ipdr::detail::keyPiece(key->text, 2);
        bool present = false;
        for (ListAttributeDescriptor* n = attributes; n && !present; n = n->next)
            present = n->pAttributeDescriptor && n->pAttributeDescriptor->attributeName == name;
        if (!present) return result(errorCode, 51, 1);
    }
    return 0;
}

// Runs the mandatory attributes, then the structures, then the attributes one by one. Level 1 from
// the first two stages is reported and passed over, so the result can be 0 despite such reports;
// level 1 from the last stage is returned.
int validateAgainstSchema(IPDRCommonParameters* context, FNFData* record, int* errorCode) {
    if (!context || !record) return result(errorCode, 20, 2);
    if (!context->pSchema || !context->pSchema->lookupList) return result(errorCode, 93, 1);

    std::string serviceType;
    getStringAfterChar(record->typeName_.c_str(), &serviceType, ':');

    StringListHolder mandatory;
    // The steps write their codes here, and `errorCode` receives one only when a step ends the
    // validation.
    int code = 0;
    int step =
        getMandatoryAttributesFromSchema(context, &mandatory.list, serviceType.c_str(), &code);
    if (step == 1) errorHandler(context, &code, "getMandatoryAttributesFromSchema");
    if (step == 2) {
        exceptionHandler(context, &code, "getMandatoryAttributesFromSchema");
        return result(errorCode, code, 2);
    }
    step = checkForMandatoryAttrInFNFData(mandatory.list, record->attributeList_, &code);
    if (step == 1) errorHandler(context, &code, "checkForMandatoryAttrInFNFData");
    if (step == 2) {
        exceptionHandler(context, &code, "checkForMandatoryAttrInFNFData");
        return result(errorCode, code, 2);
    }
    if (checkStructures(context, record, serviceType, &code) != 0)
        return result(errorCode, code, 2);
    return checkAttributes(context, record, serviceType, errorCode);
}
