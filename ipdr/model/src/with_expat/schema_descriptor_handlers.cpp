// Service-type schema reader: reader state and the expat handlers that collect declarations,
// references and structure members and build one attribute descriptor per declaration.
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ipdr/schema_reader.h"
#include "schema_descriptor_version.h"
#include "schema_file_events.h"
#include "schema_handler_pieces.h"
#include "schema_list_tail.h"

namespace {

using ipdr::detail::afterColon;
using ipdr::detail::afterColonView;
using ipdr::detail::clampedDecimal;

// Stands in both the type list and the schema-type list for a complexType, which has no simple
// type name of its own.
constexpr const char* kStructure = "structure";

// Names get the file's prefix unless it is the IPDR one.
std::string prefixedName(const SchemaDescriptorState& s, const char* value) {
    // With the prefix "ex" the name "duration" becomes "ex:duration"; with "ipdr", or before any
    // prefix is known, it stays "duration".
    if (s.prefix && *s.prefix != "ipdr") return *s.prefix + ":" + value;
    return value;
}

// The entry at index as a C string; an empty text when there is none.
const char* entryAt(const ipdr::TextList& list, std::size_t index) {
    // The lists are filled by different events and may differ in length, so a position valid in
    // the name list may lie past the end of another.
    return index < list.size() ? list.c_str(index) : "";
}

ListString* toListString(const ipdr::TextList& texts) {
    ListString* list = nullptr;
    ListString** tail = &list;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ListString* one = nullptr;
        appendListString(&one, texts.c_str(i));
        tail = ipdr::detail::adoptAtTail(tail, one);
    }
    return list;
}

void schemaStart(SchemaDescriptorState* s, const char** atts) {
    // This string lives outside the reader state, so it survives a reset of that state.
    // elementStart and restrictionStart read it later to decide which rules apply.
    std::string& version = ipdr::detail::descriptorSchemaVersion();
    // Expat passes attributes as alternating names and values ended by a null pointer, hence the
    // step of two.
    for (int i = 0; atts[i]; i += 2) {
        std::string_view key = atts[i];
        const char* value = atts[i + 1];
        if (key == "targetNamespace") {
            s->targetNamespace = value;
        } else if (key.substr(0, 5) == "xmlns") {
            // Only a declaration placed after targetNamespace can match it.
            if (s->targetNamespace == value) s->prefix = afterColon(key);
        } else if (key == "version") {
            // The version is taken only when this call returns 1. Both 3.0 and 3.1 are stored as
            // "3.1", and a text with none of the known numbers leaves the version unchanged.
            if (ipdr::detail::countDescriptorVersionAttribute() == 1) {
                std::string_view v = value;
                if (v.find("3.5") != std::string_view::npos)
                    version = "3.5";
                else if (v.find("3.0") != std::string_view::npos ||
                         v.find("3.1") != std::string_view::npos)
                    version = "3.1";
            }
        }
    }
}

void complexTypeStart(SchemaDescriptorState* s, const char** atts) {
    // Once complexContent was seen, later complexType starts are ignored until the state is reset.
    if (s->sawComplexContent) return;
    // A complexType without attributes is the type of the element just declared, so it adds a type
    // but no name, and the pending name is thereby settled.
    if (!atts[0]) {
        s->inStructure = true;
        s->typeList.push_back(kStructure);
        s->schemaTypeList.push_back(kStructure);
        s->pendingName = false;
        return;
    }
    for (int i = 0; atts[i]; i += 2) {
        const char* value = atts[i + 1];
        // Each named complexType overwrites this, so the last one read before complexContent
        // remains.
        s->fileType->serviceType_ = value;
        s->buildOnEnd = true;
        if (s->pendingName) {
            // The previous name had no type: it defaults to string. Its schema type stays
            // unknown, and the schema-type list keeps step with the type list.
            s->typeList.push_back("string");
            s->schemaTypeList.push_back("");
        }
        s->nameList.push_back(prefixedName(*s, value));
        s->typeList.push_back(kStructure);
        s->schemaTypeList.push_back(kStructure);
        s->pendingName = false;
    }
    s->inStructure = true;
    s->sawComplexContent = false;
}

