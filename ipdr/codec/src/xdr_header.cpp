// XDR document header and document end: field by field writer and reader.
#include <string>

#include "ipdr/xdr.h"
#include "xdr_detail.h"

using ipdr::detail::failWith;

namespace {

constexpr int32_t kDocIdLength = 16;

// Counting uses a pointer of its own and leaves the list head in place, which matters because the
// header writer later advances the header's fields themselves.
int countNameSpaces(const ListNameSpaceInfo* list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

int countUris(const ListServiceDefinitionURI* list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

}  // namespace

int writeNameSpaceInfoHelper(IPDRCommonParameters* context, ListNameSpaceInfo* entry,
                             int* errorCode) {
    if (context == nullptr || entry == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    // The URI goes before the ID, and the header reader takes them in that order, although
    // appendListNameSpaceInfo expects the ID first.
    int rc = ipdr::detail::writeCountedText(stream, context->version, entry->URI);
    if (rc == 0) rc = ipdr::detail::writeCountedText(stream, context->version, entry->ID);
    return rc != 0 ? failWith(errorCode, rc) : 0;
}

// Uses up the header's two lists: once the walk has begun, both fields end as null, on success and
// on failure. The caller needs its own pointers to the nodes to free them or to write the same
// header again.
int writeIPDRXDRHeaderHelper(IPDRCommonParameters* context, IPDRHeader* header, int* errorCode) {
    if (context == nullptr || header == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    const std::string& version = context->version;
    // The version is sent as a number: "3.1" gives 3 and any other text gives 4. The reader maps
    // these back to "3.1" and "3.5".
    int rc = writeXDRInt(version == "3.1" ? 3 : 4, stream);
    if (rc == 0)
        rc = ipdr::detail::writeCountedText(stream, version, header->ipdrRecorderInfo.value_or(""));
    if (rc == 0) rc = writeXDRHyper(header->startTime, stream);
    if (rc == 0) rc = ipdr::detail::writeCountedText(stream, version, header->defaultNameSpaceURI);
    // The count has to be taken before the loop below, which moves the field along the list and
    // leaves it null.
    if (rc == 0) rc = writeXDRInt(countNameSpaces(header->nameSpaceInfo), stream);
    if (rc != 0) return failWith(errorCode, rc);
    // The header's lists are lent: they are walked by advancing the header's own fields.
    for (; header->nameSpaceInfo != nullptr; header->nameSpaceInfo = header->nameSpaceInfo->next) {
        rc = writeNameSpaceInfoHelper(context, header->nameSpaceInfo, errorCode);
        if (ipdr::detail::settle(context, rc, errorCode, "writeNameSpaceInfoHelper", UNWRITEABLE) !=
            0) {
            // The field stands somewhere inside the lent list at this point; clearing both keeps a
            // later release of the header from freeing nodes that belong to the caller.
            header->nameSpaceInfo = nullptr;
            header->serviceDefinitionURI = nullptr;
            return 2;
        }
    }
    rc = writeXDRInt(countUris(header->serviceDefinitionURI), stream);
    // The loop ends at the first entry that the stream refuses; the field is cleared before the
    // result is examined, so the failing path leaves no pointer into the lent list either.
    for (; rc == 0 && header->serviceDefinitionURI != nullptr;
         header->serviceDefinitionURI = header->serviceDefinitionURI->next) {
        rc = ipdr::detail::writeCountedText(stream, version, header->serviceDefinitionURI->text);
    }
    header->serviceDefinitionURI = nullptr;
    if (rc != 0) return failWith(errorCode, rc);

    unsigned char docId[kDocIdLength] = {};
    const std::string idText = header->docId.value_or("");
    // Any result other than 0 stops the write, including the warning value 1 that settle would let
    // pass.
    rc = convUUIDToByteArray(idText.c_str(), docId, errorCode);
    if (rc != 0) {
        // Without its 16 bytes the header would be unreadable: a bad identifier is fatal here.
        exceptionHandler(context, errorCode, "convUUIDToByteArray");
        return 2;
    }
    // The length precedes the bytes although it is fixed, because the reader checks it and refuses
    // anything but 16.
    rc = writeXDRInt(kDocIdLength, stream);
    if (rc == 0) rc = writeXDRByteArray(docId, stream, kDocIdLength, version.c_str());
    // The value -1 marks the end of the header; readIPDRXDRHeaderHelper consumes it without
    // comparing it.
    if (rc == 0) rc = writeXDRInt(-1, stream);
    return rc != 0 ? failWith(errorCode, rc) : 0;
}

int readIPDRXDRHeaderHelper(IPDRCommonParameters* context, IPDRHeader* header, int* errorCode) {
    if (context == nullptr || header == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    // The version number must be settled first, since the text reads that follow are passed the
    // version.
    int32_t versionNumber = readXDRInt(stream);
    if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    std::string& version = context->version;
    // A version set beforehand is a demand on the document: "3.1" with a 4 in the stream fails
    // with 29. An empty version is filled in from the stream, and stays in the context for the
    // reads that follow.
    if (!version.empty()) {
        if ((version == "3.1" && versionNumber != 3) || (version == "3.5" && versionNumber != 4)) {
            return failWith(errorCode, 29);
        }
    } else if (versionNumber == 3) {
        version = "3.1";
    } else if (versionNumber == 4) {
        version = "3.5";
    } else {
        return failWith(errorCode, 29);  // no version that this codec can read
    }
    header->majorVersion = versionNumber;
    header->minorVersion = 1;
    // The document counts as readable once its version is accepted. A failed identifier step below
    // sets UNREADABLE through settle; the failWith returns leave DocState to the caller.
    context->DocState = READABLE;

    std::string text;
    int rc = ipdr::detail::readCountedText(stream, version, text);
    if (rc != 0) return failWith(errorCode, rc);
    // The text is copied into the header, as the same variable is used again for the service
    // definition URIs.
    header->ipdrRecorderInfo = text;
    header->startTime = readXDRHyper(stream);
    rc = ipdr::detail::readCountedText(stream, version, header->defaultNameSpaceURI);
    if (rc != 0) return failWith(errorCode, rc);

    int32_t count = readXDRInt(stream);
    rc = ipdr::detail::checkReadCount(stream, count);
    if (rc != 0) return failWith(errorCode, rc);
    // Appends go behind entries the header already has; the list is not emptied first.
    ipdr::detail::TailSlot<ListNameSpaceInfo> nameSpaces(&header->nameSpaceInfo);
    for (int32_t k = 0; k < count; ++k) {
        std::string uri;
        std::string id;
        rc = ipdr::detail::readCountedText(stream, version, uri);
        if (rc == 0) rc = ipdr::detail::readCountedText(stream, version, id);
        // An entry is added once both of its texts have been read, so a document that ends between
        // them leaves no half-filled node. Entries added earlier stay in the header on failure.
        if (rc == 0) rc = appendListNameSpaceInfo(nameSpaces.get(), id.c_str(), uri.c_str());
        if (rc != 0) return failWith(errorCode, rc);
    }
    count = readXDRInt(stream);
    rc = ipdr::detail::checkReadCount(stream, count);
    if (rc != 0) return failWith(errorCode, rc);
    ipdr::detail::TailSlot<ListServiceDefinitionURI> uris(&header->serviceDefinitionURI);
    for (int32_t k = 0; k < count; ++k) {
        rc = ipdr::detail::readCountedText(stream, version, text);
        if (rc == 0) rc = appendListServiceDefinitionURI(uris.get(), text.c_str());
        if (rc != 0) return failWith(errorCode, rc);
    }

    // The identifier is a UUID: exactly 16 bytes.
    int32_t idLength = readXDRInt(stream);
    if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    // The length is compared before the bytes are read, so the read below has exactly the size of
    // the array.
    if (idLength != kDocIdLength) return failWith(errorCode, 68);
    unsigned char docId[kDocIdLength] = {};
    size_t got = std::fread(docId, 1, kDocIdLength, stream);
    if (got != static_cast<size_t>(kDocIdLength)) return failWith(errorCode, 54);
    std::string idText;
    rc = convByteArrayToUUID(docId, &idText, errorCode);
    // A warning from the conversion is recorded and reading goes on; a failure ends the header and
    // marks the document UNREADABLE.
    if (ipdr::detail::settle(context, rc, errorCode, "convByteArrayToUUID", UNREADABLE) != 0) {
        return 2;
    }
    // The identifier is stored before it is validated, so the header holds it even when validation
    // fails or warns.
    header->docId = idText;
    rc = validateDocID(idText.c_str(), errorCode);
    if (ipdr::detail::settle(context, rc, errorCode, "validateDocID", UNREADABLE) != 0) return 2;

    readXDRInt(stream);  // end marker; its value is not examined
    return ipdr::detail::xdrReadFailed(stream) ? failWith(errorCode, 54) : 0;
}

int writeIPDRXDRDocEndHelper(IPDRCommonParameters* context, DocEnd* docEnd, int* errorCode) {
    if (context == nullptr || docEnd == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    // The count is written before the end time, the order in which readIPDRXDRDocEndHelper reads
    // them.
    int rc = writeXDRInt(docEnd->count, context->StreamHandle);
    if (rc == 0) rc = writeXDRHyper(docEnd->endTime, context->StreamHandle);
    return rc != 0 ? failWith(errorCode, rc) : 0;
}

int readIPDRXDRDocEndHelper(IPDRCommonParameters* context, DocEnd* docEnd, int* errorCode) {
    if (context == nullptr || docEnd == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    FILE* stream = context->StreamHandle;
    int32_t count = readXDRInt(stream);
    int64_t endTime = readXDRHyper(stream);
    // One check covers both reads. The fields are assigned after it, so a document cut off in its
    // end record leaves `docEnd` as it was.
    if (ipdr::detail::xdrReadFailed(stream)) return failWith(errorCode, 54);
    docEnd->count = count;
    docEnd->endTime = endTime;
    return 0;
}
