// Schema lookup reader: reader state and the expat handlers that build one SchemaElement per
// declaration, with references, structure members, enumerations and annotation texts.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ipdr/lookup_reader.h"
#include "schema_handler_pieces.h"
#include "schema_list_tail.h"
#include "schema_lookup_version.h"

namespace {

using ipdr::detail::afterColon;
using ipdr::detail::afterColonView;
using ipdr::detail::clampedDecimal;

// Element names that are part of the IPDR document frame, never service attributes.
constexpr std::string_view kFrameNames[] = {"IPDR", "IPDRDoc", "IPDRDoc.End", "IPDRType"};

// Longest entity reference looked at after a documentation piece.
constexpr int kMaxReferenceLength = 16;

// The match is on the whole stored name. A record named "IPDR" in a schema whose prefix is "abc"
// is held as "abc:IPDR" and does not count as a frame name.
bool isFrameName(const std::string& name) {
    for (std::string_view frame : kFrameNames)
        if (name == frame) return true;
    return false;
}

// Releases the texts and lists of the current record; its two ints stay.
void clearRecord(SchemaElement* e) {
    e->attributeName_.clear();
    e->attributeType_.clear();
    e->complexAttributeType_.clear();
    e->documentation_.clear();
    e->derivedType_.clear();
    e->unit_.clear();
    e->reference_.clear();
    e->status_.clear();
    // The pointers must be null after the release, because the same record is reused: the next
    // appendListString or moveToList starts from them.
    for (ListString** list :
         {&e->enumerations_, &e->memberNames_, &e->memberClasses_, &e->memberSizes_}) {
        freeListString(list);
        *list = nullptr;
    }
}

// The current record emptied (or a new one): no texts, no lists, both ints 0.
SchemaElement* freshRecord(SchemaLookupState* s) {
    // Reuses the record in place when there is one. The result is null only when a new record was
    // needed and could not be allocated, so callers test it before writing.
    if (s->current)
        clearRecord(s->current);
    else
        s->current = newSchemaElement();
    if (s->current) {
        s->current->optional_ = 0;
        s->current->noOfElements_ = 0;
    }
    return s->current;
}

// Appends the texts in order and then empties the text list, so that the members of one structure
// do not turn up again in the next. The tail returned by adoptAtTail is passed to the following
// call, which spares a walk from the head for each text.
void moveToList(ListString** list, ipdr::TextList& texts) {
    ListString** tail = list;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ListString* one = nullptr;
        appendListString(&one, texts.c_str(i));
        tail = ipdr::detail::adoptAtTail(tail, one);
    }
    texts.clear();
}

// Attributes are handled in the order expat lists them. The prefix is taken from the xmlns
// attribute whose value equals the target namespace read so far, so targetNamespace has to come
// first. With "xmlns:abc" bound to that namespace the prefix becomes "abc".
void schemaStart(SchemaLookupState* s, const char** atts) {
    for (int i = 0; atts[i]; i += 2) {
        std::string_view key = atts[i];
        const char* value = atts[i + 1];
        if (key == "targetNamespace") {
            s->targetNamespace = value;
        } else if (key.substr(0, 5) == "xmlns") {
            if (s->targetNamespace == value) s->prefix = afterColon(key);
        } else if (key == "version") {
            std::printf("the version read from schema is: %s\n", value);
            // The first version attribute since the last reset decides for the whole process.
            // Schemas read later, such as those of base types, still raise the count but cannot
            // change the version.
            if (ipdr::detail::countLookupVersionAttribute() == 1) {
                std::string_view v = value;
                // A substring is enough: "3.5-A.0" selects 3.5, while "3.0" and "3.1" both select
                // 3.1. Other texts leave the version as it was, though they have used up the first
                // count.
                if (v.find("3.5") != std::string_view::npos)
                    setSchemaVersion(3.5f);
                else if (v.find("3.0") != std::string_view::npos ||
                         v.find("3.1") != std::string_view::npos)
                    setSchemaVersion(3.1f);
            }
        }
    }
}

