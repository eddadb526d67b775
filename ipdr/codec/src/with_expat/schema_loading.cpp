// Document schema loading: checks a document's namespaces against its default namespace and
// loads one schema lookup per service-definition URI into the context's Schema.
#include "ipdr/schema_loading.h"

#include <new>
#include <string>

#include "ipdr/conversions.h"
#include "ipdr/lookup_reader.h"
#include "ipdr/schema.h"

namespace {

int fail(int* errorCode, int code) {
    if (errorCode) *errorCode = code;
    return 2;
}

// 0, 86 or 91 for the namespace list against the default namespace URI.
int checkNameSpaces(const ListNameSpaceInfo* nameSpaces, const char* defaultNameSpaceURI) {
    std::string lowerDefault;
    convToLowerCase(defaultNameSpaceURI, &lowerDefault);
    for (const ListNameSpaceInfo* n = nameSpaces; n; n = n->next) {
        if (n->ID.empty()) {
            std::string lowerURI;
            convToLowerCase(n->URI.c_str(), &lowerURI);
            if (lowerURI != lowerDefault) return 86;
        } else if (n->URI == defaultNameSpaceURI) {
            return 91;
        }
    }
    return 0;
}

}  // namespace

int setSchemaData(IPDRCommonParameters* context, ListNameSpaceInfo* nameSpaces,
                  ListServiceDefinitionURI* serviceDefinitionURIs, const char* defaultNameSpaceURI,
                  int* errorCode) {
    if (!context || !context->pSchema || !serviceDefinitionURIs || !defaultNameSpaceURI)
        return fail(errorCode, 20);
    Schema* schema = context->pSchema;
    schema->loaded = 0;
    if (int code = checkNameSpaces(nameSpaces, defaultNameSpaceURI); code != 0)
        return fail(errorCode, code);

    ListNameSpaceInfo* gathered = nullptr;
    ListSchemaLookup** tail = &schema->lookupList;
    while (*tail) tail = &(*tail)->next;
    int result = 0;
    for (ListServiceDefinitionURI* uri = serviceDefinitionURIs; uri; uri = uri->next) {
        SchemaLookup* lookup = newSchemaLookup();
        if (!lookup) {
            result = fail(errorCode, 61);
            break;
        }
        int code = 0;
        int read = generateSchemaLookup(uri->text.c_str(), lookup, &gathered, context, &code);
        if (read == 1) errorHandler(context, &code, "generateSchemaDescriptor");
        if (read == 2) {
            exceptionHandler(context, &code, "generateSchemaDescriptor");
            freeSchemaLookup(lookup);
            result = fail(errorCode, code);
            break;
        }
        if (lookup->serviceType_.empty()) {
            freeSchemaLookup(lookup);
            result = fail(errorCode, 87);
            break;
        }
        // The lookup just read joins the schema as it is (a copy would only double the work).
        auto* node = new (std::nothrow) ListSchemaLookup{lookup, nullptr};
        if (!node) {
            freeSchemaLookup(lookup);
            result = fail(errorCode, 61);
            break;
        }
        *tail = node;
        tail = &node->next;
    }
    // The namespaces gathered by this call replace the Schema's, also after a failure.
    if (schema->nameSpaceInfo) freeListNameSpaceInfo(&schema->nameSpaceInfo);
    schema->nameSpaceInfo = gathered;
    if (result != 0) return result;
    schema->loaded = 1;
    return 0;
}
