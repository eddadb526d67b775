// Test fixture shared by the codec tests: two record types that together cover the 13 IPDR
// types, arrays holding zeros, a structure with a nested structure and an array of
// structures, with deterministic values for record number i, and a canonical text form of
// value lists for comparing what was written with what was read back.
#ifndef IPDR_CODEC_TESTS_SAMPLE_RECORDS_H
#define IPDR_CODEC_TESTS_SAMPLE_RECORDS_H

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ipdr/document.h"

namespace ipdr::testing {

// ---- types ----

struct SampleAttribute {
    const char* name;
    const char* type;        // IPDR type name
    const char* schemaType;  // basic schema type name, or a structure type name
    int noOfElements;        // 0 scalar, -1 unbounded array
};

// "UsageRecord": every one of the 13 IPDR types as a scalar, and an INTEGER array.
inline const std::vector<SampleAttribute>& usageAttributes() {
    // The order is a contract: makeSampleValues appends its values for typeIndex 0 in this order,
    // and the layout test reaches "delta" as the third value by position. An attribute added or
    // moved here needs the same change there. The vector is built on the first call and shared by
    // later ones.
    static const std::vector<SampleAttribute> attributes = {
        {"subscriberId", "UTF8_ARRAY", "string", 0},
        {"octets", "UNSIGNED_HYPER", "unsignedLong", 0},
        {"delta", "HYPER", "long", 0},
        {"count", "INTEGER", "int", 0},
        {"ucount", "UNSIGNED_INTEGER", "unsignedInt", 0},
        {"ratio", "FLOAT", "float", 0},
        {"mean", "DOUBLE", "double", 0},
        {"raw", "BYTE_ARRAY", "hexbinary", 0},
        {"active", "BOOLEAN", "boolean", 0},
        {"level", "BYTE", "byte", 0},
        {"ulevel", "UNSIGNED_BYTE", "unsignedByte", 0},
        {"port", "SHORT", "short", 0},
        {"uport", "UNSIGNED_SHORT", "unsignedShort", 0},
        {"samples", "INTEGER", "int", -1},
    };
    return attributes;
}

// "SessionRecord": a structure (locationType, with the nested pointType), an array of
// structures (hopsType), a DOUBLE array and a few scalars.
inline const std::vector<SampleAttribute>& sessionAttributes() {
    // A structure attribute is declared as UTF8_ARRAY and names its structure in schemaType. That
    // name must match a definition appended by makeSampleType, here locationType and hopsType. The
    // order must match the typeIndex 1 branch of makeSampleValues.
    static const std::vector<SampleAttribute> attributes = {
        {"sessionId", "UTF8_ARRAY", "string", 0}, {"location", "UTF8_ARRAY", "locationType", 0},
        {"hops", "UTF8_ARRAY", "hopsType", -1},   {"weights", "DOUBLE", "double", -1},
        {"closed", "BOOLEAN", "boolean", 0},
    };
    return attributes;
}

// The caller owns the returned list and releases it with freeListString. No texts give a null
// list.
inline ListString* sampleStrings(std::initializer_list<const char*> texts) {
    ListString* list = nullptr;
    for (const char* t : texts) appendListString(&list, t);
    return list;
}

// Appends a structure type descriptor with its members' names, classes and sizes.
inline void appendStructureType(ListAttributeDescriptor** list, const char* typeName,
                                std::initializer_list<const char*> names,
                                std::initializer_list<const char*> sizes) {
    // The name, class and size lists run in parallel, so `names` and `sizes` must have the same
    // length. A size follows the noOfElements convention as text: "0" for a scalar, "-1" for an
    // unbounded array.
    ListString* nameList = sampleStrings(names);
    ListString* sizeList = sampleStrings(sizes);
    ListString* classList = nullptr;
    for (size_t k = 0; k < names.size(); ++k) appendListString(&classList, "MANDATORY");
    appendListAttributeDescriptor(list, typeName, "UTF8_ARRAY", "OPTIONAL", "UTF8_ARRAY",
                                  "STRUCTURE", nameList, classList, sizeList, 0);
    freeListString(&nameList);
    freeListString(&classList);
    freeListString(&sizeList);
}

// The element count passed here is 0 even for array members, because the size is stated in the
// owning structure type: "tags" is unbounded through the "-1" in the sizes of locationType.
inline void appendMember(ListAttributeDescriptor** list, const char* name, const char* type,
                         const char* schemaType) {
    appendListAttributeDescriptor(list, name, type, "OPTIONAL", type, schemaType, nullptr, nullptr,
                                  nullptr, 0);
}

// A new FNFType (free with freeFNFType). typeIndex 0: UsageRecord, 1: SessionRecord.
inline FNFType* makeSampleType(int typeIndex) {
    FNFType* type = newFNFType();
    type->serviceType_ = typeIndex == 0 ? "UsageRecord" : "SessionRecord";
    const auto& attributes = typeIndex == 0 ? usageAttributes() : sessionAttributes();
    for (const SampleAttribute& a : attributes) {
        appendListAttributeDescriptor(&type->attributeList_, a.name, a.type, "Optional", a.type,
                                      a.schemaType, nullptr, nullptr, nullptr, a.noOfElements);
    }
    // Each structure type is followed by descriptors for its members, in the order of its name
    // list. "point" refers by schema type to pointType, which comes after the members of
    // locationType.
    if (typeIndex == 1) {
        ListAttributeDescriptor** defs = &type->definitionList_;
        appendStructureType(defs, "locationType", {"cell", "tags", "point"}, {"0", "-1", "0"});
        appendMember(defs, "cell", "INTEGER", "int");
        appendMember(defs, "tags", "UTF8_ARRAY", "string");
        appendListAttributeDescriptor(defs, "point", "UTF8_ARRAY", "OPTIONAL", "UTF8_ARRAY",
                                      "pointType", nullptr, nullptr, nullptr, 0);
        appendStructureType(defs, "pointType", {"x", "y"}, {"0", "0"});
        appendMember(defs, "x", "DOUBLE", "double");
        appendMember(defs, "y", "DOUBLE", "double");
        appendStructureType(defs, "hopsType", {"addr", "rtts"}, {"0", "-1"});
        appendMember(defs, "addr", "UNSIGNED_INTEGER", "unsignedInt");
        appendMember(defs, "rtts", "SHORT", "short");
    }
    return type;
}

// ---- values ----

// Builds value lists whose array and structure lists are owned by the caller: release them
// with freeSampleValues.
class SampleValueBuilder {
  public:
    // The const_cast only satisfies the parameter type. The text pointer belongs to the caller's
    // string.
    void text(const std::string& t, int code) {
        appendListIPDRData(&values_, const_cast<char*>(t.c_str()), code);
    }
    // Takes int64_t so that one method serves signed and unsigned codes; 4000000000 for
    // UNSIGNED_INTEGER would not fit a 32-bit int. The number travels in the argument itself,
    // unlike the four methods below, which pass the address of their parameter.
    void scalar(int64_t v, int code) { appendListIPDRData(&values_, IPDRValueArgument(v), code); }
    void hyper(int64_t v) { appendListIPDRData(&values_, &v, HYPER); }
    void uhyper(uint64_t v) { appendListIPDRData(&values_, &v, UNSIGNED_HYPER); }
    void real(float v) { appendListIPDRData(&values_, &v, FLOAT); }
    void dbl(double v) { appendListIPDRData(&values_, &v, DOUBLE); }
    // An empty vector still appends an ARRAY value, with a null element list and count 0, so the
    // list keeps one value per attribute.
    void intArray(const std::vector<int32_t>& v) {
        ArrayElementNode* elements = nullptr;
        for (int32_t x : v) appendListArrayElement(&elements, IPDRValueArgument(x), INTEGER);
        appendListIPDRDataArray(&values_, elements, static_cast<int>(v.size()), ARRAY);
    }
    // Taken by value so that &x points to a non-const double.
    void doubleArray(std::vector<double> v) {
        ArrayElementNode* elements = nullptr;
        for (double& x : v) appendListArrayElement(&elements, &x, DOUBLE);
        appendListIPDRDataArray(&values_, elements, static_cast<int>(v.size()), ARRAY);
    }
    // Wraps each member list in a StructureNode and its own holder, linked in order through
    // `tail`. The member lists become part of the value. No instances append a STRUCTURE value
    // with a null holder list, which keeps the value in its attribute's position.
    void structure(const std::vector<StructureMemberNode*>& instances) {
        StructureArrayNode* holders = nullptr;
        StructureArrayNode** tail = &holders;
        for (size_t k = 0; k < instances.size(); ++k) {
            // The first holder carries the instance count and the others 0: two hops give
            // noOfStructures_ 2, then 0. describeValues reads the count from the first holder.
            auto* node = new StructureNode{STRUCTURE, instances[k], nullptr};
            *tail = new StructureArrayNode{k == 0 ? static_cast<int32_t>(instances.size()) : 0,
                                           node, nullptr};
            tail = &(*tail)->next;
        }
        appendListIPDRDataStructure(&values_, holders, STRUCTURE);
    }
    // Hands the list to the caller and leaves the builder empty. The builder has no destructor, so
    // a finished list must be taken to have an owner.
    IPDRDataNode* take() {
        IPDRDataNode* v = values_;
        values_ = nullptr;
        return v;
    }

