// Conversion of a parsed XML record into an FNFData: runs of repeated elements become arrays,
// structure elements bring their definitions, and with a schema lookup the schema's types,
// members and sizes are taken.
#include <string>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/validation.h"
#include "ipdr/xml_reader.h"
#include "ipdr/xml_writer.h"
#include "xml_instance_alignment.h"
#include "xml_read_support.h"

using ipdr::detail::findDescriptor;
using ipdr::detail::localName;

namespace {

// "Mismatch in attribute tags present in IPDRDoc and Schema": the document holds a text where
// the schema has a structure, or a structure where it has a text.
constexpr int kShapeMismatchCode = 57;

// One run of equal consecutive element names of the parsed record, with their values.
struct Run {
    AttributeDescriptor* first;
    std::vector<IPDRDataNode*> values;
    std::vector<AttributeDescriptor*> descriptors;  // the parsed descriptor of each value
};

std::vector<Run> runsOf(const XMLFNFData& parsed) {
    std::vector<Run> runs;
    IPDRDataNode* value = parsed.dataList_;
    for (ListAttributeDescriptor* node = parsed.attributeList_; node != nullptr;
         node = node->next, value = value != nullptr ? value->next : nullptr) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (d == nullptr) continue;
        if (runs.empty() || runs.back().first->attributeName != d->attributeName) {
            runs.push_back(Run{d, {}, {}});
        }
        if (value != nullptr) {
            runs.back().values.push_back(value);
            runs.back().descriptors.push_back(d);
        }
    }
    return runs;
}

int fail(int code, int* errorCode) {
    *errorCode = code;
    return 2;
}

bool isStructure(const IPDRDataNode* value) {
    return value->typeCode_ == STRUCTURE && value->structureArray_ != nullptr &&
           value->structureArray_->structures_ != nullptr;
}

// Appends the value of one attribute made from the values of its run.
int appendRunValue(FNFData* out, const std::vector<IPDRDataNode*>& values, bool structure,
                   bool array, int* errorCode) {
    if (values.empty()) return 0;
    if (structure) {
        std::vector<StructureNode*> instances;
        for (IPDRDataNode* value : array ? values : std::vector<IPDRDataNode*>{values.front()}) {
            if (!isStructure(value)) return fail(kShapeMismatchCode, errorCode);
            instances.push_back(value->structureArray_->structures_);
        }
        instances.push_back(nullptr);
        if (appendListIPDRDataStructureArray(&out->dataList_, instances.data(), STRUCTURE) != 0) {
            return fail(61, errorCode);
        }
        return 0;
    }
    for (IPDRDataNode* value : values) {
        if (value->typeCode_ != UTF8_ARRAY || value->value_.IPDRUTF8Array_ == nullptr) {
            return fail(kShapeMismatchCode, errorCode);
        }
    }
    if (!array) {
        return appendListIPDRData(&out->dataList_, values.front()->value_.IPDRUTF8Array_,
                                  UTF8_ARRAY) == 0
                   ? 0
                   : fail(61, errorCode);
    }
    ArrayElementNode* elements = nullptr;
    for (IPDRDataNode* value : values) {
        if (appendListArrayElement(&elements, value->value_.IPDRUTF8Array_, UTF8_ARRAY) != 0) {
            if (elements != nullptr) freeListArrayElement(elements);
            return fail(61, errorCode);
        }
    }
    if (appendListIPDRDataArray(&out->dataList_, elements, static_cast<int>(values.size()),
                                ARRAY) != 0) {
        freeListArrayElement(elements);
        return fail(61, errorCode);
    }
    return 0;
}

int structureDefinitions(FNFData* out, XMLFNFData& parsed, AttributeDescriptor& structure,
                         int depth, int* errorCode) {
    const std::string typeName = structure.attributeName + "Element";
    structure.schemaType = typeName;
    ListString* names = nullptr;
    ListString* sizes = nullptr;
    std::vector<std::string> collected;
    for (ListString* m = structure.memberNameList; m != nullptr; m = m->next) {
        bool seen = false;
        for (const std::string& c : collected) seen = seen || c == m->text;
        if (seen) continue;
        collected.push_back(m->text);
        // Every element of a member is kept, however many the document holds.
        if (appendListString(&names, m->text.c_str()) != 0 || appendListString(&sizes, "-1") != 0) {
            freeListString(&names);
            freeListString(&sizes);
            return fail(61, errorCode);
        }
    }
    const int added =
        appendListAttributeDescriptor(&out->definitionList_, typeName.c_str(), "UTF8_ARRAY",
                                      "OPTIONAL", "UTF8_ARRAY", nullptr, names, nullptr, sizes, 0);
    if (names != nullptr) freeListString(&names);
    if (sizes != nullptr) freeListString(&sizes);
    if (added != 0) return fail(61, errorCode);
    for (const std::string& member : collected) {
        AttributeDescriptor* inner = findDescriptor(parsed.definitionList_, member);
        std::string schemaType;
        if (inner != nullptr && inner->memberNameList != nullptr &&
            depth < ipdr::detail::kMaxDefinitionDepth) {
            if (structureDefinitions(out, parsed, *inner, depth + 1, errorCode) != 0) return 2;
            schemaType = member + "Element";
        }
        if (appendListAttributeDescriptor(&out->definitionList_, member.c_str(), "UTF8_ARRAY",
                                          "OPTIONAL", "UTF8_ARRAY", schemaType.c_str(), nullptr,
                                          nullptr, nullptr, 0) != 0) {
            return fail(61, errorCode);
        }
    }
    return 0;
}

