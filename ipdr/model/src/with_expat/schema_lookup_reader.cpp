// Schema lookup reader: reading one file and walking the schema files of a service definition
// into one SchemaLookup, keyed by service type, target namespace and element name.
#include <new>
#include <string>
#include <utility>

#include "ipdr/context.h"
#include "ipdr/lookup_reader.h"
#include "schema_file_events.h"
#include "schema_file_input.h"
#include "schema_list_tail.h"
#include "schema_lookup_version.h"
#include "schema_parser_handle.h"

namespace {

constexpr const char* kIpdrBaseType = "ipdr:IPDRType";
constexpr const char* kIpdrTypesFile = "IPDRTypes.xsd";
constexpr const char* kNull = "<null>";

int fail(int* errorCode, int code) {
    if (errorCode) *errorCode = code;
    return 2;
}

int parseLookupFile(const std::string& path, SchemaLookupState* state,
                    IPDRCommonParameters* context, ipdr::detail::SchemaChainGuard* guard,
                    int* errorCode) {
    ipdr::detail::SchemaFile file;
    if (!file.open(path)) return fail(errorCode, 105);
    if (guard && !guard->enter(file.id())) return fail(errorCode, 136);
    ipdr::detail::XmlParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser) return fail(errorCode, 133);
    state->parser = parser.get();
    // The service-type reader reads the same file next: its events are kept for it.
    const ipdr::detail::SchemaParseHandlers handlers{
        state, schemaLookupStartElement, schemaLookupEndElement, schemaLookupCharacterData};
    int code = ipdr::detail::parseKeepingElements(file, parser.get(), handlers,
                                                  ipdr::detail::serviceTypeReaderElement, 61, 135);
    state->parser = nullptr;
    if (code != 0) return fail(errorCode, code);
    if (ipdr::detail::takeContextVersionTurn() && context && context->version.empty()) {
        const std::string& version = ipdr::detail::lookupSchemaVersion();
        if (version == "3.5" || version == "3.1") context->version = version;
    }
    return 0;
}

const char* textOrNull(const std::string& text) {
    return text.empty() ? kNull : text.c_str();
}

// The lookup's element for a file element: keyed, with IPDR type names. The file element's
// lists move over (it is dropped with its file).
int addLookupElement(ListSchemaElement*** tail, const SchemaLookup& lookup,
                     const std::string& targetNamespace, SchemaElement& e) {
    std::string key = lookup.serviceType_ + "$" + targetNamespace + "$" + e.attributeName_;
    std::string declared = e.attributeType_.empty() ? kNull : e.attributeType_;
    std::string::size_type colon = declared.find(':');
    std::string t = colon == std::string::npos ? declared : declared.substr(colon + 1);
    std::string type = t;
    std::string derived = t;
    if (!isKnownLookupType(t.c_str())) mapDerivedLookupType(&type, &derived);
    convLookupTypeToAttributeType(&type);
    convLookupTypeToAttributeType(&derived);

    SchemaElement* element = newSchemaElement();
    if (!element) return 61;
    int code = setSchemaElement(element, key.c_str(), type.c_str(), t.c_str(),
                                textOrNull(e.documentation_), derived.c_str(), textOrNull(e.unit_),
                                textOrNull(e.reference_), textOrNull(e.status_), nullptr, nullptr,
                                nullptr, nullptr, e.noOfElements_, e.optional_);
    element->enumerations_ = std::exchange(e.enumerations_, nullptr);
    element->memberNames_ = std::exchange(e.memberNames_, nullptr);
    element->memberClasses_ = std::exchange(e.memberClasses_, nullptr);
    element->memberSizes_ = std::exchange(e.memberSizes_, nullptr);
    auto* one = code == 0 ? new (std::nothrow) ListSchemaElement{element, nullptr} : nullptr;
    if (!one) {
        freeSchemaElement(element);
        return 61;
    }
    **tail = one;
    *tail = &one->next;
    return 0;
}

struct StateHolder {
    SchemaLookupState* state = nullptr;
    ~StateHolder() {
        if (state) freeSchemaLookupState(state);
    }
};

}  // namespace

int parseSchemaLookupFile(const char* path, SchemaLookupState* state, IPDRCommonParameters* context,
                          int* errorCode) {
    if (!state || !state->lookup) return fail(errorCode, 20);
    return parseLookupFile(path ? path : "", state, context, nullptr, errorCode);
}

int generateSchemaLookup(const char* schemaPath, SchemaLookup* lookup,
                         ListNameSpaceInfo** nameSpaces, IPDRCommonParameters* context,
                         int* errorCode) {
    if (!lookup) return fail(errorCode, 20);
    std::string path = schemaPath ? schemaPath : "";
    ipdr::detail::SchemaChainGuard guard;
    int passes = 0;
    while (passes != 2) {
        std::string fileName;
        getFileNameFromPath(path.c_str(), &fileName);
        if (fileName == kIpdrTypesFile) {
            ++passes;
            continue;
        }
        StateHolder holder;
        holder.state = newSchemaLookupState();
        if (!holder.state) return fail(errorCode, 61);
        SchemaLookupState* s = holder.state;
        if (parseLookupFile(path, s, context, &guard, errorCode) != 0) return 2;
        if (s->prefix && nameSpaces)
            appendListNameSpaceInfo(nameSpaces, s->prefix->c_str(), s->targetNamespace.c_str());
        if (lookup->serviceType_.empty())
            lookup->serviceType_ = s->lookup->serviceType_;
        else
            s->lookup->serviceType_ = lookup->serviceType_;

        ListSchemaElement* fileElements = nullptr;
        ListSchemaElement** fileTail = &fileElements;
        for (ListSchemaElement* n = s->lookup->elementList_; n; n = n->next) {
            if (!n->pSchemaElement) continue;
            if (addLookupElement(&fileTail, *lookup, s->targetNamespace, *n->pSchemaElement) != 0) {
                freeListSchemaElement(&fileElements);
                return fail(errorCode, 61);
            }
        }
        // The elements of a later file (a base type) come first.
        if (fileElements) {
            ListSchemaElement* last = fileElements;
            while (last->next) last = last->next;
            last->next = lookup->elementList_;
            lookup->elementList_ = fileElements;
        }

        if (!s->base) {
            passes = 2;
        } else {
            if (*s->base == kIpdrBaseType) ++passes;
            path = ipdr::detail::resolveSchemaLocation(path, s->schemaLocation);
        }
    }
    return 0;
}