  private:
    IPDRDataNode* values_ = nullptr;
};

// Member list builder for one structure instance.
class SampleMembers {
  public:
    // A scalar member is stored as an array of one element, so {7} gives a count of 1 and an empty
    // vector a count of 0 with no elements. The same code marks the member and its elements.
    void ints(int code, const std::vector<int64_t>& v) {
        ArrayElementNode* elements = nullptr;
        for (int64_t x : v) appendListArrayElement(&elements, IPDRValueArgument(x), code);
        add(code, v.size(), elements);
    }
    void doubles(const std::vector<double>& v) {
        ArrayElementNode* elements = nullptr;
        // x is a copy, which gives a non-const address although `v` is const.
        for (double x : v) appendListArrayElement(&elements, &x, DOUBLE);
        add(DOUBLE, v.size(), elements);
    }
    void texts(const std::vector<std::string>& v) {
        ArrayElementNode* elements = nullptr;
        for (const std::string& x : v) {
            appendListArrayElement(&elements, const_cast<char*>(x.c_str()), UTF8_ARRAY);
        }
        add(UTF8_ARRAY, v.size(), elements);
    }
    // tail_ must return to members_ here; otherwise the next add would append to the list already
    // given away.
    StructureMemberNode* take() {
        StructureMemberNode* m = members_;
        members_ = nullptr;
        tail_ = &members_;
        return m;
    }

