// Typed values: the value, array-element and structure lists and their operations.
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "ipdr/values.h"
#include "list_helpers.h"

namespace {

// These result codes are repeated elsewhere as bare numbers: printIPDRData returns 20 for null,
// and the schema state functions return 20 and 61. Changing a value here leaves those behind.
constexpr int kOk = 0;
constexpr int kNullArgument = 20;
constexpr int kNoMemory = 61;
constexpr int kValueTooLong = 66;

// A range test, so it depends on the numeric order of the type codes: a code inserted between
// INTEGER and UNSIGNED_SHORT would count as scalar.
bool isScalarCode(int typeCode) {
    return typeCode >= INTEGER && typeCode <= UNSIGNED_SHORT;
}

bool isTextCode(int typeCode) {
    return typeCode == BYTE_ARRAY || typeCode == UTF8_ARRAY || typeCode == BOOLEAN;
}

// The sizes include the terminating zero, so the longest accepted text is one character shorter.
size_t bufferSizeOf(int typeCode) {
    return typeCode == BOOLEAN ? IPDR_BOOLEAN_BUFFER_SIZE : IPDR_TEXT_BUFFER_SIZE;
}

// A new buffer of the type's size holding a copy of the text; refuses texts that do not fit.
int copyTextToBuffer(const char* text, int typeCode, char*& buffer) {
    if (text == nullptr) return kNullArgument;
    const size_t size = bufferSizeOf(typeCode);
    // The scan stops after size characters, so an overlong or unterminated text is not read
    // further. If size were 8, a text of 7 characters would fit, while one of 8 would give length
    // 8 and be refused.
    const size_t length = strnlen(text, size);
    if (length >= size) return kValueTooLong;
    // Sized to the text: nothing writes into a value's buffer after it is made.
    buffer = new (std::nothrow) char[length + 1];
    if (buffer == nullptr) return kNoMemory;
    std::memcpy(buffer, text, length + 1);
    return kOk;
}

// Any code other than the two array codes yields IPDRBoolean_, so the result means something only
// once the code is known to be a text code. It returns a reference so that callers can replace the
// pointer itself.
char*& textMember(IPDRValue& value, int typeCode) {
    if (typeCode == BYTE_ARRAY) return value.IPDRByteArray_;
    if (typeCode == UTF8_ARRAY) return value.IPDRUTF8Array_;
    return value.IPDRBoolean_;
}

// Fills a value of a scalar type code from a value argument.
int fillScalar(int typeCode, void* argument, IPDRValue& value) {
    // The integer codes up to 32 bits carry their number in the pointer itself, not behind it. A
    // null argument is therefore the valid value 0 for them, and the null check has to wait until
    // after this switch.
    const auto integer = static_cast<int64_t>(reinterpret_cast<intptr_t>(argument));
    switch (typeCode) {
        case INTEGER:
        case BYTE:
            // Only narrowed to 32 bits, not to the width the code suggests: 300 passed as BYTE is
            // stored as 300.
            value.IPDRLong_ = static_cast<int32_t>(integer);
            return kOk;
        case UNSIGNED_INTEGER:
        case UNSIGNED_BYTE:
            value.IPDRULong_ = static_cast<uint32_t>(integer);
            return kOk;
        case SHORT:
            value.IPDRShort_ = static_cast<int32_t>(integer);
            return kOk;
        case UNSIGNED_SHORT:
            value.IPDRUShort_ = static_cast<uint32_t>(integer);
            return kOk;
        default:
            break;
    }
    // From here on the argument is an address to read from, so null is refused.
    if (argument == nullptr) return kNullArgument;
    switch (typeCode) {
        case HYPER:
        case UNSIGNED_HYPER:
        case DOUBLE:
            // The argument must point to at least 8 readable bytes. Copying bytes puts no
            // alignment demand on it, and relies on the 8-byte members lying at the start of the
            // value.
            std::memcpy(&value, argument, 8);
            return kOk;
        case FLOAT:
            std::memcpy(&value, argument, 4);
            return kOk;
        default:
            // The text codes end up here. The buffer is a copy, so the caller keeps its own text.
            return copyTextToBuffer(static_cast<const char*>(argument), typeCode,
                                    textMember(value, typeCode));
    }
}

// Copies a value of a scalar type code; texts get their own buffer.
int copyScalar(int typeCode, const IPDRValue& source, IPDRValue& value) {
    if (!isTextCode(typeCode)) {
        // Without a text there is no owned pointer, so plain assignment is a full copy.
        value = source;
        return kOk;
    }
    // The cast only lets textMember accept the source, which is read and not changed. A source
    // whose text is null makes the copy fail with kNullArgument.
    return copyTextToBuffer(textMember(const_cast<IPDRValue&>(source), typeCode), typeCode,
                            textMember(value, typeCode));
}

void releaseText(int typeCode, IPDRValue& value) {
    if (!isTextCode(typeCode)) return;
    delete[] textMember(value, typeCode);
    // Clearing the pointer makes a second release of the same value harmless.
    textMember(value, typeCode) = nullptr;
}

template <typename Node>
void linkAtTail(Node** list, Node* node) {
    *ipdr::detail::tailLink(list) = node;
}

// Builds a value node ready to be linked: for a scalar type code `fill` sets its value (a
// refused value leaves no node); any other code gives an empty node.
template <typename Node, typename Fill>
int makeValueNode(int typeCode, Fill fill, Node*& node) {
    node = new (std::nothrow) Node{};
    if (node == nullptr) return kNoMemory;
    if (!isScalarCode(typeCode)) return kOk;
    const int result = fill(node->value_);
    if (result != kOk) {
        // A plain delete is enough, because a fill that fails has left no text buffer in the
        // value.
        delete node;
        node = nullptr;
        return result;
    }
    // Set only after the fill succeeded, so a node marked with a text code really owns a text. For
    // codes outside the scalar range the node is returned earlier and its code is not set.
    node->typeCode_ = typeCode;
    return kOk;
}

// makeValueNode, linking the node at the end of the list.
template <typename Node, typename Fill>
int appendValueNode(Node** list, int typeCode, Fill fill) {
    Node* node = nullptr;
    const int result = makeValueNode(typeCode, fill, node);
    // Linking comes last, so a failed append leaves the list as it was.
    if (result == kOk) linkAtTail(list, node);
    return result;
}

// The fill of a value node from a value argument.
auto fillFrom(void* argument, int typeCode) {
    return [argument, typeCode](IPDRValue& value) { return fillScalar(typeCode, argument, value); };
}

// The fill of a value node with a copy of `source`.
auto copyFrom(const IPDRValue& source, int typeCode) {
    // The source is held by reference, so the returned fill must run while the source still
    // exists. The callers here use it within the same call.
    return [&source, typeCode](IPDRValue& value) { return copyScalar(typeCode, source, value); };
}

// Releases the text a value node owns.
template <typename Node>
void releaseNodeText(Node* node) {
    releaseText(node->typeCode_, node->value_);
}

int appendEmptyNode(IPDRDataNode** list) {
    auto* node = new (std::nothrow) IPDRDataNode{};
    if (node == nullptr) return kNoMemory;
    linkAtTail(list, node);
    return kOk;
}

}  // namespace

