// Fuzz target: an XML IPDR document read whole (header, every record, document end), with
// and without a schema lookup for typing. The first byte picks the context's version and
// whether the schema is loaded; the rest is the document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/xml_reader.h"

namespace {

// The input is split into a mode byte and a document held in memory, which is then parsed through
// the same calls an ordinary reader makes. When the mode asks for it, a small hand-built schema is
// put into the context before the header is read. Results are not checked, since the target looks
// for crashes and memory errors, and everything allocated is released on each path.
constexpr const char* kNs = "http://www.ipdr.org/namespaces/ipdr";

void element(SchemaLookup* lookup, const char* name, const char* type, const char* schemaType,
             const char* derived, int noOfElements, std::vector<const char*> members = {},
             std::vector<const char*> sizes = {}) {
    ListString* memberList = nullptr;
    ListString* sizeList = nullptr;
    for (const char* m : members) appendListString(&memberList, m);
    for (const char* s : sizes) appendListString(&sizeList, s);
    SchemaElement* e = newSchemaElement();
    // The key joins service type, namespace and element name with dollar signs; its T is the one
    // loadSchema stores in serviceType_.
    const std::string key = std::string("T$") + kNs + "$" + name;
    setSchemaElement(e, key.c_str(), type, schemaType, "", derived, nullptr, nullptr, nullptr,
                     nullptr, memberList, nullptr, sizeList, noOfElements, 1);
    appendListSchemaElement(&lookup->elementList_, e);
    freeSchemaElement(e);
    // Elements without members leave both lists null, and those are not passed to the free
    // function.
    if (memberList != nullptr) freeListString(&memberList);
    if (sizeList != nullptr) freeListString(&sizeList);
}

void loadSchema(IPDRCommonParameters* ctx) {
    appendListNameSpaceInfo(&ctx->pSchema->nameSpaceInfo, "ipdr", kNs);
    SchemaLookup* lookup = newSchemaLookup();
    lookup->serviceType_ = "T";
    element(lookup, "a", "INTEGER", "int", "INTEGER", 0);
    element(lookup, "b", "UTF8_ARRAY", "string", "UTF8_ARRAY", -1);
    element(lookup, "h", "HYPER", "dateTimeMsec", "dateTimeMsec", 0);
    element(lookup, "s", "UTF8_ARRAY", "sType", "UTF8_ARRAY", -1);
    // Structures list member names and sizes in parallel: x goes with -1 and t with 0.
    element(lookup, "sType", "STRUCTURE", "structure", "STRUCTURE", 0, {"x", "t"}, {"-1", "0"});
    element(lookup, "x", "DOUBLE", "double", "DOUBLE", 0);
    element(lookup, "t", "UTF8_ARRAY", "tType", "UTF8_ARRAY", 0);
    // tType contains t, whose type is tType again, so a document can nest this structure to any
    // depth.
    element(lookup, "tType", "STRUCTURE", "structure", "STRUCTURE", 0, {"y", "t"}, {"2", "0"});
    element(lookup, "y", "UNSIGNED_INTEGER", "ipV4Addr", "ipV4Addr", 0);
    appendListSchemaLookup(ctx->pSchema, lookup);
    freeSchemaLookup(lookup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    // The stream reads straight from this buffer, so it has to outlive the context that uses the
    // stream.
    std::vector<char> document(data + 1, data + size);
    // A one-byte input leaves an empty document; fmemopen may refuse size 0, so an empty temporary
    // file stands in.
    FILE* stream =
        document.empty() ? std::tmpfile() : fmemopen(document.data(), document.size(), "r");
    if (stream == nullptr) return 0;
    IPDRCommonParameters* ctx = newIPDRCommonParameters();
    populateIPDRCommonParameters(ctx, XML, stream, nullptr, UNREADABLE, 1, 9, 1, nullptr, nullptr);
    static const char* const kVersions[] = {"", "3.1", "3.5", "3.5"};
    // Bits 0 and 1 choose the version and bit 2 the schema: mode 5 means "3.1" with schema, mode 2
    // means "3.5" without.
    ctx->version = kVersions[mode & 3];
    if ((mode & 4) != 0) loadSchema(ctx);
    IPDRHeader* header = newIPDRHeader();
    int code = 0;
    if (readHeader(ctx, header, &code) == 0) {
        // The cap bounds the time one input can take.
        for (int n = 0; n < 100000; ++n) {
            FNFData* record = newFNFData();
            if (readIPDR(ctx, &record, &code) != 0) {
                // After a failure the record may still be there and partly filled, so its lists
                // are freed first, then the record itself.
                if (record != nullptr) {
                    freeIPDRRecordValues(record->dataList_);
                    freeFNFData(record);
                }
                break;
            }
            // At the document end readIPDR has already freed the record and cleared the pointer.
            if (record == nullptr) break;
            freeIPDRRecordValues(record->dataList_);
            freeFNFData(record);
        }
        DocEnd end{};
        // This runs after a failed record too, so the end reader also meets streams stopped
        // midway.
        readDocEnd(ctx, &end, &code);
    }
    if (header->schemaNameSpace != nullptr) freeListSchemaNameSpace(&header->schemaNameSpace);
    freeIPDRHeader(header);
    freeIPDRCommonParameters(ctx);
    return 0;
}