  private:
    // tail_ is the address of the null link at the end of the list, first members_ itself and then
    // the last node's `next`. Members thus keep their call order without a walk through the list.
    void add(int code, size_t n, ArrayElementNode* elements) {
        *tail_ = new StructureMemberNode{code, static_cast<int32_t>(n), elements, nullptr};
        tail_ = &(*tail_)->next;
    }
    StructureMemberNode* members_ = nullptr;
    // Points into the object itself, so use a SampleMembers in place: a copy's tail_ would still
    // refer to the original's list.
    StructureMemberNode** tail_ = &members_;
};

// Values of record number i of the type (one per attribute, in attribute order).
inline IPDRDataNode* makeSampleValues(int typeIndex, int i) {
    // Values depend on nothing but typeIndex and i, so two calls with the same arguments build
    // equal lists. Tests rely on this to compare documents written in separate runs.
    SampleValueBuilder b;
    char buffer[64];
    if (typeIndex == 0) {
        std::string id = "sub-" + std::to_string(i);
        if (i % 7 == 0) id += " a&b <c> \"d\"";  // blanks and XML specials survive
        b.text(id, UTF8_ARRAY);
        // Starts above the largest signed 64-bit value (about 9.22e18), so a signed reading would
        // show. The sum stays within 64 bits up to i = 446744.
        b.uhyper(static_cast<uint64_t>(i) * 1000000000001ULL + 18000000000000000000ULL);
        b.hyper(-static_cast<int64_t>(i) * 123456789012LL);
        b.scalar(i % 5 == 0 ? 0 : -i, INTEGER);
        // Above 2147483647 for small i, so the value needs the full unsigned 32-bit range.
        b.scalar(4000000000LL - i, UNSIGNED_INTEGER);
        b.real(static_cast<float>(i) * 0.25f);
        // Thirds have no exact binary form, so lost precision shows in the 17-digit text.
        // Multiples of 3 give 0.0, not a whole number.
        b.dbl(i % 3 == 0 ? 0.0 : i / 3.0);
        // The unsigned product wraps modulo 2^32 and is padded to eight hex digits: i = 0 gives
        // "00000000", i = 1 "9e3779b1" and i = 2 "3c6ef362".
        std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(i) * 2654435761u);
        b.text(buffer, BYTE_ARRAY);
        b.text(i % 2 != 0 ? "1" : "0", BOOLEAN);
        // Covers the whole range of a signed byte: i = 0 gives -128 and i = 255 gives 127.
        b.scalar(i % 256 - 128, BYTE);
        b.scalar(i % 256, UNSIGNED_BYTE);
        b.scalar(-(i % 30000), SHORT);
        b.scalar(65535 - i % 100, UNSIGNED_SHORT);
        std::vector<int32_t> samples;
        // Length i % 5, with zeros at even positions: i = 9 gives 0, 9, 0, 27, and i = 5 gives an
        // empty array.
        for (int k = 0; k < i % 5; ++k) samples.push_back(k % 2 == 0 ? 0 : i * k);
        b.intArray(samples);
    } else {
        b.text("sess-" + std::to_string(i), UTF8_ARRAY);
        SampleMembers location;
        location.ints(INTEGER, {i % 4 == 0 ? 0 : i});
        std::vector<std::string> tags;
        for (int k = 0; k < i % 3; ++k) tags.push_back("tag " + std::to_string(k));
        location.texts(tags);
        // The nested point adds no node of its own: its x and y follow cell and tags directly as
        // members of the location instance, four members in all.
        location.doubles({i * 0.5});
        location.doubles({-i * 0.5});
        b.structure({location.take()});
        std::vector<StructureMemberNode*> hops;
        // Records with i divisible by 3 have no hops and so carry an empty structure value.
        for (int k = 0; k < i % 3; ++k) {
            SampleMembers hop;
            hop.ints(UNSIGNED_INTEGER, {0x0A000000LL + k});
            std::vector<int64_t> rtts;
            // Hop k has k + 1 elements, the first one zero. The remainder takes the sign of -r *
            // i, so values stay between -32767 and 0 and fit a SHORT. For i = 5 the two hops hold
            // {0} and {0, -5}.
            for (int r = 0; r <= k; ++r) rtts.push_back(r == 0 ? 0 : -r * i % 32768);
            hop.ints(SHORT, rtts);
            hops.push_back(hop.take());
        }
        b.structure(hops);
        b.doubleArray(i % 2 == 0 ? std::vector<double>{0.0, 1.5, 0.0}
                                 : std::vector<double>{static_cast<double>(i)});
        b.text(i % 4 == 1 ? "1" : "0", BOOLEAN);
    }
    return b.take();
}