// For example, the value pointer 5 with INTEGER appends a node holding 5, while a BYTE_ARRAY value
// must point to a text, which is copied.
int appendListIPDRData(IPDRDataNode** list, void* value, int typeCode) {
    if (list == nullptr) return kNullArgument;
    return appendValueNode(list, typeCode, fillFrom(value, typeCode));
}

int addListIPDRData(IPDRDataNode** list, void* value, int typeCode) {
    if (list == nullptr) return kNullArgument;
    IPDRDataNode* node = nullptr;
    const int result = makeValueNode(typeCode, fillFrom(value, typeCode), node);
    if (result != kOk) return result;
    // The old head is hooked on before the list pointer moves, and both happen only once the node
    // is complete. An empty list gives a single node with a null next.
    node->next = *list;
    *list = node;
    return kOk;
}

// The node takes the given element chain itself, not a copy, and stores noOfElements without
// checking it against the chain. With a code other than ARRAY both are ignored and an empty node
// is appended, still with kOk.
int appendListIPDRDataArray(IPDRDataNode** list, ArrayElementNode* elements, int noOfElements,
                            int typeCode) {
    if (list == nullptr) return kNullArgument;
    auto* node = new (std::nothrow) IPDRDataNode{};
    if (node == nullptr) return kNoMemory;
    if (typeCode == ARRAY) {
        node->typeCode_ = ARRAY;
        node->noOfElements_ = noOfElements;
        node->arrayElements_ = elements;
    }
    linkAtTail(list, node);
    return kOk;
}

// Like the array variant, this stores the caller's holder chain without copying it. On failure
// nothing is linked, so the chain still belongs to the caller.
int appendListIPDRDataStructure(IPDRDataNode** list, StructureArrayNode* structures, int typeCode) {
    if (list == nullptr) return kNullArgument;
    auto* node = new (std::nothrow) IPDRDataNode{};
    if (node == nullptr) return kNoMemory;
    if (typeCode == STRUCTURE) {
        node->typeCode_ = STRUCTURE;
        node->structureArray_ = structures;
    }
    linkAtTail(list, node);
    return kOk;
}

