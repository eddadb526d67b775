// Layout of parsed XML structure instances in the member order of a schema's structure type.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/xml_writer.h"
#include "xml_read_support.h"

namespace ipdr::detail {

// Lays the members of parsed structure instances out in the order of the schema's structure
// type. The document holds no element for a member without values (an empty array), so
// parsed members are matched to the type's members by name and absent ones come back empty.
class InstanceAligner {
  public:
    InstanceAligner(const XMLFNFData& parsed, const FNFData& out) : parsed_(parsed), out_(out) {}

    // A new member list for the instance of parsed value `value` (descriptor `d`) laid out by
    // structure type `typeName`; NULL members when memory runs out (reported by *ok).
    StructureMemberNode* align(const AttributeDescriptor& d, const IPDRDataNode& value,
                               const std::string& typeName, bool* ok) {
        names_.clear();
        nodes_.clear();
        collectNames(d);
        for (StructureMemberNode* m = value.structureArray_->structures_->members_; m != nullptr;
             m = m->next) {
            nodes_.push_back(m);
        }
        StructureMemberNode* members = nullptr;
        std::size_t cursor = 0;
        *ok = layOut(typeName, &members, &cursor, 0);
        return members;
    }

  private:
    // Names of the parsed member nodes in order: outer member names, with each inner
    // structure's name replaced by its own member names; a name repeated on consecutive lines
    // is one node.
    void collectNames(const AttributeDescriptor& d) {
        std::string last;
        for (const ListString* n = d.memberNameList; n != nullptr; n = n->next) {
            const AttributeDescriptor* inner = nextInner(n->text);
            if (inner != nullptr) {
                std::string innerLast;
                for (const ListString* m = inner->memberNameList; m != nullptr; m = m->next) {
                    if (m->text != innerLast) names_.push_back(m->text);
                    innerLast = m->text;
                }
                last.clear();
                continue;
            }
            if (n->text != last) names_.push_back(n->text);
            last = n->text;
        }
    }

    // The next unused inner-structure descriptor of that name, in document order.
    const AttributeDescriptor* nextInner(const std::string& name) {
        std::size_t seen = 0;
        const std::size_t wanted = innerUse_[name];
        for (const ListAttributeDescriptor* node = parsed_.definitionList_; node != nullptr;
             node = node->next) {
            const AttributeDescriptor* d = node->pAttributeDescriptor;
            if (d == nullptr || d->attributeName != name || d->memberNameList == nullptr) continue;
            if (seen++ == wanted) {
                ++innerUse_[name];
                return d;
            }
        }
        return nullptr;
    }

    // The schema definition of a name: definitions carry their whole key as name here.
    const AttributeDescriptor* definition(const std::string& name) const {
        return findDefinition(out_.definitionList_, name);
    }

    bool layOut(const std::string& typeName, StructureMemberNode** members, std::size_t* cursor,
                int depth) {
        if (depth > kMaxDefinitionDepth) return true;
        const AttributeDescriptor* type = definition(localName(typeName));
        if (type == nullptr) return true;
        for (const ListString* m = type->memberNameList; m != nullptr; m = m->next) {
            const AttributeDescriptor* md = definition(m->text);
            if (md != nullptr && checkForBasicType(localName(md->schemaType).c_str()) != 1) {
                if (!layOut(md->schemaType, members, cursor, depth + 1)) return false;
                continue;
            }
            StructureMemberNode** tail = members;
            while (*tail != nullptr) tail = &(*tail)->next;
            if (*cursor < nodes_.size() && *cursor < names_.size() &&
                localName(names_[*cursor]) == localName(m->text)) {
                if (appendListStructureMemberCopy(tail, nodes_[*cursor]) != 0) return false;
                ++*cursor;
            } else {
                *tail = new StructureMemberNode{UTF8_ARRAY, 0, nullptr, nullptr};
            }
        }
        return true;
    }

    const XMLFNFData& parsed_;
    const FNFData& out_;
    std::map<std::string, std::size_t> innerUse_;
    std::vector<std::string> names_;
    std::vector<StructureMemberNode*> nodes_;
};

// Appends to out's values one STRUCTURE value holding the aligned instances of `values`
// (parsed descriptor of each in `descriptors`). 0; 2 with 57 when a value is not a structure,
// 61 when memory runs out.
int appendAlignedStructures(FNFData* out, InstanceAligner& aligner,
                            std::span<IPDRDataNode* const> values,
                            std::span<AttributeDescriptor* const> descriptors,
                            const std::string& typeName, int* errorCode);

}  // namespace ipdr::detail
