// Conversion of a parsed XML record into an FNFData: runs of repeated elements become arrays,
// structure elements bring their definitions, and with a schema lookup the schema's types,
// members and sizes are taken.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/validation.h"
#include "ipdr/xml_reader.h"
#include "ipdr/xml_writer.h"
#include "xml_instance_alignment.h"
#include "xml_parse_state.h"
#include "xml_read_support.h"

using ipdr::detail::advanceTail;
using ipdr::detail::localName;

namespace {

// "Mismatch in attribute tags present in IPDRDoc and Schema": the document holds a text where
// the schema has a structure, or a structure where it has a text.
constexpr int kShapeMismatchCode = 57;

using ValueSpan = std::span<IPDRDataNode* const>;
using DescriptorSpan = std::span<AttributeDescriptor* const>;

// One run of equal consecutive element names of the parsed record, with its values: `count`
// values from `begin` on in the flat arrays of its Runs.
struct Run {
    AttributeDescriptor* first;
    std::size_t begin;
    std::size_t count;
};

// The runs of a parsed record. The values and their parsed descriptors sit in two flat arrays
// (one allocation each per record, not per run).
struct Runs {
    std::vector<Run> runs;
    std::vector<IPDRDataNode*> values;
    std::vector<AttributeDescriptor*> descriptors;  // the parsed descriptor of each value