// The first type code chooses the form: a scalar code uses values[0] alone, and ARRAY reads values
// up to a null entry, each with the type in typeCodes[1]. ARRAY therefore needs two type codes and
// a null-terminated value array.
int appendListIPDRDataValues(IPDRDataNode** list, void** values, int* typeCodes) {
    if (list == nullptr || values == nullptr || typeCodes == nullptr) return kNullArgument;
    const int typeCode = typeCodes[0];
    if (isScalarCode(typeCode)) return appendListIPDRData(list, values[0], typeCode);
    if (typeCode != ARRAY) return appendEmptyNode(list);
    ArrayElementNode* elements = nullptr;
    // The tail always points at the last null link, so each append starts at the end instead of
    // walking the chain again.
    ArrayElementNode** tail = &elements;
    int count = 0;
    for (; values[count] != nullptr; ++count) {
        const int result = appendListArrayElement(tail, values[count], typeCodes[1]);
        if (result != kOk) {
            freeListArrayElement(elements);
            return result;
        }
        tail = &(*tail)->next;
    }
    const int result = appendListIPDRDataArray(list, elements, count, ARRAY);
    // The node was not linked, so the elements still belong to this function and must be released
    // here.
    if (result != kOk) freeListArrayElement(elements);
    return result;
}

// Builds one holder per entry up to the null terminator, each with its own copy of that entry's
// members. The total goes only into the first holder: three entries give three holders, the first
// carrying 3.
int appendListIPDRDataStructureArray(IPDRDataNode** list, StructureNode** structures,
                                     int typeCode) {
    if (list == nullptr) return kNullArgument;
    if (typeCode != STRUCTURE) return appendEmptyNode(list);
    if (structures == nullptr) return kNullArgument;
    StructureArrayNode* holders = nullptr;
    StructureArrayNode** tail = &holders;
    int count = 0;
    for (; structures[count] != nullptr; ++count) {
        const int result = appendListStructureArray(tail, structures[count], STRUCTURE);
        if (result != kOk) {
            freeListStructureArray(holders);
            return result;
        }
        tail = &(*tail)->next;
    }
    // With no instance there is no holder to carry the count: the value has no instance.
    if (holders != nullptr) holders->noOfStructures_ = count;
    const int result = appendListIPDRDataStructure(list, holders, STRUCTURE);
    if (result != kOk) freeListStructureArray(holders);
    return result;
}

// The members are copied deeply, so the caller keeps its own list and may free it afterwards. With
// a code other than STRUCTURE the members are ignored and an empty instance is appended.
int appendListStructure(StructureNode** list, StructureMemberNode* members, int typeCode) {
    if (list == nullptr) return kNullArgument;
    auto* instance = new (std::nothrow) StructureNode{};
    if (instance == nullptr) return kNoMemory;
    if (typeCode == STRUCTURE) {
        instance->typeCode_ = STRUCTURE;
        // Copies append at the tail link, so long lists are copied in one walk.
        StructureMemberNode** tail = &instance->members_;
        for (StructureMemberNode* member = members; member != nullptr; member = member->next) {
            const int result = appendListStructureMemberCopy(tail, member);
            if (result != kOk) {
                // The instance is not in the caller's list yet, so freeing it together with the
                // members copied so far undoes the whole call.
                freeListStructure(instance);
                return result;
            }
            tail = &(*tail)->next;
        }
    }
    linkAtTail(list, instance);
    return kOk;
}

int appendListStructureArray(StructureArrayNode** list, StructureNode* structures, int typeCode) {
    if (list == nullptr) return kNullArgument;
    if (typeCode == STRUCTURE && structures == nullptr) return kNullArgument;
    auto* holder = new (std::nothrow) StructureArrayNode{};
    if (holder == nullptr) return kNoMemory;
    if (typeCode == STRUCTURE) {
        const int result =
            appendListStructure(&holder->structures_, structures->members_, STRUCTURE);
        if (result != kOk) {
            // A failed appendListStructure links nothing, so the holder is still empty and a plain
            // delete suffices.
            delete holder;
            return result;
        }
    }
    linkAtTail(list, holder);
    return kOk;
}

// Copies this one member and not those behind it. The element count is taken over from the source,
// while the elements are copied one by one with their own texts.
int appendListStructureMemberCopy(StructureMemberNode** list, StructureMemberNode* source) {
    if (list == nullptr || source == nullptr) return kNullArgument;
    auto* member = new (std::nothrow) StructureMemberNode{};
    if (member == nullptr) return kNoMemory;
    member->typeCode_ = source->typeCode_;
    member->noOfElements_ = source->noOfElements_;
    ArrayElementNode** tail = &member->arrayElements_;
    for (ArrayElementNode* element = source->arrayElements_; element != nullptr;
         element = element->next) {
        const int result = appendListArrayElementCopy(tail, element->value_, element->typeCode_);
        if (result != kOk) {
            freeListStructureMember(member);
            return result;
        }
        tail = &(*tail)->next;
    }
    linkAtTail(list, member);
    return kOk;
}

