// Test support for the document writer: hand-made service types and value accessors.
#pragma once

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "ipdr/export/line_parser.h"
#include "ipdr/model.h"

namespace writer_test {

// Builds service types in memory, without a schema file, and flattens linked lists into vectors
// that a test can index and compare. ServiceType gathers attributes, structure definitions and
// prefixes through chained calls, filing its descriptors under keys made from the one namespace
// below, and then lends the finished lists out. The vectors of nodes hold pointers into the record
// they were taken from, so that record must outlive them, while descriptor names and input lines
// come back as copies.
inline const std::string kNameSpace = "http://example.com/ns/calls";

// A service type "Calls" built attribute by attribute (keys "Calls$<ns>$<name>").
class ServiceType {
  public:
    ServiceType() : type_(newFNFType()) { type_->serviceType_ = "Calls"; }
    // Ends the life of what get() and nameSpaces() lent out, so a test must keep this object alive
    // while it uses either pointer. The namespace list is still null if prefix() was never called,
    // hence the check.
    ~ServiceType() {
        freeFNFType(type_);
        if (nameSpaces_) freeListNameSpaceInfo(&nameSpaces_);
    }
    // A copy would hold the same two raw pointers, and both destructors would free them.
    ServiceType(const ServiceType&) = delete;
    ServiceType& operator=(const ServiceType&) = delete;

    // An attribute of the record (first list and definitions).
    // `derived` is its derived type (empty: the attribute type).
    ServiceType& attribute(const std::string& name, const std::string& type,
                           const std::string& schemaType = "string", int elements = 0,
                           const std::string& derived = "") {
        const std::string& d = derived.empty() ? type : derived;
        // The same descriptor is appended to both lists: the first makes it a field of the record,
        // the second lets it be found among the definitions beside structure types and members.
        add(&type_->attributeList_, key(name), type, "Optional", schemaType, {}, {}, elements, d);
        add(&type_->definitionList_, key(name), type, "Optional", schemaType, {}, {}, elements, d);
        return *this;
    }
    // A definition only: a structure type with its members and their sizes.
    ServiceType& structureType(const std::string& name, std::initializer_list<std::string> members,
                               std::initializer_list<std::string> sizes) {
        // Left out of attributeList_, so the structure adds no field to the record; an attribute
        // has to refer to it. Sizes are appended independently of the members, so the caller
        // decides how many there are.
        add(&type_->definitionList_, key(name), "UTF8_ARRAY", "", "structure", members, sizes, 0,
            "UTF8_ARRAY");
        return *this;
    }
    // A definition only: a structure member of a basic or structure type.
    ServiceType& member(const std::string& name, const std::string& type,
                        const std::string& schemaType) {
        add(&type_->definitionList_, key(name), type, "Mandatory", schemaType, {}, {}, 0, type);
        return *this;
    }
    ServiceType& prefix(const std::string& id) {
        appendListNameSpaceInfo(&nameSpaces_, id.c_str(), kNameSpace.c_str());
        return *this;
    }

    FNFType* get() { return type_; }
    ListNameSpaceInfo* nameSpaces() { return nameSpaces_; }

  private:
    static std::string key(const std::string& name) { return "Calls$" + kNameSpace + "$" + name; }
    static void add(ListAttributeDescriptor** list, const std::string& name,
                    const std::string& type, const std::string& cls, const std::string& schemaType,
                    std::initializer_list<std::string> members,
                    std::initializer_list<std::string> sizes, int elements,
                    const std::string& derived) {
        ListString* names = nullptr;
        ListString* classes = nullptr;
        ListString* sizeList = nullptr;
        for (const auto& m : members) {
            // Each name gets one class entry in the same pass, so the two lists stay equal in
            // length and order.
            appendListString(&names, m.c_str());
            appendListString(&classes, "Mandatory");
        }
        for (const auto& s : sizes) appendListString(&sizeList, s.c_str());
        appendListAttributeDescriptor(list, name.c_str(), type.c_str(), cls.c_str(),
                                      derived.c_str(), schemaType.c_str(), names, classes, sizeList,
                                      elements);
        // The three lists remain this function's to free after the append; one that received no
        // entry is still null and is skipped.
        if (names) freeListString(&names);
        if (classes) freeListString(&classes);
        if (sizeList) freeListString(&sizeList);
    }

    FNFType* type_;
    ListNameSpaceInfo* nameSpaces_ = nullptr;
};

// The record lines of an input data file (those after its three header lines) and, in
// *fields, the field count of its field-name line.
inline std::vector<std::string> recordLinesOf(const std::string& inputFile, int* fields) {
    // A file that cannot be opened gives an empty result, and *fields is set only when a third
    // line exists, so the caller should initialise it.
    std::ifstream in(inputFile);
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
        // Fields are commas plus one: "a,b,c" has two commas and gives 3.
        if (i == 2) *fields = 1 + static_cast<int>(std::count(line.begin(), line.end(), ','));
        if (i >= 3 && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// The record's value nodes in list order, so that index i is the i-th value; empty when the record
// has none.
inline std::vector<const IPDRDataNode*> values(const ipdr::detail::RecordValues& record) {
    std::vector<const IPDRDataNode*> out;
    for (const IPDRDataNode* v = record.values; v; v = v->next) out.push_back(v);
    return out;
}

// Attribute names in descriptor order; a record whose type is null gives an empty vector instead
// of being dereferenced.
inline std::vector<std::string> descriptorNames(const ipdr::detail::RecordValues& record) {
    std::vector<std::string> out;
    for (ListAttributeDescriptor* d = record.type ? record.type->attributeList_ : nullptr; d;
         d = d->next)
        out.push_back(d->pAttributeDescriptor->attributeName);
    return out;
}

// Accepts a null list, which gives an empty vector.
inline std::vector<const ArrayElementNode*> elements(const ArrayElementNode* list) {
    std::vector<const ArrayElementNode*> out;
    for (; list; list = list->next) out.push_back(list);
    return out;
}

// A null instance gives the same empty vector as a structure without members, so a test that must
// tell them apart has to check the pointer itself.
inline std::vector<const StructureMemberNode*> members(const StructureNode* instance) {
    std::vector<const StructureMemberNode*> out;
    for (const StructureMemberNode* m = instance ? instance->members_ : nullptr; m; m = m->next)
        out.push_back(m);
    return out;
}

}  // namespace writer_test