// Releases a value list with its array element and structure instance lists.
inline void freeSampleValues(IPDRDataNode* values) {
    if (values == nullptr) return;
    // The element and instance lists are reached through the value nodes, so they go before the
    // nodes themselves. `values` is a local copy of the pointer; the caller's own pointer must not
    // be used afterwards.
    freeIPDRRecordValues(values);
    freeListIPDRData(&values);
}

// ---- canonical text of values ----

// Maps a written type code to the code expected after reading back; `member` is true for
// structure members and false for attributes and array elements.
using TypeCodeMap = std::function<int(int code, bool member)>;

// The XDR codec's documented type changes: UNSIGNED_BYTE comes back as INTEGER, and BYTE
// structure members as INTEGER.
inline int xdrReadBackCode(int code, bool member) {
    if (code == UNSIGNED_BYTE) return INTEGER;
    // A BYTE attribute or array element keeps its code; the change applies to structure members
    // alone.
    if (member && code == BYTE) return INTEGER;
    return code;
}

inline int unchangedCode(int code, bool) {
    return code;
}

// `code` must be the code the value is stored under, because it selects the union-like field that
// is read. Callers therefore pass the unmapped code and apply the map to the printed code only.
inline std::string scalarText(int code, const IPDRValue& v) {
    char buffer[64];
    switch (code) {
        case HYPER:
            std::snprintf(buffer, sizeof buffer, "%" PRId64, v.IPDRLongLong_);
            return buffer;
        case UNSIGNED_HYPER:
            std::snprintf(buffer, sizeof buffer, "%" PRIu64, v.IPDRULongLong_);
            return buffer;
        case FLOAT:
            // Nine significant digits for a float, and 17 for a double below, are enough to tell
            // any two different finite values apart.
            std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v.IPDRFloat_));
            return buffer;
        case DOUBLE:
            std::snprintf(buffer, sizeof buffer, "%.17g", v.IPDRDouble_);
            return buffer;
        case BYTE_ARRAY:
        case UTF8_ARRAY:
        case BOOLEAN:
            // The quotes keep blanks visible and separate an empty text, '', from a null pointer,
            // (none).
            return v.IPDRUTF8Array_ != nullptr ? std::string("'") + v.IPDRUTF8Array_ + "'"
                                               : "(none)";
        case UNSIGNED_INTEGER:
        case UNSIGNED_SHORT:
            return std::to_string(v.IPDRULong_);
        // Takes the remaining codes, among them UNSIGNED_BYTE and INTEGER. An unsigned byte read
        // back as INTEGER therefore gives the same text.
        default:
            return std::to_string(v.IPDRLong_);
    }
}

