// Internal helpers shared by the XDR codec sources: result recording, checked reads,
// structure-definition lookup and O(1) tail appends.
#ifndef IPDR_CODEC_SRC_XDR_DETAIL_H
#define IPDR_CODEC_SRC_XDR_DETAIL_H

#include <string>

#include "definition_lookup.h"
#include "ipdr/xdr.h"

namespace ipdr::detail {

// Settles the result of a called step: a warning is recorded under `label` and 0 returned;
// a failure sets DocState to `failState`, is recorded under `label` and 2 returned.
inline int settle(IPDRCommonParameters* context, int result, int* errorCode, const char* label,
                  int32_t failState) {
    if (result == 1) {
        errorHandler(context, errorCode, label);
        return 0;
    }
    if (result == 2) {
        context->DocState = failState;
        exceptionHandler(context, errorCode, label);
        return 2;
    }
    return 0;
}

// Sets the code and returns 2 (a failure the caller records).
inline int failWith(int* errorCode, int code) {
    *errorCode = code;
    return 2;
}

// Drops a namespace prefix of a descriptor's schema type, in place.
inline void dropSchemaTypePrefix(AttributeDescriptor* descriptor) {
    size_t colon = descriptor->schemaType.find(':');
    if (colon != std::string::npos) descriptor->schemaType.erase(0, colon + 1);
}

// A descriptor's schema type without its namespace prefix, leaving the descriptor as it is
// (records being written may share their descriptors).
inline const char* schemaTypeWithoutPrefix(const AttributeDescriptor& descriptor) {
    size_t colon = descriptor.schemaType.find(':');
    return descriptor.schemaType.c_str() + (colon == std::string::npos ? 0 : colon + 1);
}

// The structure definitions a value codec consults: a record's own list first, then the
// definitions learned from the document so far.
struct Definitions {
    ListAttributeDescriptor* own;
    ListAttributeDescriptor* learned;
    AttributeDescriptor* find(const std::string& name) const {
        AttributeDescriptor* found = findDefinition(own, name);
        return found != nullptr ? found : findDefinition(learned, name);
    }
};

// Keeps the address of a list's last link so that appends through the list's own append
// operations (given that address as the list head) cost O(1) instead of a walk to the tail.
template <class Node>
class TailSlot {
  public:
    explicit TailSlot(Node** head) : slot_(head) { advance(); }
    Node** get() {
        advance();
        return slot_;
    }

  private:
    void advance() {
        while (*slot_ != nullptr) slot_ = &(*slot_)->next;
    }
    Node** slot_;
};

// Code of a checked length or count read from the document, or 0: 54 when the input ended,
// 34 when the value cannot be valid, 54 when it exceeds the bytes left.
inline int checkReadCount(FILE* stream, int32_t count) {
    if (xdrReadFailed(stream)) return 54;
    return xdrCheckCount(count, stream);
}

// Code of a checked text length: as checkReadCount with the text bound.
int checkReadLength(FILE* stream, int32_t length, const std::string& version);

// Reads a counted text (int length, bytes, padding) into `text`; 0 or the failure code.
int readCountedText(FILE* stream, const std::string& version, std::string& text);

// Writes a counted text; 0, or 15 when the stream refused it.
int writeCountedText(FILE* stream, const std::string& version, const std::string& text);

}  // namespace ipdr::detail

#endif