// The pieces of a schema key: the URI (second "$" piece) and the name's namespace prefix.
void keyPieces(const std::string& key, std::string* uri, std::string* prefix) {
    const auto first = key.find('$');
    const auto last = key.rfind('$');
    if (first == std::string::npos || last == first) return;
    *uri = key.substr(first + 1, last - first - 1);
    const std::string name = key.substr(last + 1);
    const auto colon = name.find(':');
    *prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
}

int appendSchemaDescriptor(FNFData* out, const SchemaElement& e, const std::string& name,
                           const char* type, const char* klass, const char* derived,
                           int* errorCode) {
    return appendListAttributeDescriptor(&out->definitionList_, name.c_str(), type, klass, derived,
                                         e.complexAttributeType_.c_str(), e.memberNames_,
                                         e.memberClasses_, e.memberSizes_, e.noOfElements_) == 0
               ? 0
               : fail(61, errorCode);
}

// Adds the schema's definitions of structure type `typeName`, declared by the element of key
// `ownerKey`: a type name without a prefix lives in the namespace of its owner.
int schemaStructureDefinitions(FNFData* out, IPDRCommonParameters* ctx,
                               const std::string& serviceType, const std::string& typeName,
                               const std::string& ownerKey, int depth, int* errorCode) {
    if (depth > ipdr::detail::kMaxDefinitionDepth) return 0;
    std::string uri;
    std::string prefix;
    keyPieces(ownerKey, &uri, &prefix);
    if (typeName.find(':') != std::string::npos || uri.empty()) {
        if (ipdr::detail::prefixUri(ctx, typeName, &uri, errorCode) != 0) return 1;
    }
    ipdr::detail::SchemaElementPtr type;
    if (ipdr::detail::fetchSchemaElement(ctx, serviceType, uri, localName(typeName), prefix, &type,
                                         errorCode) != 0) {
        return 2;
    }
    if (type->attributeName_.empty()) return 0;
    if (appendSchemaDescriptor(out, *type, type->attributeName_, "UTF8_ARRAY", "OPTIONAL",
                               "UTF8_ARRAY", errorCode) != 0) {
        return 2;
    }
    for (ListString* m = type->memberNames_; m != nullptr; m = m->next) {
        ipdr::detail::SchemaElementPtr member;
        if (ipdr::detail::fetchSchemaElement(ctx, serviceType, uri, m->text, prefix, &member,
                                             errorCode) != 0) {
            return 2;
        }
        if (member->attributeName_.empty()) continue;
        if (appendSchemaDescriptor(out, *member, member->attributeName_, "UTF8_ARRAY", "OPTIONAL",
                                   "UTF8_ARRAY", errorCode) != 0) {
            return 2;
        }
        if (checkForBasicType(member->complexAttributeType_.c_str()) == 0) {
            const int result =
                schemaStructureDefinitions(out, ctx, serviceType, member->complexAttributeType_,
                                           member->attributeName_, depth + 1, errorCode);
            if (result != 0) return result;
        }
    }
    return 0;
}

// One walk of the parsed record against the schema: for each attribute, its schema element
// and the values of its run. `visit` returns 0 to go on.
template <typename Visit>
int walkWithSchema(IPDRCommonParameters* ctx, XMLFNFData& parsed, int* errorCode, Visit visit) {
    const std::string serviceType = localName(parsed.typeName_);
    const std::vector<Run> runs = runsOf(parsed);
    for (const Run& run : runs) {
        // A run stands for one attribute only when the schema makes it an array.
        std::size_t taken = 0;
        while (taken < run.values.size() || (taken == 0 && run.values.empty())) {
            std::string uri;
            if (ipdr::detail::prefixUri(ctx, run.first->attributeName, &uri, errorCode) != 0) {
                return 1;
            }
            ipdr::detail::SchemaElementPtr element;
            const std::string& name = run.first->attributeName;
            const auto colon = name.find(':');
            if (ipdr::detail::fetchSchemaElement(
                    ctx, serviceType, uri, name,
                    colon == std::string::npos ? std::string() : name.substr(0, colon), &element,
                    errorCode) != 0) {
                return 2;
            }
            std::vector<IPDRDataNode*> values;
            std::vector<AttributeDescriptor*> descriptors;
            const auto from = static_cast<std::ptrdiff_t>(taken);
            if (element->noOfElements_ != 0) {
                values.assign(run.values.begin() + from, run.values.end());
                descriptors.assign(run.descriptors.begin() + from, run.descriptors.end());
            } else if (taken < run.values.size()) {
                values.push_back(run.values[taken]);
                descriptors.push_back(run.descriptors[taken]);
            }
            const int result = visit(*run.first, *element, values, descriptors);
            if (result != 0) return result;
            taken += values.empty() ? 1 : values.size();
        }
    }
    return 0;
}

