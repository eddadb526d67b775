// The document header and the standalone namespace record.
#include <cstdio>
#include <new>

#include "ipdr/records.h"
#include "list_helpers.h"

using namespace ipdr::detail;

namespace {

constexpr int kMissing = 20;
constexpr int kNoMemory = 61;

// The returned pointer belongs to the optional's own string and is valid only while that string is
// unchanged.
const char* textOrNull(const std::optional<std::string>& text) {
    return text.has_value() ? text->c_str() : kNullText;
}

}  // namespace

IPDRHeader* newIPDRHeader() {
    return new (std::nothrow) IPDRHeader{};
}

// The header owns both lists by the time it is freed, so a caller that passed them to
// setIPDRHeader must not free them again.
int freeIPDRHeader(IPDRHeader* header) {
    if (header == nullptr) return kMissing;
    // A list lent to the header has been walked to its end by now; schemaNameSpace stays
    // with the operation that filled it.
    freeListNameSpaceInfo(&header->nameSpaceInfo);
    freeListServiceDefinitionURI(&header->serviceDefinitionURI);
    delete header;
    return 0;
}

int printIPDRHeader(IPDRHeader* header) {
    if (header == nullptr) return kMissing;
    std::printf("\nIPDRHeader->majorVersion = %d", header->majorVersion);
    std::printf("\nIPDRHeader->minorVersion = %d", header->minorVersion);
    std::printf("\nIPDRHeader->ipdrRecorderInfo = %s", textOrNull(header->ipdrRecorderInfo));
    // A precision without digits counts as zero, so the time prints as a whole number: 1500
    // appears as "1500".
    std::printf("\nIPDRHeader->startTime = %.lf", static_cast<double>(header->startTime));
    std::printf("\nIPDRHeader->defaultNameSpaceURI = %s", header->defaultNameSpaceURI.c_str());
    printListNameSpaceInfo(header->nameSpaceInfo);
    printListServiceDefinitionURI(header->serviceDefinitionURI);
    std::printf("\nIPDRHeader->docId = %s", textOrNull(header->docId));
    return 0;
}

// Copies the texts but stores the two list pointers as they are. The minor version is not a
// parameter and is set to 0.
int setIPDRHeader(IPDRHeader* header, int majorVersion, const char* ipdrRecorderInfo,
                  int64_t startTime, const char* defaultNameSpaceURI, const char* docId,
                  ListNameSpaceInfo* nameSpaceInfo,
                  ListServiceDefinitionURI* serviceDefinitionURI) {
    if (header == nullptr) return kMissing;
    try {
        // The texts come first because only they can run out of memory; on failure the versions,
        // start time and lists keep their old values. A null text is stored as "<null>", which
        // prints just like one that was never set.
        header->ipdrRecorderInfo = orNull(ipdrRecorderInfo);
        header->defaultNameSpaceURI = orNull(defaultNameSpaceURI);
        header->docId = orNull(docId);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    header->majorVersion = majorVersion;
    header->minorVersion = 0;
    header->startTime = startTime;
    header->nameSpaceInfo = nameSpaceInfo;
    header->serviceDefinitionURI = serviceDefinitionURI;
    return 0;
}

NameSpaceInfo* newNameSpaceInfo() {
    return new (std::nothrow) NameSpaceInfo{};
}

// Empties both texts but does not delete the record, so it can be filled again with
// setNameSpaceInfo.
int clearNameSpaceInfo(NameSpaceInfo* info) {
    if (info == nullptr) return kMissing;
    info->URI = std::string();
    info->ID = std::string();
    return 0;
}

int printNameSpaceInfo(NameSpaceInfo* info) {
    if (info == nullptr) return kMissing;
    std::printf("\nNameSpaceInfo URI = %s", info->URI.c_str());
    std::printf("\nNameSpaceInfo ID = %s", info->ID.c_str());
    return 0;
}

// Null texts are stored as "<null>", not as empty text, so a later comparison sees that word. If
// memory runs out on the ID, the new URI is already in place.
int setNameSpaceInfo(NameSpaceInfo* info, const char* URI, const char* ID) {
    if (info == nullptr) return kMissing;
    try {
        info->URI = orNull(URI);
        info->ID = orNull(ID);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return 0;
}
