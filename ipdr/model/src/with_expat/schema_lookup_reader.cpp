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

// Gives every failure the same return value, 2; the particular code goes to *errorCode when the
// caller supplied one.
int fail(int* errorCode, int code) {
    if (errorCode) *errorCode = code;
    return 2;
}

int parseLookupFile(const std::string& path, SchemaLookupState* state,
                    IPDRCommonParameters* context, ipdr::detail::SchemaChainGuard* guard,
                    int* errorCode) {
    ipdr::detail::SchemaFile file;
    if (!file.open(path)) return fail(errorCode, 105);
    // generateSchemaLookup passes one guard for the whole chain of files, and a file whose id it
    // refuses ends the walk. parseSchemaLookupFile reads a single file and passes none.
    if (guard && !guard->enter(file.id())) return fail(errorCode, 136);
    // This parser does no namespace processing, so prefixes stay in the names and xmlns
    // declarations arrive as ordinary attributes, which schemaStart depends on.
    ipdr::detail::XmlParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser) return fail(errorCode, 133);
    state->parser = parser.get();
    // The service-type reader reads the same file next: its events are kept for it.
    const ipdr::detail::SchemaParseHandlers handlers{
        state, schemaLookupStartElement, schemaLookupEndElement, schemaLookupCharacterData};
    int code = ipdr::detail::parseKeepingElements(file, parser.get(), handlers,
                                                  ipdr::detail::serviceTypeReaderElement, 61, 135);
    // The handle frees the parser on return, while the state lives on; the borrowed pointer is
    // dropped before the result is examined, so a failed parse does not keep it either.
    state->parser = nullptr;
    if (code != 0) return fail(errorCode, code);
    // The turn is taken first, so the first file completed uses it up even when there is no
    // context. A version already present in the context is left alone.
    if (ipdr::detail::takeContextVersionTurn() && context && context->version.empty()) {
        const std::string& version = ipdr::detail::lookupSchemaVersion();
        if (version == "3.5" || version == "3.1") context->version = version;
    }
    return 0;
}

void nullWhenEmpty(std::string& text) {
    if (text.empty()) text = kNull;
}

// Turns a file element into the lookup's element in place: keyed, with IPDR type names, the
// texts the file left empty set to "<null>". The record and its lists stay where they are, so
// a long schema is neither copied nor held twice.
void makeLookupElement(const SchemaLookup& lookup, const std::string& targetNamespace,
                       SchemaElement& e) {
    // Service type "T", namespace "urn:n" and name "abc:x" give the key "T$urn:n$abc:x"; the 2 in
    // the reservation is for the two separators.
    std::string key;
    key.reserve(lookup.serviceType_.size() + targetNamespace.size() + e.attributeName_.size() + 2);
    key.append(lookup.serviceType_).append("$").append(targetNamespace).append("$");
    key.append(e.attributeName_);
    e.attributeName_ = std::move(key);
    std::string declared = e.attributeType_.empty() ? kNull : e.attributeType_;
    std::string::size_type colon = declared.find(':');
    std::string t = colon == std::string::npos ? declared : declared.substr(colon + 1);
    std::string type = t;
    std::string derived = t;
    // "ipdr:dateTime" is cut to "dateTime", which is not a known name: type becomes "int" and then
    // "INTEGER", derived stays "dateTime". An element without a type goes in as "<null>" and gets
    // "UTF8_ARRAY" for both, while complexAttributeType_ stays "<null>".
    if (!isKnownLookupType(t.c_str())) mapDerivedLookupType(&type, &derived);
    convLookupTypeToAttributeType(&type);
    convLookupTypeToAttributeType(&derived);
    e.attributeType_ = std::move(type);
    e.complexAttributeType_ = std::move(t);
    e.derivedType_ = std::move(derived);
    for (std::string* text : {&e.documentation_, &e.unit_, &e.reference_, &e.status_})
        nullWhenEmpty(*text);
}

// Frees the state at the end of each round of the walk, and also when a failure returns from the
// middle of one.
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
    // Follows the chain of base types until passes reaches 2. A file without a base sets 2 at
    // once. The base "ipdr:IPDRType" counts one, and when its location is IPDRTypes.xsd that file
    // is not parsed: the name counts once more and the loop ends. Started on that file, the loop
    // counts it twice.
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
        // The first service type found names the whole lookup; files read later take it over, so
        // the elements of base types get the same key prefix.
        if (lookup->serviceType_.empty())
            lookup->serviceType_ = s->lookup->serviceType_;
        else
            s->lookup->serviceType_ = lookup->serviceType_;

        // The file's elements become the lookup's, in place; those of a later file (a base
        // type) come first.
        ListSchemaElement* fileElements = std::exchange(s->lookup->elementList_, nullptr);
        // The tail may point into the list just taken away, so it must not outlive the detachment.
        s->elementTail = nullptr;
        // link addresses the pointer that leads to the next node. An entry without an element can
        // thus be unlinked without a special case for the head, and after the loop link is where
        // the older list is attached.
        ListSchemaElement** link = &fileElements;
        try {
            while (ListSchemaElement* n = *link) {
                if (!n->pSchemaElement) {
                    *link = n->next;
                    delete n;
                    continue;
                }
                makeLookupElement(*lookup, s->targetNamespace, *n->pSchemaElement);
                link = &n->next;
            }
        } catch (const std::bad_alloc&) {
            // The detached list belongs to neither the state nor the lookup at this point, so it
            // has to be freed here. Elements from files already finished stay in the lookup.
            freeListSchemaElement(&fileElements);
            return fail(errorCode, 61);
        }
        *link = lookup->elementList_;
        // For a file without elements link is still &fileElements, so the splice above makes it
        // the older list and this assignment changes nothing.
        lookup->elementList_ = fileElements;

        if (!s->base) {
            passes = 2;
        } else {
            if (*s->base == kIpdrBaseType) ++passes;
            path = ipdr::detail::resolveSchemaLocation(path, s->schemaLocation);
        }
    }
    return 0;
}