// Handles both declarations (name, type) and references (ref) of an element. The effects follow
// attribute order: name has to precede type, since freshRecord would wipe a type already stored,
// and ref has to precede minOccurs and maxOccurs, which alter the entry that ref appended.
void elementStart(SchemaLookupState* s, const char** atts) {
    bool v35 = ipdr::detail::lookupSchemaVersion() == "3.5";
    for (int i = 0; atts[i]; i += 2) {
        std::string_view key = atts[i];
        const char* value = atts[i + 1];
        if (key == "name") {
            s->nameSeen = true;
            if (SchemaElement* e = freshRecord(s)) {
                // With prefix "abc" the name "x" is stored as "abc:x"; with prefix "ipdr", or
                // none, it stays "x". schemaEnd drops the prefix again when it looks the name up.
                if (s->prefix && *s->prefix != "ipdr")
                    e->attributeName_ = *s->prefix + ":" + value;
                else
                    e->attributeName_ = value;
            }
        } else if (key == "type") {
            // The declared type is kept in three fields, prefix included. makeLookupElement later
            // gives them different values, working from attributeType_.
            if (SchemaElement* e = s->current) {
                e->attributeType_ = value;
                e->derivedType_ = value;
                e->complexAttributeType_ = value;
                e->optional_ = 0;
            }
        } else if (key == "ref") {
            // References inside a structure describe its members, the others the attributes of the
            // service type. Either way the three lists grow together, so that one index gives
            // name, class and size; "Mandatory" and "0" are the defaults until minOccurs or
            // maxOccurs changes them.
            if (s->inStructure) {
                s->nestedReferenceList.push_back(afterColonView(value));
                s->nestedClassList.push_back("Mandatory");
                s->nestedSizeList.push_back("0");
                // Keeps the end tag of this member from storing the record. The structure's own
                // record must stay current until its complexType ends and the collected members
                // are moved into it.
                s->nameSeen = false;
            } else {
                s->referenceList.push_back(afterColonView(value));
                s->classList.push_back("Mandatory");
                s->sizeList.push_back("0");
            }
        } else if (key == "minOccurs") {
            (s->inStructure ? s->nestedClassList : s->classList)
                .setLast(std::string_view(value) == "0" ? "Optional" : "Mandatory");
        } else if (key == "maxOccurs" && v35) {
            // The "0" that ref appended is replaced, not followed by a second entry, which keeps
            // the sizes parallel to the references. maxOccurs="4" leaves "4" and "unbounded"
            // leaves "-1". Versions other than 3.5 keep "0".
            bool unbounded = std::string_view(value) == "unbounded";
            ipdr::TextList& sizes = s->inStructure ? s->nestedSizeList : s->sizeList;
            if (!sizes.empty()) sizes.pop_back();
            sizes.push_back(unbounded ? "-1" : value);
            if (!s->inStructure && s->current)
                s->current->noOfElements_ =
                    unbounded ? -1 : static_cast<int>(clampedDecimal(value));
        }
    }
}

// A complexType without attributes is the inline body of the element just named and turns its
// record into a structure. A named one sets the service type, and a later named one replaces it
// until complexContent has been seen; from then on complexType tags change nothing here.
void complexTypeStart(SchemaLookupState* s, const char** atts) {
    if (s->sawComplexContent) return;
    if (!atts[0]) {
        s->inStructure = true;
        if (SchemaElement* e = s->current) {
            e->attributeType_ = "structure";
            e->derivedType_ = "structure";
            e->optional_ = 0;
        }
        return;
    }
    for (int i = 0; atts[i]; i += 2) {
        if (std::string_view(atts[i]) != "name") continue;
        s->lookup->serviceType_ = atts[i + 1];
        // An existing record is taken over without being cleared; only its name is replaced.
        SchemaElement* e = s->current ? s->current : freshRecord(s);
        if (e) e->attributeName_ = atts[i + 1];
        s->sawComplexContent = false;
        s->inStructure = true;
        s->nameSeen = true;
    }
}

