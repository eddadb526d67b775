// Schema validation of the structure members of a record: mandatory members present in the
// record's structure definitions and member arrays within their maximum occurrence.
//
// A structure type of the schema is a lookup element with member names (its member classes
// and maximum occurrences beside them). Its members are checked only when the record defines
// that structure type in its definitionList_, that is when the record carries a value of it;
// names are compared without their "prefix:".
#include <cstdlib>
#include <string>
#include <string_view>

#include "ipdr/context.h"
#include "ipdr/validation.h"
#include "schema_key_pieces.h"
#include "schema_list_tail.h"

namespace {

constexpr int kMissingMember = 51;   // "Mandatory attribute defined in schema is not found"
constexpr int kMemberTooLarge = 82;  // "Subscript out of range"

int result(int* errorCode, int code, int level) {
    if (errorCode) *errorCode = code;
    return level;
}

std::string_view bareName(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The descriptor of the record's definitions with the bare name, or NULL.
const AttributeDescriptor* findDefinition(ListAttributeDescriptor* definitions,
                                          std::string_view name) {
    for (ListAttributeDescriptor* n = definitions; n; n = n->next) {
        if (n->pAttributeDescriptor && bareName(n->pAttributeDescriptor->attributeName) == name) {
            return n->pAttributeDescriptor;
        }
    }
    return nullptr;
}

// Calls `check` (element, member name, class, maximum occurrence) for every member of every
// structure type of the service type's lookup that the record defines, in element order; a
// non-zero result ends the walk and is returned.
template <typename Check>
int forEachUsedMember(IPDRCommonParameters* context, const char* serviceType,
                      ListAttributeDescriptor* definitions, Check check) {
    SchemaLookup* lookup = ipdr::detail::findLookup(context->pSchema, serviceType);
    if (!lookup) return 0;
    for (ListSchemaElement* n = lookup->elementList_; n; n = n->next) {
        const SchemaElement* element = n->pSchemaElement;
        if (!element || !element->memberNames_) continue;
        const std::string typeKeyName = ipdr::detail::keyPiece(element->attributeName_, 2);
        if (!findDefinition(definitions, bareName(typeKeyName))) continue;
        const ListString* cls = element->memberClasses_;
        const ListString* size = element->memberSizes_;
        for (const ListString* name = element->memberNames_; name; name = name->next) {
            int rc = check(*element, bareName(name->text), cls ? cls->text : std::string(),
                           size ? size->text : std::string());
            if (rc != 0) return rc;
            if (cls) cls = cls->next;
            if (size) size = size->next;
        }
    }
    return 0;
}

}  // namespace

int getMandatoryAttributesFromSchemaForStructures(IPDRCommonParameters* context,
                                                  ListString** mandatory, const char* serviceType,
                                                  ListAttributeDescriptor* definitions,
                                                  int* errorCode) {
    if (!context || !serviceType || !mandatory) return result(errorCode, 20, 2);
    ListString** tail = mandatory;
    while (*tail) tail = &(*tail)->next;
    return forEachUsedMember(context, serviceType, definitions,
                             [&](const SchemaElement& element, std::string_view member,
                                 const std::string& cls, const std::string&) {
                                 if (cls != "Mandatory") return 0;
                                 // A key like the attribute keys: the structure's service type and
                                 // namespace.
                                 std::string key =
                                     ipdr::detail::keyPiece(element.attributeName_, 0) + "$" +
                                     ipdr::detail::keyPiece(element.attributeName_, 1) + "$" +
                                     std::string(member);
                                 ListString* one = nullptr;
                                 if (appendListString(&one, key.c_str()) != 0)
                                     return result(errorCode, 61, 2);
                                 tail = ipdr::detail::adoptAtTail(tail, one);
                                 return 0;
                             });
}

int checkForMandatoryAttrInFNFDataForStructures(ListString* mandatory,
                                                ListAttributeDescriptor* definitions,
                                                int* errorCode) {
    if (!mandatory || !definitions) return result(errorCode, 20, 2);
    for (ListString* key = mandatory; key; key = key->next) {
        const std::string name = ipdr::detail::keyPiece(key->text, 2);
        if (!findDefinition(definitions, bareName(name))) {
            return result(errorCode, kMissingMember, 1);
        }
    }
    return 0;
}

int validateArraySizeForAttributesFromSchemaForStructures(IPDRCommonParameters* context,
                                                          const char* serviceType,
                                                          ListAttributeDescriptor* definitions,
                                                          int* errorCode) {
    if (!context || !serviceType) return result(errorCode, 20, 2);
    return forEachUsedMember(context, serviceType, definitions,
                             [&](const SchemaElement&, std::string_view member, const std::string&,
                                 const std::string& size) {
                                 const AttributeDescriptor* d = findDefinition(definitions, member);
                                 if (!d) return result(errorCode, kMissingMember, 1);
                                 // No maximum (or 0): a single value; -1: unbounded; n: at most n
                                 // elements. An unbounded array (-1) in a bounded member is too
                                 // large.
                                 long maximum =
                                     size.empty() ? 0 : std::strtol(size.c_str(), nullptr, 10);
                                 if (maximum == -1) return 0;
                                 if (maximum < 0) maximum = 0;
                                 if (d->noOfElements < 0 || d->noOfElements > maximum) {
                                     return result(errorCode, kMemberTooLarge, 1);
                                 }
                                 return 0;
                             });
}