int prepare(IPDRCommonParameters* ctx, FNFData** record, XMLFNFData** parsed, int* errorCode) {
    if (errorCode == nullptr) return 2;
    if (ctx == nullptr || record == nullptr || *record == nullptr) return fail(20, errorCode);
    *parsed = ipdr::detail::firstParsedRecord(ctx);
    if (*parsed == nullptr) return fail(20, errorCode);
    return 0;
}

}  // namespace

int populateAttributeDescriptor(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    FNFData* out = *record;
    out->typeName_ = localName(parsed->typeName_);
    for (const Run& run : runsOf(*parsed)) {
        AttributeDescriptor& first = *run.first;
        if (first.memberNameList != nullptr) first.schemaType = first.attributeName + "Element";
        const int count = run.values.size() > 1 ? static_cast<int>(run.values.size()) : 0;
        if (ipdr::detail::appendDescriptorCopy(&out->attributeList_, first, first.schemaType,
                                               count) != 0 ||
            ipdr::detail::appendDescriptorCopy(&out->definitionList_, first, first.schemaType,
                                               count) != 0) {
            return fail(61, errorCode);
        }
        if (first.memberNameList != nullptr &&
            populateStructureDefinitions(record, ctx, &first, errorCode) != 0) {
            return 2;
        }
    }
    return 0;
}

int populateStructureDefinitions(FNFData** record, IPDRCommonParameters* ctx,
                                 AttributeDescriptor* structure, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    if (structure == nullptr) return fail(20, errorCode);
    return structureDefinitions(*record, *parsed, *structure, 0, errorCode);
}

int populateIPDRData(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    FNFData* out = *record;
    for (const Run& run : runsOf(*parsed)) {
        const AttributeDescriptor* attribute =
            findDescriptor(out->attributeList_, run.first->attributeName);
        const bool array = attribute != nullptr && attribute->noOfElements != 0;
        const bool structure = checkForBasicType(run.first->schemaType.c_str()) == 0;
        if (appendRunValue(out, run.values, structure, array, errorCode) != 0) return 2;
    }
    return 0;
}

int populateListAttributeDescriptor(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    FNFData* out = *record;
    out->typeName_ = localName(parsed->typeName_);
    return walkWithSchema(
        ctx, *parsed, errorCode,
        [&](const AttributeDescriptor& d, SchemaElement& e, const std::vector<IPDRDataNode*>&,
            const std::vector<AttributeDescriptor*>&) {
            for (ListAttributeDescriptor** list : {&out->attributeList_, &out->definitionList_}) {
                if (appendListAttributeDescriptor(
                        list, d.attributeName.c_str(), d.attributeType.c_str(),
                        d.attributeClass.c_str(), d.derivedType.c_str(),
                        e.complexAttributeType_.c_str(), e.memberNames_, e.memberClasses_,
                        e.memberSizes_, e.noOfElements_) != 0) {
                    return fail(61, errorCode);
                }
            }
            if (checkForBasicType(e.complexAttributeType_.c_str()) == 0) {
                return populateSchemaStructureDefinitions(
                    record, ctx, &e, e.complexAttributeType_.data(), errorCode);
            }
            return 0;
        });
}

int populateListIPDRData(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    FNFData* out = *record;
    ipdr::detail::InstanceAligner aligner(*parsed, *out);
    return walkWithSchema(
        ctx, *parsed, errorCode,
        [&](const AttributeDescriptor&, SchemaElement& e, const std::vector<IPDRDataNode*>& values,
            const std::vector<AttributeDescriptor*>& descriptors) {
            if (checkForBasicType(e.complexAttributeType_.c_str()) == 0) {
                if (values.empty()) return 0;
                return ipdr::detail::appendAlignedStructures(out, aligner, values, descriptors,
                                                             e.complexAttributeType_, errorCode);
            }
            // An attribute the schema does not know keeps its shape.
            const bool structure =
                e.attributeName_.empty() && !values.empty() && isStructure(values.front());
            return appendRunValue(out, values, structure, e.noOfElements_ != 0, errorCode);
        });
}

int populateSchemaStructureDefinitions(FNFData** record, IPDRCommonParameters* ctx,
                                       SchemaElement* element, char* typeName, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    if (element == nullptr || typeName == nullptr) return fail(20, errorCode);
    const std::string type(typeName);
    return schemaStructureDefinitions(*record, ctx, localName(parsed->typeName_), type,
                                      element->attributeName_, 0, errorCode);
}