// Settles optional_ and noOfElements_ once the whole file is known, because an element may be
// declared before or after the service type refers to it.
void schemaEnd(SchemaLookupState* s) {
    // This record is not in the element list: storing a record puts a new one in its place as
    // current. It can therefore be freed without touching the list.
    if (s->current) {
        freeSchemaElement(s->current);
        s->current = nullptr;
    }
    // Without references, the elements keep the two values they were given while the file was
    // read.
    if (s->referenceList.empty()) return;
    // The keys are views, so referenceList must not change while the map is in use. emplace keeps
    // the first index when a name is referenced twice.
    std::unordered_map<std::string_view, std::size_t> firstReference;
    firstReference.reserve(s->referenceList.size());
    for (std::size_t j = 0; j < s->referenceList.size(); ++j)
        firstReference.emplace(s->referenceList[j], j);
    for (ListSchemaElement* n = s->lookup->elementList_; n; n = n->next) {
        SchemaElement* e = n->pSchemaElement;
        if (!e) continue;
        // Both sides are compared without their prefix: the element "abc:x" matches a reference
        // stored as "x".
        auto found = firstReference.find(ipdr::detail::afterColonView(e->attributeName_));
        if (found == firstReference.end()) {
            // Not an attribute of the service type (a structure type or a structure member):
            // its records never carry it, so it cannot be a mandatory attribute.
            e->optional_ = 1;
            continue;
        }
        // With references a, b, classes Mandatory, Optional and sizes "0", "4", the element
        // "abc:b" gets index 1, hence optional_ 1 and noOfElements_ 4. A size of "-1" gives -1.
        std::size_t j = found->second;
        e->optional_ = 0;
        if (j < s->classList.size() && s->classList[j] == "Optional") e->optional_ = 1;
        const char* size = j < s->sizeList.size() ? s->sizeList.c_str(j) : "0";
        if (std::string_view(size) == "unbounded")
            e->noOfElements_ = -1;
        else
            e->noOfElements_ = static_cast<int>(clampedDecimal(size));
    }
}

// The entity reference that starts right after the current text piece, if any.
bool referenceAfterPiece(SchemaLookupState* s, std::string* reference) {
    // parseLookupFile sets the parser for the duration of the parse; without it no look ahead is
    // possible and the piece counts as the end of the text.
    if (!s->parser) return false;
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(s->parser, &offset, &size);
    if (!context) return false;
    // The offset of the current event in expat's buffer plus its byte count is the first byte
    // after the piece. For "AB&amp;CD" and the piece "AB" at offset 0 that is 2, where '&' stands.
    // A piece that ends at the buffer's end has nothing to look at and yields false.
    long next = static_cast<long>(offset) + XML_GetCurrentByteCount(s->parser);
    if (next < 0 || next >= size || context[next] != '&') return false;
    reference->clear();
    // Copies up to and including the ';', so that convEntityToChar can compare the whole
    // reference. One longer than the limit is cut short and matches none of its names.
    for (long i = next; i < size && i - next < kMaxReferenceLength; ++i) {
        reference->push_back(context[i]);
        if (context[i] == ';') break;
    }
    return true;
}

}  // namespace