    ValueSpan valuesOf(const Run& run) const {
        return ValueSpan(values).subspan(run.begin, run.count);
    }
    DescriptorSpan descriptorsOf(const Run& run) const {
        return DescriptorSpan(descriptors).subspan(run.begin, run.count);
    }
};

Runs runsOf(const XMLFNFData& parsed) {
    Runs result;
    std::size_t length = 0;
    for (ListAttributeDescriptor* node = parsed.attributeList_; node != nullptr;
         node = node->next) {
        ++length;
    }
    result.runs.reserve(length);
    result.values.reserve(length);
    result.descriptors.reserve(length);
    IPDRDataNode* value = parsed.dataList_;
    for (ListAttributeDescriptor* node = parsed.attributeList_; node != nullptr;
         node = node->next, value = value != nullptr ? value->next : nullptr) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (d == nullptr) continue;
        if (result.runs.empty() || result.runs.back().first->attributeName != d->attributeName) {
            result.runs.push_back(Run{d, result.values.size(), 0});
        }
        if (value != nullptr) {
            result.values.push_back(value);
            result.descriptors.push_back(d);
            ++result.runs.back().count;
        }
    }
    return result;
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
int appendRunValue(IPDRDataNode**& tail, ValueSpan values, bool structure, bool array,
                   int* errorCode) {
    if (values.empty()) return 0;
    advanceTail(tail);
    if (structure) {
        std::vector<StructureNode*> instances;
        instances.reserve((array ? values.size() : 1) + 1);
        for (IPDRDataNode* value : array ? values : values.first(1)) {
            if (!isStructure(value)) return fail(kShapeMismatchCode, errorCode);
            instances.push_back(value->structureArray_->structures_);
        }
        instances.push_back(nullptr);
        if (appendListIPDRDataStructureArray(tail, instances.data(), STRUCTURE) != 0) {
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
        return appendListIPDRData(tail, values.front()->value_.IPDRUTF8Array_, UTF8_ARRAY) == 0
                   ? 0
                   : fail(61, errorCode);
    }
    ArrayElementNode* elements = nullptr;
    ArrayElementNode** elementsTail = &elements;
    for (IPDRDataNode* value : values) {
        if (appendListArrayElement(elementsTail, value->value_.IPDRUTF8Array_, UTF8_ARRAY) != 0) {
            if (elements != nullptr) freeListArrayElement(elements);
            return fail(61, errorCode);
        }
        advanceTail(elementsTail);
    }
    if (appendListIPDRDataArray(tail, elements, static_cast<int>(values.size()), ARRAY) != 0) {
        freeListArrayElement(elements);
        return fail(61, errorCode);
    }
    return 0;
}

// The distinct member names of a structure, in first-seen order. Short lists are scanned;
// long ones (a document may repeat members without bound) get a hash set.
std::vector<const std::string*> distinctMembers(const ListString* names) {
    constexpr std::size_t kScanLimit = 32;
    std::vector<const std::string*> distinct;
    std::unordered_set<std::string_view> seen;
    for (const ListString* m = names; m != nullptr; m = m->next) {
        bool known = false;
        if (seen.empty() && distinct.size() < kScanLimit) {
            for (const std::string* d : distinct) known = known || *d == m->text;
        } else {
            if (seen.empty()) {
                for (const std::string* d : distinct) seen.insert(*d);
            }
            known = !seen.insert(m->text).second;
        }
        if (!known) distinct.push_back(&m->text);
    }
    return distinct;
}

// How many structure definitions the conversion of one parsed record may add. Inner
// structures are found by name, so a member named like an inner structure is expanded again
// at every level: a small hostile document could otherwise ask for definitions without bound.
// A document's own structures need a few definitions per element they hold.
std::size_t definitionBudget(const XMLFNFData& parsed) {
    std::size_t nodes = 0;
    for (const ListAttributeDescriptor* list : {parsed.attributeList_, parsed.definitionList_}) {
        for (const ListAttributeDescriptor* node = list; node != nullptr; node = node->next) {
            ++nodes;
            if (node->pAttributeDescriptor == nullptr) continue;
            for (const ListString* m = node->pAttributeDescriptor->memberNameList; m != nullptr;
                 m = m->next) {
                ++nodes;
            }
        }
    }
    return 64 + 8 * nodes;
}

// Takes one definition from the budget; false (with the limit code) when it is spent.
bool spend(std::size_t& budget, int* errorCode) {
    if (budget == 0) {
        *errorCode = ipdr::detail::kXmlLimitCode;
        return false;
    }
    --budget;
    return true;
}

// Appends the definitions of a parsed structure at `tail`, the NULL link that ends
// out's definition list; `inners` finds the parsed inner structures by name. Each definition
// is taken from `budget`.
int structureDefinitions(ListAttributeDescriptor**& tail,
                         const ipdr::detail::FirstDescriptorByName& inners,
                         AttributeDescriptor& structure, int depth, std::size_t& budget,
                         int* errorCode) {
    if (!spend(budget, errorCode)) return 2;
    const std::string typeName = structure.attributeName + "Element";
    structure.schemaType = typeName;
    ListString* names = nullptr;
    ListString* sizes = nullptr;
    ListString** namesTail = &names;
    ListString** sizesTail = &sizes;
    const std::vector<const std::string*> collected = distinctMembers(structure.memberNameList);
    for (const std::string* member : collected) {
        // Every element of a member is kept, however many the document holds.
        if (appendListString(namesTail, member->c_str()) != 0 ||
            appendListString(sizesTail, "-1") != 0) {
            freeListString(&names);
            freeListString(&sizes);
            return fail(61, errorCode);
        }
        advanceTail(namesTail);
        advanceTail(sizesTail);
    }
    const int added =
        appendListAttributeDescriptor(tail, typeName.c_str(), "UTF8_ARRAY", "OPTIONAL",
                                      "UTF8_ARRAY", nullptr, names, nullptr, sizes, 0);
    if (names != nullptr) freeListString(&names);
    if (sizes != nullptr) freeListString(&sizes);
    if (added != 0) return fail(61, errorCode);
    advanceTail(tail);
    for (const std::string* memberName : collected) {
        const std::string& member = *memberName;
        AttributeDescriptor* inner = inners.find(member);
        std::string schemaType;
        if (inner != nullptr && inner->memberNameList != nullptr &&
            depth < ipdr::detail::kMaxDefinitionDepth) {
            if (structureDefinitions(tail, inners, *inner, depth + 1, budget, errorCode) != 0) {
                return 2;
            }
            schemaType = member + "Element";
        }
        if (!spend(budget, errorCode)) return 2;
        if (appendListAttributeDescriptor(tail, member.c_str(), "UTF8_ARRAY", "OPTIONAL",
                                          "UTF8_ARRAY", schemaType.c_str(), nullptr, nullptr,
                                          nullptr, 0) != 0) {
            return fail(61, errorCode);
        }
        advanceTail(tail);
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

// Appends a definition from schema element `e` at `tail`, the NULL link that ends out's
// definition list.
int appendSchemaDescriptor(ListAttributeDescriptor**& tail, const SchemaElement& e,
                           const std::string& name, const char* type, const char* klass,
                           const char* derived, int* errorCode) {
    if (appendListAttributeDescriptor(tail, name.c_str(), type, klass, derived,
                                      e.complexAttributeType_.c_str(), e.memberNames_,
                                      e.memberClasses_, e.memberSizes_, e.noOfElements_) != 0) {
        return fail(61, errorCode);
    }
    advanceTail(tail);
    return 0;
}

// Adds the schema's definitions of structure type `typeName`, declared by the element of key
// `ownerKey`: a type name without a prefix lives in the namespace of its owner.
int schemaStructureDefinitions(ListAttributeDescriptor**& tail, IPDRCommonParameters* ctx,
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
    if (appendSchemaDescriptor(tail, *type, type->attributeName_, "UTF8_ARRAY", "OPTIONAL",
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
        if (appendSchemaDescriptor(tail, *member, member->attributeName_, "UTF8_ARRAY", "OPTIONAL",
                                   "UTF8_ARRAY", errorCode) != 0) {
            return 2;
        }
        if (checkForBasicType(member->complexAttributeType_.c_str()) == 0) {
            const int result =
                schemaStructureDefinitions(tail, ctx, serviceType, member->complexAttributeType_,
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
    const Runs runs = runsOf(parsed);
    for (const Run& run : runs.runs) {
        const ValueSpan runValues = runs.valuesOf(run);
        const DescriptorSpan runDescriptors = runs.descriptorsOf(run);
        // A run stands for one attribute only when the schema makes it an array.
        std::size_t taken = 0;
        while (taken < runValues.size() || (taken == 0 && runValues.empty())) {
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
            ValueSpan values;
            DescriptorSpan descriptors;
            if (element->noOfElements_ != 0) {
                values = runValues.subspan(taken);
                descriptors = runDescriptors.subspan(taken);
            } else if (taken < runValues.size()) {
                values = runValues.subspan(taken, 1);
                descriptors = runDescriptors.subspan(taken, 1);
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
    ListAttributeDescriptor** attributes = &out->attributeList_;
    ListAttributeDescriptor** definitions = &out->definitionList_;
    const Runs runs = runsOf(*parsed);
    const ipdr::detail::FirstDescriptorByName inners(parsed->definitionList_);
    std::size_t budget = definitionBudget(*parsed);
    for (const Run& run : runs.runs) {
        AttributeDescriptor& first = *run.first;
        if (first.memberNameList != nullptr) first.schemaType = first.attributeName + "Element";
        const int count = run.count > 1 ? static_cast<int>(run.count) : 0;
        advanceTail(attributes);
        advanceTail(definitions);
        if (ipdr::detail::appendDescriptorCopy(attributes, first, first.schemaType, count) != 0 ||
            ipdr::detail::appendDescriptorCopy(definitions, first, first.schemaType, count) != 0) {
            return fail(61, errorCode);
        }
        if (first.memberNameList != nullptr) {
            advanceTail(definitions);
            if (structureDefinitions(definitions, inners, first, 0, budget, errorCode) != 0) {
                return 2;
            }
        }
    }
    return 0;
}

int populateStructureDefinitions(FNFData** record, IPDRCommonParameters* ctx,
                                 AttributeDescriptor* structure, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    if (structure == nullptr) return fail(20, errorCode);
    ListAttributeDescriptor** tail = &(*record)->definitionList_;
    advanceTail(tail);
    const ipdr::detail::FirstDescriptorByName inners(parsed->definitionList_);
    std::size_t budget = definitionBudget(*parsed);
    return structureDefinitions(tail, inners, *structure, 0, budget, errorCode);
}

int populateIPDRData(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    FNFData* out = *record;
    IPDRDataNode** tail = &out->dataList_;
    const Runs runs = runsOf(*parsed);
    const ipdr::detail::FirstDescriptorByName attributes(out->attributeList_);
    for (const Run& run : runs.runs) {
        const AttributeDescriptor* attribute = attributes.find(run.first->attributeName);
        const bool array = attribute != nullptr && attribute->noOfElements != 0;
        const bool structure = checkForBasicType(run.first->schemaType.c_str()) == 0;
        if (appendRunValue(tail, runs.valuesOf(run), structure, array, errorCode) != 0) return 2;
    }
    return 0;
}

int populateListAttributeDescriptor(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    FNFData* out = *record;
    out->typeName_ = localName(parsed->typeName_);
    const std::string serviceType = localName(parsed->typeName_);
    ListAttributeDescriptor** attributes = &out->attributeList_;
    ListAttributeDescriptor** definitions = &out->definitionList_;
    return walkWithSchema(
        ctx, *parsed, errorCode,
        [&](const AttributeDescriptor& d, SchemaElement& e, ValueSpan, DescriptorSpan) {
            advanceTail(attributes);
            advanceTail(definitions);
            for (ListAttributeDescriptor** list : {attributes, definitions}) {
                if (appendListAttributeDescriptor(
                        list, d.attributeName.c_str(), d.attributeType.c_str(),
                        d.attributeClass.c_str(), d.derivedType.c_str(),
                        e.complexAttributeType_.c_str(), e.memberNames_, e.memberClasses_,
                        e.memberSizes_, e.noOfElements_) != 0) {
                    return fail(61, errorCode);
                }
            }
            if (checkForBasicType(e.complexAttributeType_.c_str()) == 0) {
                advanceTail(definitions);
                return schemaStructureDefinitions(definitions, ctx, serviceType,
                                                  e.complexAttributeType_, e.attributeName_, 0,
                                                  errorCode);
            }
            return 0;
        });
}

int populateListIPDRData(IPDRCommonParameters* ctx, FNFData** record, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    FNFData* out = *record;
    ipdr::detail::InstanceAligner aligner(*parsed, *out);
    IPDRDataNode** tail = &out->dataList_;
    return walkWithSchema(
        ctx, *parsed, errorCode,
        [&](const AttributeDescriptor&, SchemaElement& e, ValueSpan values,
            DescriptorSpan descriptors) {
            if (checkForBasicType(e.complexAttributeType_.c_str()) == 0) {
                if (values.empty()) return 0;
                return ipdr::detail::appendAlignedStructures(out, aligner, values, descriptors,
                                                             e.complexAttributeType_, errorCode);
            }
            // An attribute the schema does not know keeps its shape.
            const bool structure =
                e.attributeName_.empty() && !values.empty() && isStructure(values.front());
            return appendRunValue(tail, values, structure, e.noOfElements_ != 0, errorCode);
        });
}

int populateSchemaStructureDefinitions(FNFData** record, IPDRCommonParameters* ctx,
                                       SchemaElement* element, char* typeName, int* errorCode) {
    XMLFNFData* parsed = nullptr;
    if (prepare(ctx, record, &parsed, errorCode) != 0) return 2;
    if (element == nullptr || typeName == nullptr) return fail(20, errorCode);
    const std::string type(typeName);
    ListAttributeDescriptor** tail = &(*record)->definitionList_;
    advanceTail(tail);
    return schemaStructureDefinitions(tail, ctx, localName(parsed->typeName_), type,
                                      element->attributeName_, 0, errorCode);
}
