// Service-type schema reader: reading one file and walking the chain of schema files down to
// the IPDR base type, assembling the FNFType (and its selection variant).
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "ipdr/schema_reader.h"
#include "schema_descriptor_version.h"
#include "schema_file_events.h"
#include "schema_file_input.h"
#include "schema_list_tail.h"
#include "schema_parser_handle.h"

namespace {

constexpr const char* kIpdrBaseType = "ipdr:IPDRType";

int fail(int* errorCode, int code) {
    if (errorCode) *errorCode = code;
    return 2;
}

// One file; the guard (when given) refuses a file already read in this chain.
int parseDescriptorFile(const std::string& path, SchemaDescriptorState* state,
                        ipdr::detail::SchemaChainGuard* guard, int* errorCode) {
    ipdr::detail::SchemaFile file;
    if (!file.open(path)) return fail(errorCode, 110);
    if (guard && !guard->enter(file.id())) return fail(errorCode, 109);
    ipdr::detail::XmlParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser) return fail(errorCode, 106);
    XML_SetElementHandler(parser.get(), schemaDescriptorStartElement, schemaDescriptorEndElement);
    int code = resetSchemaDescriptorState(state);
    if (code != 0) return fail(errorCode, 61);
    // A file the lookup reader parsed this run is not parsed again.
    if (ipdr::detail::replayKeptElements(file, state, schemaDescriptorStartElement,
                                         schemaDescriptorEndElement)) {
        return 0;
    }
    XML_SetUserData(parser.get(), state);
    code = file.parse(parser.get(), 61, 108);
    if (code != 0) return fail(errorCode, code);
    return 0;
}

// Frees the declaration and reference lists of the file just read: its descriptors are
// complete, and a long schema's lists would otherwise stay beside them until the next file.
void releaseFileLists(SchemaDescriptorState* s) {
    for (ipdr::TextList* list : {&s->nameList, &s->typeList, &s->schemaTypeList, &s->classList,
                                 &s->referenceList, &s->sizeList})
        list->release();
}

bool isRecordClass(const std::string& attributeClass) {
    return attributeClass == "Optional" || attributeClass == "Mandatory";
}

// Appends a copy of d under the name at *tail (the end link of a list), moving *tail on.
int appendCopy(ListAttributeDescriptor*** tail, const AttributeDescriptor* d, const char* name) {
    ListAttributeDescriptor* one = nullptr;
    int code = appendListAttributeDescriptor(
        &one, name, d->attributeType.c_str(), d->attributeClass.c_str(), d->derivedType.c_str(),
        d->schemaType.c_str(), d->memberNameList, d->memberClassList, d->memberSizeList,
        d->noOfElements);
    *tail = ipdr::detail::adoptAtTail(*tail, one);
    return code;
}

bool isSelected(const char* const* selection, const std::string& name) {
    if (!selection) return false;
    for (; *selection; ++selection)
        if (name == *selection) return true;
    return false;
}

// The part of the chain walk shared by both entry points.
struct ChainWalk {
    SchemaDescriptorState* state = nullptr;
    FNFType* collector = nullptr;
    ~ChainWalk() {
        if (state) freeSchemaDescriptorState(state);
        if (collector) freeFNFType(collector);
    }
};

}  // namespace

int parseSchemaDescriptorFile(const char* path, SchemaDescriptorState* state, int* errorCode) {
    if (!state) return fail(errorCode, 20);
    return parseDescriptorFile(path ? path : "", state, nullptr, errorCode);
}

int prependListAttributeDescriptor(ListAttributeDescriptor** to, ListAttributeDescriptor** from) {
    if (!to || !from) return 20;
    if (!*from) return 0;
    ListAttributeDescriptor* last = *from;
    while (last->next) last = last->next;
    last->next = *to;
    *to = *from;
    *from = nullptr;
    return 0;
}