void XMLCALL schemaLookupStartElement(void* userData, const XML_Char* name,
                                      const XML_Char** attributes) {
    auto* s = static_cast<SchemaLookupState*>(userData);
    // Names are compared whole, prefix included: "element" is recognised here but "xsd:element" is
    // not, and the ipdr elements need exactly the prefix "ipdr".
    std::string_view element = name;
    if (ipdr::detail::noteSchemaReference(element, attributes, &s->base, &s->schemaLocation))
        return;
    if (element == "schema") {
        schemaStart(s, attributes);
    } else if (element == "element") {
        elementStart(s, attributes);
    } else if (element == "restriction") {
        // An element with an inline simple type has no type attribute; in version 3.5 the base of
        // its restriction supplies the type. complexAttributeType_ is not touched.
        if (ipdr::detail::lookupSchemaVersion() != "3.5" || !s->current) return;
        for (int i = 0; attributes[i]; i += 2) {
            if (std::string_view(attributes[i]) != "base") continue;
            s->current->attributeType_ = attributes[i + 1];
            s->current->derivedType_ = attributes[i + 1];
            s->current->optional_ = 0;
        }
    } else if (element == "enumeration") {
        if (!s->current) return;
        for (int i = 0; attributes[i]; i += 2)
            if (std::string_view(attributes[i]) == "value")
                appendListString(&s->current->enumerations_, attributes[i + 1]);
    } else if (element == "documentation") {
        // The flags raised here and below only announce a text. schemaLookupCharacterData takes it
        // and lowers the flag, so nothing is captured unless a record is current.
        if (s->current) s->captureDocumentation = true;
    } else if (element == "ipdr:units") {
        if (s->current) s->captureUnit = true;
    } else if (element == "ipdr:status") {
        if (s->current) s->captureStatus = true;
    } else if (element == "ipdr:reference") {
        if (s->current) s->captureReference = true;
    } else if (element == "complexType") {
        complexTypeStart(s, attributes);
    } else if (element == "complexContent") {
        // Marks the enclosing complexType as the service type itself. Later references go to the
        // top-level lists, and with nameSeen lowered the record that carries the service type's
        // name is not stored as an element. The mark holds for the rest of the file.
        s->sawComplexContent = true;
        s->inStructure = false;
        s->nameSeen = false;
    }
}

void XMLCALL schemaLookupEndElement(void* userData, const XML_Char* name) {
    auto* s = static_cast<SchemaLookupState*>(userData);
    std::string_view element = name;
    if (element == "documentation" && s->captureDocumentation && !s->pendingDocumentation.empty()) {
        // The text ended with an entity reference: it belongs to this element, not to the
        // next documentation read.
        if (s->current) s->current->documentation_ = s->pendingDocumentation;
        s->pendingDocumentation.clear();
        s->captureDocumentation = false;
    }
    // The members have to be moved before the store step below, which replaces the current record.
    // Raising nameSeen makes that step accept the structure although its members lowered the flag.
    if (element == "complexType") {
        if (!s->sawComplexContent) s->nameSeen = true;
        if (s->current) {
            moveToList(&s->current->memberNames_, s->nestedReferenceList);
            moveToList(&s->current->memberClasses_, s->nestedClassList);
            moveToList(&s->current->memberSizes_, s->nestedSizeList);
        } else {
            // No record can take these members; they are dropped so that they do not join a later
            // structure.
            s->nestedReferenceList.clear();
            s->nestedClassList.clear();
            s->nestedSizeList.clear();
        }
    }
    // nameSeen ties one declaration to one stored record. For an element with an inline structure
    // the end of complexType stores it and lowers the flag, so the end tag of the surrounding
    // element does nothing.
    if ((element == "element" || element == "complexType") && s->nameSeen) {
        if (s->current) {
            if (!isFrameName(s->current->attributeName_)) {
                // The record joins the list as it is; the next one starts with its two ints,
                // as the record cleared for reuse would.
                SchemaElement* next = newSchemaElement();
                // The replacement record and the list node are both obtained before anything is
                // linked. If either fails, the list is unchanged and the current record remains
                // owned by the state, to be cleared and reused.
                auto* one =
                    next ? new (std::nothrow) ListSchemaElement{s->current, nullptr} : nullptr;
                if (one) {
                    next->optional_ = s->current->optional_;
                    next->noOfElements_ = s->current->noOfElements_;
                    // The tail starts at the lookup's list head and then follows the last node, so
                    // that a long schema is not walked again for each element.
                    if (!s->elementTail) s->elementTail = &s->lookup->elementList_;
                    s->elementTail = ipdr::detail::adoptAtTail(s->elementTail, one);
                    s->current = next;
                } else if (next) {
                    freeSchemaElement(next);
                }
            }
            // After a successful store this is the new record and the stored one is not affected.
            // For a frame name or a failed allocation it empties the record that was not stored.
            clearRecord(s->current);
        }
        s->nameSeen = false;
    } else if (element == "schema") {
        schemaEnd(s);
    }
}

