// Typed values of IPDR records: type codes, the value union and the value, array and structure
// lists.
#pragma once

#include <cstdint>

// IPDR type codes.
constexpr int32_t INTEGER = 0x21;
constexpr int32_t UNSIGNED_INTEGER = 0x22;
constexpr int32_t HYPER = 0x23;
constexpr int32_t UNSIGNED_HYPER = 0x24;
constexpr int32_t FLOAT = 0x25;
constexpr int32_t DOUBLE = 0x26;
constexpr int32_t BYTE_ARRAY = 0x27;
constexpr int32_t UTF8_ARRAY = 0x28;
constexpr int32_t BOOLEAN = 0x29;
constexpr int32_t BYTE = 0x2A;
constexpr int32_t UNSIGNED_BYTE = 0x2B;
constexpr int32_t SHORT = 0x2C;
constexpr int32_t UNSIGNED_SHORT = 0x2D;

// Flags on value and attribute types: an array value, a structure value.
constexpr int32_t ARRAY = 0x40000000;
constexpr int32_t STRUCTURE = static_cast<int32_t>(0x80000000u);

// Sizes of the owned text buffers of a value (terminator included).
constexpr int IPDR_TEXT_BUFFER_SIZE = 1000;
constexpr int IPDR_BOOLEAN_BUFFER_SIZE = 3;

// The 8-byte value union. BYTE and UNSIGNED_BYTE live in IPDRLong_ and IPDRULong_.
// The three text members point to buffers owned by the node that holds the union, always
// NUL-terminated, holding at most 999 bytes (BOOLEAN: 2 characters). newIPDRData makes full-size
// buffers (1000 and 3 bytes) to be filled; the append operations size a buffer to its text, so
// nothing may write into the buffer of an appended value.
union IPDRValue {
    int32_t IPDRLong_;
    uint32_t IPDRULong_;
    int64_t IPDRLongLong_;
    uint64_t IPDRULongLong_;
    float IPDRFloat_;
    double IPDRDouble_;
    char* IPDRByteArray_;
    char* IPDRUTF8Array_;
    char* IPDRBoolean_;
    int32_t IPDRShort_;
    uint32_t IPDRUShort_;
};

// One free-standing typed value.
struct IPDRData {
    IPDRValue value_;
    int32_t typeCode_;
};

// One element of an array value, or one value of a structure member.
struct ArrayElementNode {
    int32_t typeCode_;
    IPDRValue value_;
    ArrayElementNode* next;
};

// One member of one structure instance.
struct StructureMemberNode {
    int32_t typeCode_;
    int32_t noOfElements_;
    ArrayElementNode* arrayElements_;
    StructureMemberNode* next;
};

// One structure instance.
struct StructureNode {
    int32_t typeCode_;
    StructureMemberNode* members_;
    StructureNode* next;
};

// Holder of one instance of a structure value; the first holder carries the instance count.
struct StructureArrayNode {
    int32_t noOfStructures_;
    StructureNode* structures_;
    StructureArrayNode* next;
};

// One attribute value of a record.
struct IPDRDataNode {
    int32_t typeCode_;
    IPDRValue value_;
    int32_t noOfElements_;
    ArrayElementNode* arrayElements_;
    StructureArrayNode* structureArray_;
    IPDRDataNode* next;
};

// The pointer-sized value argument of the append operations for the types passed by value
// (INTEGER, UNSIGNED_INTEGER, BYTE, UNSIGNED_BYTE, SHORT, UNSIGNED_SHORT).
inline void* IPDRValueArgument(int64_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

// Appends a scalar value node (texts and 4/8-byte values are copied). 0; 20 for a NULL list
// address or a NULL pointer value; 66 for a text longer than its buffer (nothing appended);
// 61 when memory runs out. An unknown type code appends an empty node (code 0).
int appendListIPDRData(IPDRDataNode** list, void* value, int typeCode);
// As appendListIPDRData, but links the node at the head.
int addListIPDRData(IPDRDataNode** list, void* value, int typeCode);
// Appends an ARRAY node that shares the given element list; other codes append an empty node.
int appendListIPDRDataArray(IPDRDataNode** list, ArrayElementNode* elements, int noOfElements,
                            int typeCode);
// Appends a STRUCTURE node that shares the given instance list; other codes append an empty node.
int appendListIPDRDataStructure(IPDRDataNode** list, StructureArrayNode* structures, int typeCode);
// Appends a value from a NULL-terminated array of value arguments; typeCodes is
// {type code, element type code}.
int appendListIPDRDataValues(IPDRDataNode** list, void** values, int* typeCodes);
// Appends a STRUCTURE value with one holder per entry of the NULL-terminated instance array.
int appendListIPDRDataStructureArray(IPDRDataNode** list, StructureNode** structures, int typeCode);
// Appends an instance holding copies of every member of the given member list.
int appendListStructure(StructureNode** list, StructureMemberNode* members, int typeCode);
// Appends a holder with a copy of the first instance of the given list.
int appendListStructureArray(StructureArrayNode** list, StructureNode* structures, int typeCode);
// Appends a copy of a member with copies of its elements.
int appendListStructureMemberCopy(StructureMemberNode** list, StructureMemberNode* source);
// Appends one element filled like a scalar value node.
int appendListArrayElement(ArrayElementNode** list, void* value, int typeCode);
// Appends a member with one element per entry of the NULL-terminated value array.
int appendListStructureMember(StructureMemberNode** list, void** values, int typeCode);
// Appends an element holding a copy of the given value (texts get their own buffer).
int appendListArrayElementCopy(ArrayElementNode** list, IPDRValue value, int typeCode);

// Frees every node with its text buffer; element and instance lists are left to their builder.
// The caller's head keeps its value. 0; 20 for a NULL address.
int freeListIPDRData(IPDRDataNode** list);
// Unlinks and frees the node at the 1-based position; out-of-range positions change nothing.
int deleteListIPDRData(IPDRDataNode** list, int position);
// Number of nodes, 0 for an empty list.
int countListIPDRData(IPDRDataNode* list);

// A new zero value of the type code (text types with an empty buffer); unknown codes give code 0.
// NULL when memory runs out.
IPDRData* newIPDRData(int typeCode);
// Frees the value with its text buffer. 0; 20 for NULL.
int freeIPDRData(IPDRData* data);

// Release a list together with the lists its nodes own. 0; 20 for NULL.
int freeListArrayElement(ArrayElementNode* list);
int freeListStructureMember(StructureMemberNode* list);
int freeListStructure(StructureNode* list);
int freeListStructureArray(StructureArrayNode* list);

// Debugging printers on standard output.
int printListIPDRData(IPDRDataNode* list);
int printIPDRData(IPDRData* data);
