// Shared pieces of the XML record conversion and typing: parsed-record access, schema keys,
// descriptor copies and the typed value of a text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "definition_lookup.h"
#include "ipdr/context.h"

namespace ipdr::detail {

struct SchemaElementDeleter {
    void operator()(SchemaElement* element) const { freeSchemaElement(element); }
};
using SchemaElementPtr = std::unique_ptr<SchemaElement, SchemaElementDeleter>;

// Structure definitions nest at most this deep; a definition naming itself stops there.
constexpr int kMaxDefinitionDepth = 8;

// The first record the parse queued in the context, or NULL.
XMLFNFData* firstParsedRecord(IPDRCommonParameters* ctx);

// True when the context's schema holds at least one lookup.
bool schemaLookupLoaded(const IPDRCommonParameters* ctx);

// The URI that the context's schema gives to the prefix of `name` ("ipdr" when it has none).
// 0; 1 with 118 when no namespace of the schema has that prefix.
int prefixUri(IPDRCommonParameters* ctx, const std::string& name, std::string* uri, int* errorCode);

// Moves a tail link past the nodes appended at it, so that it is again the NULL link that ends
// its list: appending through it never walks the list from its head.
template <typename Node>
void advanceTail(Node**& tail) {
    while (*tail != nullptr) tail = &(*tail)->next;
}

// findDescriptor for many look-ups in one list: short lists are scanned, long ones (a
// record read from outside may hold any number of attributes) are indexed once.
class FirstDescriptorByName {
  public:
    explicit FirstDescriptorByName(ListAttributeDescriptor* list);
    AttributeDescriptor* find(const std::string& name) const;

  private:
    static constexpr std::size_t kScanLimit = 32;
    ListAttributeDescriptor* list_;
    bool indexed_ = false;
    std::unordered_map<std::string_view, AttributeDescriptor*> index_;
};

// The schema element of serviceType "$" uri "$" name, trying the name as given, without its
// prefix, and with `prefix` in front of its local name. 0 (found or not: an element without
// attributeName_), or 2 after recording a failed search.
int fetchSchemaElement(IPDRCommonParameters* ctx, const std::string& serviceType,
                       const std::string& uri, const std::string& name, const std::string& prefix,
                       SchemaElementPtr* element, int* errorCode);

// Appends a copy of `d` with the given schema type and element count. 0, or 61.
int appendDescriptorCopy(ListAttributeDescriptor** list, const AttributeDescriptor& d,
                         const std::string& schemaType, int noOfElements);

// A value converted from a document text.
struct TypedText {
    int32_t typeCode = 0;
    IPDRValue value{};
    std::string text;  // the text of the text-valued types
};

// How a text converted: typed; refused (a time text that names no time the type holds, the
// conversion's code, 76 to 81, left in the code argument: read as any number, the value
// would come back other than it was written); or of a name without conversion.
enum class TextConversion { kTyped, kRefused, kNoConversion };

// Converts `text` by the upper-cased type name `upperType` (derived or IPDR type name). The
// type code is set also for a refused text. Other conversion errors of single texts leave
// their code in *errorCode and give a value.
TextConversion convertText(const std::string& upperType, const char* text, TypedText* out,
                           int* errorCode);

// The pointer-sized value argument of the append operations for a typed text.
void* valueArgument(TypedText& typed);

// The upper-cased name that selects the conversion of a value of descriptor `d`: its derived
// type, or its attribute type when the derived type has no conversion of its own.
std::string conversionName(const AttributeDescriptor& d);

}  // namespace ipdr::detail