inline std::string elementsText(const ArrayElementNode* e, int count, bool member,
                                const TypeCodeMap& map) {
    // Prints the stored count and then walks the list to its end, so a count that disagrees with
    // the elements shows up in the text.
    std::string out = "[" + std::to_string(count) + ":";
    for (; e != nullptr; e = e->next) {
        out += " " + std::to_string(map(e->typeCode_, member)) + "=" +
               scalarText(e->typeCode_, e->value_);
    }
    return out + "]";
}

// One line per value: its type code and its content (elements, instances and members).
inline std::string describeValues(const IPDRDataNode* values,
                                  const TypeCodeMap& map = unchangedCode) {
    std::string out;
    for (; values != nullptr; values = values->next) {
        if (values->typeCode_ == ARRAY) {
            // Elements of arrays are converted like attributes.
            out +=
                "ARRAY " + elementsText(values->arrayElements_, values->noOfElements_, false, map);
        } else if (values->typeCode_ == STRUCTURE) {
            const StructureArrayNode* h = values->structureArray_;
            // The total comes from the first holder, as SampleValueBuilder::structure sets it; a
            // null list prints 0. Counts in later holders do not appear in the text.
            out += "STRUCTURE " + std::to_string(h != nullptr ? h->noOfStructures_ : 0);
            for (; h != nullptr; h = h->next) {
                out += " {";
                const StructureNode* s = h->structures_;
                // A holder without a structure node prints as an empty pair of braces.
                for (const StructureMemberNode* m = s != nullptr ? s->members_ : nullptr;
                     m != nullptr; m = m->next) {
                    out += " " + std::to_string(map(m->typeCode_, true)) +
                           elementsText(m->arrayElements_, m->noOfElements_, true, map);
                }
                out += " }";
            }
        } else {
            out += std::to_string(map(values->typeCode_, false)) + "=" +
                   scalarText(values->typeCode_, values->value_);
        }
        out += "\n";
    }
    return out;
}

}  // namespace ipdr::testing

#endif