void elementStart(SchemaDescriptorState* s, const char** atts) {
    bool v35 = ipdr::detail::descriptorSchemaVersion() == "3.5";
    for (int i = 0; atts[i]; i += 2) {
        std::string_view key = atts[i];
        const char* value = atts[i + 1];
        if (key == "name") {
            s->buildOnEnd = true;
            // Names and types are paired by position, so a name left without a type must get one
            // before the next name is added. An element "a" without a type followed by "b" of type
            // "int" gives the types "string" and "int".
            if (s->pendingName) {
                s->typeList.push_back("string");
                s->schemaTypeList.push_back("");
            }
            s->nameList.push_back(prefixedName(*s, value));
            // Stays set until a type attribute, an anonymous complexType or, for version 3.5, a
            // restriction base supplies the type.
            s->pendingName = true;
        } else if (key == "type") {
            s->typeList.push_back(value);
            s->schemaTypeList.push_back(value);
            s->pendingName = false;
        } else if (key == "ref") {
            // A reference declares nothing new, so the end of this element must not build a
            // descriptor.
            s->buildOnEnd = false;
            if (s->inStructure) {
                // Class, size and reference are added together to keep the three lists in step.
                // The defaults are corrected by minOccurs and maxOccurs on the same tag, which
                // change the last entry and so must follow ref.
                s->pendingMemberClasses.push_back("Mandatory");
                s->pendingMemberSizes.push_back("0");
                s->pendingMemberReferences.push_back(afterColonView(value));
            } else {
                s->classList.push_back("Mandatory");
                s->sizeList.push_back("0");
                s->referenceList.push_back(afterColonView(value));
            }
        } else if (key == "minOccurs") {
            if (std::string_view(value) == "0")
                (s->inStructure ? s->pendingMemberClasses : s->classList).setLast("Optional");
        } else if (key == "maxOccurs" && v35) {
            // Picks the list that ref added to, by the same test. "unbounded" is stored as "-1"
            // and "5" as "5", while "0" leaves the default in place.
            ipdr::TextList& sizes = s->inStructure ? s->pendingMemberSizes : s->sizeList;
            if (std::string_view(value) == "unbounded")
                sizes.setLast("-1");
            else if (clampedDecimal(value) >= 1)
                sizes.setLast(value);
        }
    }
}

void restrictionStart(SchemaDescriptorState* s, const char** atts) {
    // Restriction bases count only for version 3.5; for other versions the name stays pending and
    // later falls back to "string".
    if (ipdr::detail::descriptorSchemaVersion() != "3.5") return;
    for (int i = 0; atts[i]; i += 2) {
        if (std::string_view(atts[i]) != "base") continue;
        // The restricted element's schema type is its base; both lists move together.
        s->typeList.push_back(atts[i + 1]);
        s->schemaTypeList.push_back(atts[i + 1]);
        s->pendingName = false;
    }
}

// A descriptor of the given texts taking over the collected member lists; NULL when memory
// runs out.
AttributeDescriptor* newBuiltDescriptor(SchemaDescriptorState* s, std::string_view name,
                                        std::string&& type, const char* attributeClass,
                                        std::string&& derived, const char* schemaType,
                                        int noOfElements) {
    AttributeDescriptor* d = newAttributeDescriptor();
    if (!d) return nullptr;
    // The string assignments may throw when memory runs out; catching that here lets the
    // half-filled descriptor be released instead of lost.
    try {
        d->attributeName = name;
        d->attributeType = std::move(type);
        d->attributeClass = attributeClass;
        d->derivedType = std::move(derived);
        d->schemaType = schemaType;
    } catch (const std::bad_alloc&) {
        freeAttributeDescriptor(d);
        return nullptr;
    }
    d->memberNameList = toListString(s->memberNames);
    d->memberClassList = toListString(s->memberClasses);
    d->memberSizeList = toListString(s->memberSizes);
    d->noOfElements = noOfElements;
    return d;
}

void buildDescriptor(SchemaDescriptorState* s) {
    // Describes the most recently added name. The name list must not be empty, or the subtraction
    // would wrap; the end handler checks this before calling.
    std::size_t k = s->nameList.size() - 1;
    const std::string_view size = entryAt(s->sizeList, k);

    // Only the part after the colon counts from here, so "xsd:int" is looked up as "int".
    std::string base = afterColon(entryAt(s->typeList, k));
    std::string derived = base;
    // For a primitive type, base and derived stay equal. For others the mapping may change both,
    // and it has to run before the conversions below, because it works on schema type names.
    if (!isPrimitiveSchemaType(base.c_str())) mapDerivedSchemaType(&base, &derived);
    convSchemaTypeToAttributeType(&base);
    convSchemaTypeToAttributeType(&derived);

    int noOfElements = 0;
    if (size == "-1") {
        noOfElements = -1;
    } else {
        // size views a C string from entryAt, so its data is zero-terminated as the number parser
        // needs. Values below 1 leave the count at 0.
        long value = clampedDecimal(size.data());
        if (value >= 1) noOfElements = static_cast<int>(value);
    }

    AttributeDescriptor* d =
        newBuiltDescriptor(s, s->nameList[k], std::move(base), entryAt(s->classList, k),
                           std::move(derived), entryAt(s->schemaTypeList, k), noOfElements);
    auto* one = d ? new (std::nothrow) ListAttributeDescriptor{d, nullptr} : nullptr;
    // Without a list node nothing would own the descriptor, so it is released here.
    if (d && !one) freeAttributeDescriptor(d);
    if (!s->attributeTail) s->attributeTail = &s->fileType->attributeList_;
    s->attributeTail = ipdr::detail::adoptAtTail(s->attributeTail, one);
    // Cleared even if building failed, so that the members of one structure do not turn up in the
    // next descriptor.
    s->memberNames.clear();
    s->memberClasses.clear();
    s->memberSizes.clear();
}