int generateSchemaDescriptor(const char* schemaPath, FNFType* serviceType,
                             ListNameSpaceInfo** nameSpaces, int* errorCode) {
    if (!serviceType) return fail(errorCode, 20);
    ChainWalk walk;
    walk.collector = newFNFType();
    walk.state = newSchemaDescriptorState();
    if (!walk.collector || !walk.state) return fail(errorCode, 61);
    const std::string& version = ipdr::detail::descriptorSchemaVersion();
    ipdr::detail::SchemaChainGuard guard;
    std::string path = schemaPath ? schemaPath : "";
    for (bool first = true;; first = false) {
        if (parseDescriptorFile(path, walk.state, &guard, errorCode) != 0) return 2;
        SchemaDescriptorState* s = walk.state;
        releaseFileLists(s);
        if (s->prefix && nameSpaces)
            appendListNameSpaceInfo(nameSpaces, s->prefix->c_str(), s->targetNamespace.c_str());
        if (first) serviceType->serviceType_ = s->fileType->serviceType_;

        // The file's descriptors move over under their keys (the state is reset for the next
        // file anyway): a long schema is not copied once more here.
        ListAttributeDescriptor* fileList = std::exchange(s->fileType->attributeList_, nullptr);
        s->attributeTail = &s->fileType->attributeList_;
        const std::string keyStart = serviceType->serviceType_ + "$" + s->targetNamespace + "$";
        for (ListAttributeDescriptor* n = fileList; n; n = n->next) {
            if (AttributeDescriptor* d = n->pAttributeDescriptor)
                d->attributeName.insert(0, keyStart);
        }
        // Each file goes in front, so a base type's attributes precede its extensions'.
        if (version == "3.1")
            prependListAttributeDescriptor(&serviceType->attributeList_, &fileList);
        else if (version == "3.5")
            prependListAttributeDescriptor(&walk.collector->attributeList_, &fileList);
        else
            freeListAttributeDescriptor(&fileList);

        if (s->base && *s->base == kIpdrBaseType) break;
        path = ipdr::detail::resolveSchemaLocation(path, s->schemaLocation);
    }
    if (version == "3.5") {
        // Every descriptor is a definition (the collected list moves over as it is); those of a
        // record class are also attributes (copies).
        ListAttributeDescriptor** attributes = &serviceType->attributeList_;
        for (ListAttributeDescriptor* n = walk.collector->attributeList_; n; n = n->next) {
            AttributeDescriptor* d = n->pAttributeDescriptor;
            if (d && isRecordClass(d->attributeClass) &&
                appendCopy(&attributes, d, d->attributeName.c_str()) == 61)
                return fail(errorCode, 61);
        }
        ipdr::detail::adoptAtTail(&serviceType->definitionList_,
                                  std::exchange(walk.collector->attributeList_, nullptr));
    }
    return 0;
}

int selectAttributeDescriptors(FNFType* serviceType, ListAttributeDescriptor* collected,
                               const char* const* selection) {
    if (!serviceType) return 20;
    ListAttributeDescriptor** attributes = &serviceType->attributeList_;
    ListAttributeDescriptor** definitions = &serviceType->definitionList_;
    for (ListAttributeDescriptor* n = collected; n; n = n->next) {
        AttributeDescriptor* d = n->pAttributeDescriptor;
        if (!d) continue;
        bool keep = d->attributeClass == "Mandatory" ||
                    (d->attributeClass == "Optional" && isSelected(selection, d->attributeName));
        if ((keep && appendCopy(&attributes, d, d->attributeName.c_str()) == 61) ||
            appendCopy(&definitions, d, d->attributeName.c_str()) == 61)
            return 61;
    }
    return 0;
}

int generateSelectedSchemaDescriptor(const char* schemaPath, FNFType* serviceType,
                                     const char* const* selection, int* errorCode) {
    if (!serviceType) return fail(errorCode, 20);
    if (!schemaPath || !*schemaPath) return fail(errorCode, 6);
    ChainWalk walk;
    walk.collector = newFNFType();
    walk.state = newSchemaDescriptorState();
    if (!walk.collector || !walk.state) return fail(errorCode, 61);
    ipdr::detail::SchemaChainGuard guard;
    std::string path = schemaPath;
    for (bool first = true;; first = false) {
        if (parseDescriptorFile(path, walk.state, &guard, errorCode) != 0) return 2;
        SchemaDescriptorState* s = walk.state;
        releaseFileLists(s);
        if (first) serviceType->serviceType_ = s->fileType->serviceType_;
        // Keys are the (prefixed) names themselves, so each file needs its prefix.
        if (s->fileType->attributeList_ && !s->prefix) return fail(errorCode, 121);
        prependListAttributeDescriptor(&walk.collector->attributeList_,
                                       &s->fileType->attributeList_);
        if (s->base && *s->base == kIpdrBaseType) break;
        path = ipdr::detail::resolveSchemaLocation(path, s->schemaLocation);
    }
    if (selectAttributeDescriptors(serviceType, walk.collector->attributeList_, selection) != 0)
        return fail(errorCode, 61);
    return 0;
}