int appendListArrayElement(ArrayElementNode** list, void* value, int typeCode) {
    if (list == nullptr) return kNullArgument;
    return appendValueNode(list, typeCode, fillFrom(value, typeCode));
}

int appendListStructureMember(StructureMemberNode** list, void** values, int typeCode) {
    if (list == nullptr) return kNullArgument;
    if (isScalarCode(typeCode) && values == nullptr) return kNullArgument;
    auto* member = new (std::nothrow) StructureMemberNode{};
    if (member == nullptr) return kNoMemory;
    if (isScalarCode(typeCode)) {
        member->typeCode_ = typeCode;
        ArrayElementNode** tail = &member->arrayElements_;
        // noOfElements_ is both the index and the final count: two values followed by null leave
        // it at 2. After a failure the member is discarded, so a partial count is not seen by the
        // caller.
        for (; values[member->noOfElements_] != nullptr; ++member->noOfElements_) {
            const int result =
                appendListArrayElement(tail, values[member->noOfElements_], typeCode);
            if (result != kOk) {
                freeListStructureMember(member);
                return result;
            }
            tail = &(*tail)->next;
        }
    }
    linkAtTail(list, member);
    return kOk;
}

// The value arrives as a shallow copy whose text pointer still belongs to the caller; the fill
// makes a separate buffer for the new node.
int appendListArrayElementCopy(ArrayElementNode** list, IPDRValue value, int typeCode) {
    if (list == nullptr) return kNullArgument;
    return appendValueNode(list, typeCode, copyFrom(value, typeCode));
}

int freeListIPDRData(IPDRDataNode** list) {
    if (list == nullptr) return kNullArgument;
    ipdr::detail::deleteNodes(*list, releaseNodeText<IPDRDataNode>);
    return kOk;
}

int deleteListIPDRData(IPDRDataNode** list, int position) {
    if (list == nullptr) return kNullArgument;
    IPDRDataNode* node = ipdr::detail::unlinkNodeAt(list, position);
    // A position without a node is not an error: nothing is unlinked and the result is kOk.
    if (node == nullptr) return kOk;
    releaseText(node->typeCode_, node->value_);
    delete node;
    return kOk;
}

int countListIPDRData(IPDRDataNode* list) {
    return ipdr::detail::countNodes(list);
}

IPDRData* newIPDRData(int typeCode) {
    auto* data = new (std::nothrow) IPDRData{};
    if (data == nullptr || !isScalarCode(typeCode)) return data;
    if (isTextCode(typeCode)) {
        // Unlike the buffers of list nodes, this one has the type's full size and is zero-filled,
        // so it starts as an empty text with room for the caller to write into.
        char* buffer = new (std::nothrow) char[bufferSizeOf(typeCode)]();
        if (buffer == nullptr) {
            delete data;
            return nullptr;
        }
        textMember(data->value_, typeCode) = buffer;
    }
    data->typeCode_ = typeCode;
    return data;
}

int freeIPDRData(IPDRData* data) {
    if (data == nullptr) return kNullArgument;
    releaseText(data->typeCode_, data->value_);
    delete data;
    return kOk;
}

int freeListArrayElement(ArrayElementNode* list) {
    if (list == nullptr) return kNullArgument;
    ipdr::detail::deleteNodes(list, releaseNodeText<ArrayElementNode>);
    return kOk;
}

int freeListStructureMember(StructureMemberNode* list) {
    if (list == nullptr) return kNullArgument;
    ipdr::detail::deleteNodesWith(list, &StructureMemberNode::arrayElements_, freeListArrayElement);
    return kOk;
}

// Release runs downwards: each instance's members go through freeListStructureMember, whose
// elements in turn go through freeListArrayElement, which releases the texts.
int freeListStructure(StructureNode* list) {
    if (list == nullptr) return kNullArgument;
    ipdr::detail::deleteNodesWith(list, &StructureNode::members_, freeListStructureMember);
    return kOk;
}

int freeListStructureArray(StructureArrayNode* list) {
    if (list == nullptr) return kNullArgument;
    // Holders may point into one shared instance list: release every instance once.
    std::unordered_set<StructureNode*> instances;
    std::vector<StructureNode*> order;
    while (list != nullptr) {
        StructureArrayNode* next = list->next;
        for (StructureNode* instance = list->structures_; instance != nullptr;
             instance = instance->next) {
            // A known instance means the rest of its chain was already recorded, so the walk can
            // stop. With one holder at A, B, C and another at B, the first records all three and
            // the second stops at once.
            if (!instances.insert(instance).second) break;
            order.push_back(instance);
        }
        delete list;
        list = next;
    }
    // Instances are deleted only after all holders were walked, because the walk above still reads
    // their next pointers.
    for (StructureNode* instance : order) {
        if (instance->members_ != nullptr) freeListStructureMember(instance->members_);
        delete instance;
    }
    return kOk;
}