// Classes and sizes by position are corrected by the top-level references, by name; when
// several references name a descriptor, the last one counts.
void schemaEnd(SchemaDescriptorState* s) {
    // The keys are views into the texts of referenceList, so that list must not change while the
    // map is in use.
    std::unordered_map<std::string_view, std::size_t> lastReference;
    lastReference.reserve(s->referenceList.size());
    for (std::size_t j = 0; j < s->referenceList.size(); ++j)
        lastReference[s->referenceList[j]] = j;
    if (lastReference.empty()) return;
    for (ListAttributeDescriptor* node = s->fileType->attributeList_; node; node = node->next) {
        AttributeDescriptor* d = node->pAttributeDescriptor;
        if (!d) continue;
        // Both sides are compared without a prefix, so the descriptor "ex:duration" matches the
        // reference "duration".
        auto found = lastReference.find(ipdr::detail::afterColonView(d->attributeName));
        if (found == lastReference.end()) continue;
        // Class and size come from the position of the reference, not of the descriptor: a third
        // descriptor referenced first takes entry 0 of both lists. Descriptors without a reference
        // keep what they had.
        d->attributeClass = entryAt(s->classList, found->second);
        d->noOfElements = static_cast<int>(clampedDecimal(entryAt(s->sizeList, found->second)));
    }
}

}  // namespace

namespace ipdr::detail {

bool serviceTypeReaderElement(std::string_view name) {
    // "extension", "include" and "import" have no branch in the start handler, which passes every
    // element to noteSchemaReference before its own branches.
    static constexpr std::string_view kElements[] = {"schema",  "complexType", "complexContent",
                                                     "element", "restriction", "extension",
                                                     "include", "import"};
    for (std::string_view element : kElements) {
        if (name == element) return true;
    }
    return false;
}

}  // namespace ipdr::detail

void XMLCALL schemaDescriptorStartElement(void* userData, const XML_Char* name,
                                          const XML_Char** attributes) {
    auto* s = static_cast<SchemaDescriptorState*>(userData);
    std::string_view element = name;
    if (ipdr::detail::noteSchemaReference(element, attributes, &s->base, &s->schemaLocation))
        return;
    if (element == "complexType") {
        complexTypeStart(s, attributes);
    } else if (element == "complexContent") {
        // References inside complexContent belong to the top-level lists, not to a structure.
        // Turning off building, together with the flag below, keeps the end of the surrounding
        // complexType from switching it on again.
        s->inStructure = false;
        s->buildOnEnd = false;
        s->sawComplexContent = true;
    } else if (element == "schema") {
        schemaStart(s, attributes);
    } else if (element == "element") {
        elementStart(s, attributes);
    } else if (element == "restriction") {
        restrictionStart(s, attributes);
    }
}

void XMLCALL schemaDescriptorEndElement(void* userData, const XML_Char* name) {
    auto* s = static_cast<SchemaDescriptorState*>(userData);
    std::string_view element = name;
    if (element == "complexType") {
        // References inside the structure switched building off; this turns it back on so that the
        // structure itself gets a descriptor.
        if (!s->sawComplexContent) s->buildOnEnd = true;
        // The pending members must be handed over before buildDescriptor runs below, since it
        // reads these lists and then clears them.
        s->memberClasses.takeAll(s->pendingMemberClasses);
        s->memberNames.takeAll(s->pendingMemberReferences);
        s->memberSizes.takeAll(s->pendingMemberSizes);
    }
    if ((element == "element" || element == "complexType") && s->buildOnEnd &&
        !s->nameList.empty()) {
        buildDescriptor(s);
    } else if (element == "schema") {
        schemaEnd(s);
    }
}

SchemaDescriptorState* newSchemaDescriptorState() {
    auto* state = new (std::nothrow) SchemaDescriptorState{};
    if (!state) return nullptr;
    if (resetSchemaDescriptorState(state) != 0) {
        // A plain delete is enough, because a failed reset of a new state has not given it a file
        // type.
        delete state;
        return nullptr;
    }
    return state;
}

// Starts the reader over with an empty file type, carrying only the base across. The previous file
// type is freed, so pointers into it must not be used afterwards.
int resetSchemaDescriptorState(SchemaDescriptorState* state) {
    if (!state) return 20;
    std::optional<std::string> base = std::move(state->base);
    FNFType* previous = state->fileType;
    // Made before the old one is freed, so fileType still points to a live object if memory runs
    // out.
    FNFType* fresh = newFNFType();
    if (!fresh) return 61;
    if (previous) freeFNFType(previous);
    *state = SchemaDescriptorState{};
    state->fileType = fresh;
    // The tail points into the file type itself, so it has to be set again whenever fileType is
    // replaced.
    state->attributeTail = &fresh->attributeList_;
    state->base = std::move(base);
    return 0;
}

int freeSchemaDescriptorState(SchemaDescriptorState* state) {
    if (!state) return 20;
    // The state owns its file type. Code that wants to keep the result must clear this member
    // first, or it is freed here.
    if (state->fileType) freeFNFType(state->fileType);
    delete state;
    return 0;
}