void XMLCALL schemaLookupCharacterData(void* userData, const XML_Char* text, int length) {
    auto* s = static_cast<SchemaLookupState*>(userData);
    // Drops one-character pieces such as the line feeds that expat reports separately. It also
    // drops the single '&' or '<' that expat delivers for an entity reference, which is why the
    // reference is read from the input buffer instead.
    if (length < 2 || !s->current) return;
    // The text from expat has no terminating zero, so it is copied by length before c_str() is
    // used on it.
    std::string piece(text, static_cast<std::size_t>(length));
    if (s->captureDocumentation) {
        std::string trimmed;
        copyWithoutLeadingTabs(&trimmed, piece.c_str());
        std::string reference;
        // "AB&amp;CD" arrives as "AB", "&" and "CD". The first piece is followed by a reference
        // and leaves "AB&" pending, the second is too short, and the third completes "AB&CD" and
        // ends the capture. Pieces after that are not taken.
        if (referenceAfterPiece(s, &reference)) {
            s->pendingDocumentation += trimmed;
            // References other than &amp; and &lt; give 0 and add no character, but the text
            // before them is kept.
            if (char c = convEntityToChar(reference.c_str())) s->pendingDocumentation += c;
        } else {
            s->current->documentation_ = s->pendingDocumentation + trimmed;
            s->pendingDocumentation.clear();
            s->captureDocumentation = false;
        }
    }
    if (s->captureUnit) {
        s->current->unit_ = piece;
        s->captureUnit = false;
    }
    if (s->captureStatus) {
        s->current->status_ = piece;
        s->captureStatus = false;
    }
    if (s->captureReference) {
        s->current->reference_ = piece;
        s->captureReference = false;
    }
}

void getFileNameFromPath(const char* path, std::string* out) {
    // "xsd/IPDRTypes.xsd" gives "IPDRTypes.xsd", a path without a slash is returned whole, and one
    // ending in a slash gives an empty name. With a null argument *out keeps its value.
    if (!path || !out) return;
    std::string_view p = path;
    std::string_view::size_type slash = p.rfind('/');
    *out = std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

void copyWithoutLeadingTabs(std::string* out, const char* in) {
    if (!out || !in) {
        std::printf("\nInput string passed as NULL");
        return;
    }
    // Only tabs are skipped, not blanks or line feeds, and a text of nothing but tabs becomes
    // empty. The result is built as a separate string before the assignment, so the input may
    // point into *out.
    std::string_view text = in;
    std::string_view::size_type start = text.find_first_not_of('\t');
    *out = std::string(start == std::string_view::npos ? std::string_view() : text.substr(start));
}

char convEntityToChar(const char* reference) {
    if (!reference) return 0;
    std::string_view r = reference;
    if (r == "&amp;") return '&';
    if (r == "&lt;") return '<';
    return 0;
}

// A state that is returned has its lookup, so the handlers use it without a test; if the lookup
// cannot be allocated, the state is given up as well.
SchemaLookupState* newSchemaLookupState() {
    auto* state = new (std::nothrow) SchemaLookupState{};
    if (!state) return nullptr;
    state->lookup = newSchemaLookup();
    if (!state->lookup) {
        delete state;
        return nullptr;
    }
    return state;
}

// The state owns its lookup and its current record but not the parser. A caller that wants to keep
// the elements must detach the list first, as generateSchemaLookup does.
int freeSchemaLookupState(SchemaLookupState* state) {
    if (!state) return 20;
    if (state->lookup) freeSchemaLookup(state->lookup);
    if (state->current) freeSchemaElement(state->current);
    delete state;
    return 0;
}
