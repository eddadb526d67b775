// expat event handlers of the XML reader: header attributes, record values and structures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "ipdr/conversions.h"
#include "ipdr/xml_reader.h"
#include "xml_parse_state.h"
#include "xml_read_support.h"

using ipdr::detail::advanceTail;
using ipdr::detail::XmlFrame;
using ipdr::detail::XmlFrameKind;

namespace {

// Only the first failure sets the code; later calls cannot replace it, so the cause reported is
// the one that began the trouble. Callers must still return by themselves, since the stop acts on
// the parser and not on the running handler.
void fail(XMLParseState& state, int code) {
    if (!state.failed) {
        state.failed = true;
        state.errorCode = code;
    }
    ipdr::detail::stopXmlParse(state);
}

// These are the kinds whose text is collected and whose end tag yields a value or a structure.
bool isValueKind(XmlFrameKind kind) {
    return kind == XmlFrameKind::kAttribute || kind == XmlFrameKind::kMember ||
           kind == XmlFrameKind::kInnerMember;
}

// The leading decimal integer of a text, as atoi reads it but without overflow.
int32_t leadingInt(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// When a version is expected, another one fails the parse, except "3.0", which is reported and let
// through. When none is expected, "3.1" or "3.5" becomes the expected one, and any later version
// attribute is held to it.
void takeVersion(XMLParseState& state, const char* value) {
    const std::string version(value);
    if (!state.expectedVersion.empty()) {
        if (version != state.expectedVersion) {
            if (!state.quiet) std::printf("The version in the xml file is %s\n", value);
            if (version != "3.0") {
                fail(state, ipdr::detail::kXmlVersionMismatchCode);
                return;
            }
        }
    } else if (version == "3.1" || version == "3.5") {
        state.expectedVersion = version;
    }
    if (version == "3.1" || version == "3.5") state.documentVersion = version;
    // Reading stops at the point, so "3.5" gives major 3 and minor 5; "3" alone gives minor 0.
    state.majorVersion = leadingInt(value);
    const char* dot = std::strchr(value, '.');
    state.minorVersion = dot != nullptr ? leadingInt(dot + 1) : 0;
}

// Runs of blanks and blanks at either end produce no empty pieces: "a  b " gives "a" and "b".
// Looking for the space alone is enough for literal tabs and line breaks, which XML turns into
// spaces in attribute values.
void splitOnBlanks(const std::string& text, std::vector<std::string>& pieces) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        const std::size_t end = text.find(' ', start);
        // Without a further blank, `end` is npos and serves as the length, which makes substr take
        // the rest of the text.
        pieces.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        pos = end == std::string::npos ? text.size() : end;
    }
}

void takeAttributes(XMLParseState& state, const char* element, const char** attributes) {
    // expat passes names and values in turn, ended by a null name. This runs for the attributes of
    // every element, so apart from the lists, which grow, a later attribute of the same name
    // replaces the earlier value. Only `count` and `endTime` are tied to the IPDRDoc.End element.
    for (const char** pair = attributes; pair != nullptr && pair[0] != nullptr; pair += 2) {
        const char* name = pair[0];
        const char* value = pair[1];
        if (std::strcmp(name, "xmlns") == 0) {
            state.defaultNameSpace = value;
        } else if (std::strcmp(name, "IPDRRecorderInfo") == 0) {
            state.recorderInfo = value;
        } else if (std::strcmp(name, "docId") == 0) {
            state.docId = value;
        } else if (std::strcmp(name, "creationTime") == 0) {
            int code = 0;
            convTimeToLong(value, &state.startTime, &code);
        } else if (std::strcmp(name, "version") == 0) {
            takeVersion(state, value);
            // A refused version ends the loop, so later attributes leave no trace in a failed
            // state.
            if (state.failed) return;
        } else if (std::strcmp(name, "xsi:type") == 0) {
            if (std::strlen(value) > ipdr::detail::kMaxXmlTextBytes) {
                fail(state, ipdr::detail::kXmlLimitCode);
                return;
            }
            state.recordType = value;
        } else if (isNameSpaceAttribute(name) == 1 && std::strcmp(name, "xmlns:xsi") != 0) {
            // The offset 6 skips "xmlns:", so "xmlns:ipdr" is stored under the ID "ipdr". The test
            // before it guarantees that the name has those six characters.
            state.nameSpaces.emplace_back(name + 6, value);
        } else if (std::strcmp(name, "xsi:schemaLocation") == 0) {
            state.schemaLocation = value;
        } else if (std::strcmp(name, "xsi:noNamespaceSchemaLocation") == 0) {
            splitOnBlanks(value, state.serviceDefinitionURIs);
            // Of the two schema attributes the later one decides whether `schemaLocation` is
            // filled: this clears a value read before, and an xsi:schemaLocation that follows sets
            // it again.
            state.schemaLocation.clear();
        } else if (std::strcmp(element, "IPDRDoc.End") == 0 && std::strcmp(name, "count") == 0) {
            state.count = leadingInt(value);
        } else if (std::strcmp(element, "IPDRDoc.End") == 0 && std::strcmp(name, "endTime") == 0) {
            int code = 0;
            std::int64_t endTime = 0;
            // A time that does not convert counts as 0, whatever the conversion left in the local
            // variable.
            state.endTime = convTimeToLong(value, &endTime, &code) == 0 ? endTime : 0;
        }
    }
}

// Kind of a new element from its parent; marks the parent a structure when it is one.
bool classify(XMLParseState& state, const char* name, XmlFrameKind* kind) {
    // For nested elements IPDRDoc, IPDR, a, b, c the kinds are kOutside, kRecord, kAttribute,
    // kMember and kInnerMember. The first element has no parent and is outside whatever its name.
    if (state.stack.empty()) {
        *kind = XmlFrameKind::kOutside;
        return true;
    }
    XmlFrame& parent = state.stack.back();
    // Read before the flag is set on the next line, as this is the only sign that the child is the
    // parent's first.
    const bool parentWasLeaf = !parent.hasChildren;
    parent.hasChildren = true;
    // Text collected before the first child, such as indentation, is no value once the parent
    // proves to be a structure. The character handler ignores what follows, because `hasChildren`
    // is now set.
    parent.text.clear();
    switch (parent.kind) {
        case XmlFrameKind::kOutside:
            *kind = std::strcmp(name, "IPDR") == 0 ? XmlFrameKind::kRecord : XmlFrameKind::kOutside;
            return true;
        case XmlFrameKind::kIgnored:
            *kind = XmlFrameKind::kIgnored;
            return true;
        case XmlFrameKind::kRecord:
            *kind = std::strcmp(name, "IPDRCreationTime") == 0 || std::strcmp(name, "seqNum") == 0
                        ? XmlFrameKind::kIgnored
                        : XmlFrameKind::kAttribute;
            return true;
        case XmlFrameKind::kAttribute:
            // The first child opens a new structure. Clearing the last member here keeps addMember
            // from extending a member of an earlier structure.
            if (parentWasLeaf) {
                state.lastMember = nullptr;
                state.elementsOwner = nullptr;
            }
            *kind = XmlFrameKind::kMember;
            return true;
        case XmlFrameKind::kMember:
            *kind = XmlFrameKind::kInnerMember;
            return true;
        case XmlFrameKind::kInnerMember:
            // The start handler turns this into a failure with kXmlLimitCode, so no frame exists
            // below an inner member.
            return false;  // deeper than a structure in a structure
    }
    return false;
}

// Appends a descriptor at `tail`, the NULL link that ends its list. The descriptor takes the
// member names read (*memberNames is NULL then); with no memory they stay where they were.
void appendDescriptor(XMLParseState& state, ListAttributeDescriptor**& tail,
                      const std::string& name, ListString** memberNames) {
    // `tail` points at the null link, so after a successful append `*tail` is the new descriptor;
    // that is why the names are attached before the tail moves on.
    if (appendListAttributeDescriptor(tail, name.c_str(), "UTF8_ARRAY", "OPTIONAL", "UTF8_ARRAY",
                                      nullptr, nullptr, nullptr, nullptr, 0) != 0) {
        fail(state, 61);
        return;
    }
    if (memberNames != nullptr) {
        (*tail)->pAttributeDescriptor->memberNameList = std::exchange(*memberNames, nullptr);
    }
    advanceTail(tail);
}

// Appends a member name at `tail`, the NULL link that ends its list. False when memory runs
// out (the parse is failed then).
bool appendName(XMLParseState& state, ListString**& tail, const std::string& name) {
    if (appendListString(tail, name.c_str()) != 0) {
        fail(state, 61);
        return false;
    }
    advanceTail(tail);
    return true;
}

// The NULL link that ends the element list of the last member.
ArrayElementNode**& lastMemberElementsTail(XMLParseState& state) {
    // The cached tail belongs to one member. When the last member has changed, it restarts at that
    // member's list; otherwise it goes on from where it stood, so a member repeated many times
    // does not cost a walk over all its elements each time.
    if (state.elementsOwner != state.lastMember) {
        state.elementsOwner = state.lastMember;
        state.elementsTail = &state.lastMember->arrayElements_;
    }
    advanceTail(state.elementsTail);
    return state.elementsTail;
}

// A member value of the structure being read; a member repeated on the next line gets one
// more element.
void addMember(XMLParseState& state, const XmlFrame& frame, bool inner) {
    // The name is added for repeated members too. For <x>1</x><x>2</x> the name list holds "x"
    // twice, while the member list holds one member with two elements.
    if (!appendName(state, inner ? state.innerMemberNamesTail : state.memberNamesTail,
                    frame.name)) {
        return;
    }
    char* text = const_cast<char*>(frame.text.c_str());
    // `previousElement` is the start tag before this one, so only direct neighbours are joined.
    // The null check covers a first member that bears its structure's own name, and the end of a
    // structure clears the remembered name, which keeps members on either side of it apart.
    if (state.lastMember != nullptr && state.previousElement == frame.name) {
        if (appendListArrayElement(lastMemberElementsTail(state), text, UTF8_ARRAY) != 0) {
            fail(state, 61);
            return;
        }
        ++state.lastMember->noOfElements_;
        return;
    }
    // The append takes a null-terminated array, so a new member starts with this single text as
    // its element.
    void* values[] = {text, nullptr};
    // Starting at the last member instead of the head keeps this walk short however many members
    // the structure has.
    StructureMemberNode** tail =
        state.lastMember != nullptr ? &state.lastMember->next : &state.members;
    while (*tail != nullptr) tail = &(*tail)->next;
    if (appendListStructureMember(tail, values, UTF8_ARRAY) != 0 || *tail == nullptr) {
        fail(state, 61);
        return;
    }
    // The link just filled is the new member. Dropping the tail's owner makes the next repeat take
    // its tail from this node.
    state.lastMember = *tail;
    state.elementsOwner = nullptr;
}

void endLeaf(XMLParseState& state, const XmlFrame& frame) {
    switch (frame.kind) {
        case XmlFrameKind::kAttribute:
            // One descriptor and one value are appended per attribute, in that order, so the n-th
            // value belongs to the n-th descriptor. Leaves of ignored or outside elements reach
            // the default case and leave nothing.
            appendDescriptor(state, state.descriptorsTail, frame.name, nullptr);
            if (state.failed) break;
            if (appendListIPDRData(state.valuesTail, const_cast<char*>(frame.text.c_str()),
                                   UTF8_ARRAY) != 0) {
                fail(state, 61);
                break;
            }
            advanceTail(state.valuesTail);
            break;
        case XmlFrameKind::kMember:
            addMember(state, frame, false);
            break;
        case XmlFrameKind::kInnerMember:
            addMember(state, frame, true);
            break;
        default:
            break;
    }
}

void endStructure(XMLParseState& state, const XmlFrame& frame) {
    if (frame.kind == XmlFrameKind::kMember) {
        // An inner structure: its name is a member of the outer one; its members stay in the
        // outer instance, in document order.
        if (!appendName(state, state.memberNamesTail, frame.name)) return;
        // The inner names move into the new descriptor, which goes to a list of its own that
        // endRecord later hands over as the record's definitions.
        appendDescriptor(state, state.innerDescriptorsTail, frame.name, &state.innerMemberNames);
        // Names are still here only when the descriptor could not be appended. The tail is reset
        // in either case, because it pointed into a list that the state no longer owns.
        if (state.innerMemberNames != nullptr) freeListString(&state.innerMemberNames);
        state.innerMemberNames = nullptr;
        state.innerMemberNamesTail = &state.innerMemberNames;
        return;
    }
    if (frame.kind != XmlFrameKind::kAttribute) return;
    // Outer names follow the same path as the inner ones, but the descriptor joins the record's
    // attributes, so a value must follow it below.
    appendDescriptor(state, state.descriptorsTail, frame.name, &state.memberNames);
    if (state.memberNames != nullptr) freeListString(&state.memberNames);
    state.memberNames = nullptr;
    state.memberNamesTail = &state.memberNames;
    if (state.failed) return;
    // One STRUCTURE value per structure element, so values stay in step with descriptors: a
    // single instance that takes the member list read (no copy).
    auto* instance = new (std::nothrow) StructureNode{STRUCTURE, state.members, nullptr};
    auto* holder =
        instance != nullptr ? new (std::nothrow) StructureArrayNode{1, instance, nullptr} : nullptr;
    if (holder == nullptr ||
        appendListIPDRDataStructure(state.valuesTail, holder, STRUCTURE) != 0) {
        // On failure the members still belong to the state, which releases them later. Cutting the
        // link first keeps the discarded instance from holding on to them.
        if (instance != nullptr) instance->members_ = nullptr;
        delete holder;
        delete instance;
        fail(state, 61);
        return;
    }
    advanceTail(state.valuesTail);
    // The value now owns the members. Without this the state's release would free them a second
    // time and the next structure would be appended to them.
    state.members = nullptr;
    state.lastMember = nullptr;
    state.elementsOwner = nullptr;
}

void endRecord(XMLParseState& state) {
    auto* node = new (std::nothrow) ListXMLFNFData{};
    XMLFNFData* record = node != nullptr ? newXMLFNFData() : nullptr;
    if (record == nullptr) {
        delete node;
        fail(state, 61);
        return;
    }
    // The name copy may run out of memory while neither node is owned by the state, so both are
    // deleted here. The lists are taken only after it, so on failure they stay with the state and
    // are freed there.
    try {
        record->typeName_ = state.recordType;
    } catch (const std::bad_alloc&) {
        delete record;
        delete node;
        fail(state, 61);
        return;
    }
    // The queued record takes the lists read whole (the element and instance lists of its
    // values, and the inner structures' definitions, included): nothing is copied.
    record->attributeList_ = std::exchange(state.descriptors, nullptr);
    record->dataList_ = std::exchange(state.values, nullptr);
    record->definitionList_ = std::exchange(state.innerDescriptors, nullptr);
    // The old tails point into lists that the record now owns; left as they were, the next
    // record's attributes and values would be appended to this one.
    state.descriptorsTail = &state.descriptors;
    state.valuesTail = &state.values;
    state.innerDescriptorsTail = &state.innerDescriptors;
    node->pXMLFNFData = record;
    *state.recordsTail = node;
    // The tail now lies inside the new node. Whoever takes nodes out of `records` must point it
    // back at a link that the state still reaches.
    state.recordsTail = &node->next;
}

}  // namespace

void IPDRXMLStartElementHandler(void* userData, const char* name, const char** attributes) {
    auto& state = *static_cast<XMLParseState*>(userData);
    // expat may still deliver some events after it has been told to stop, so the handlers check
    // the flag on entry.
    if (state.failed) return;
    // Names of 999 bytes pass and 1000 are refused. With 64 elements open the next start tag
    // fails, before anything is pushed.
    if (std::strlen(name) > ipdr::detail::kMaxXmlTextBytes ||
        state.stack.size() >= ipdr::detail::kMaxXmlElementDepth) {
        fail(state, ipdr::detail::kXmlLimitCode);
        return;
    }
    // Must come before the new name is stored: addMember compares a member's name with this one
    // when the end tag arrives.
    state.previousElement = std::move(state.currentElement);
    state.currentElement = name;
    XmlFrameKind kind = XmlFrameKind::kOutside;
    if (!classify(state, name, &kind)) {
        fail(state, ipdr::detail::kXmlLimitCode);
        return;
    }
    // The frame is pushed with no text and no children; the events that follow fill in both.
    state.stack.push_back(XmlFrame{name, std::string(), kind, false});
    takeAttributes(state, name, attributes);
}

void IPDRXMLCharacterDataHandler(void* userData, const char* text, int length) {
    auto& state = *static_cast<XMLParseState*>(userData);
    if (state.failed || state.stack.empty() || length <= 0) return;
    XmlFrame& frame = state.stack.back();
    // Drops text outside values, as well as the line breaks and indentation between the children
    // of a structure.
    if (!isValueKind(frame.kind) || frame.hasChildren) return;
    // expat hands the text of one element in several pieces (lines, entity references).
    if (frame.text.size() + static_cast<std::size_t>(length) > ipdr::detail::kMaxXmlTextBytes) {
        // The limit holds for the sum of the pieces: 600 and 399 bytes make 999 and pass, and one
        // byte more fails. The test precedes the append, so the text never grows past the limit.
        fail(state, ipdr::detail::kXmlLimitCode);
        return;
    }
    frame.text.append(text, static_cast<std::size_t>(length));
}

void IPDRXMLEndElementHandler(void* userData, const char* /*name*/) {
    auto& state = *static_cast<XMLParseState*>(userData);
    if (state.failed || state.stack.empty()) return;
    // Moved out before the pop, which destroys the stack's own frame; the functions below work on
    // this one after the element has left the stack.
    const XmlFrame frame = std::move(state.stack.back());
    state.stack.pop_back();
    // A member after a structure's end is a new member even when its name repeats the last.
    if (frame.hasChildren) state.currentElement.clear();
    // A checking parse keeps nothing of the records.
    if (!state.building) return;
    if (frame.kind == XmlFrameKind::kRecord) {
        endRecord(state);
        // A record is handed out before the parse goes on.
        if (state.oneRecordAtATime && !state.failed) ipdr::detail::suspendXmlParse(state);
    } else if (isValueKind(frame.kind)) {
        // Whether a value was a leaf or a structure is known only at its end tag, so the choice is
        // made here and not in classify.
        if (frame.hasChildren) {
            endStructure(state, frame);
        } else {
            endLeaf(state, frame);
        }
    }
}

// The colon is part of the test: "xmlns:a" gives 1, plain "xmlns" and null give 0.
int isNameSpaceAttribute(const char* attributeName) {
    return attributeName != nullptr && std::strncmp(attributeName, "xmlns:", 6) == 0 ? 1 : 0;
}

// Returns 2 for an unusable argument, with 20 when there is a place for the code, 1 with 75 for an
// empty list, and 0 otherwise. A name that is not in the list also gives 0.
int lookupNamedValue(const char** pairs, const char* name, char* buffer, std::size_t bufferSize,
                     int* errorCode) {
    if (name == nullptr || buffer == nullptr || bufferSize == 0 || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    if (pairs == nullptr || pairs[0] == nullptr) {
        *errorCode = 75;
        return 1;
    }
    // This single blank is what the caller gets for a missing name, so the buffer has to be
    // compared with " " to tell the cases apart.
    const char* found = " ";
    for (const char** pair = pairs; pair[0] != nullptr; pair += 2) {
        if (std::strcmp(pair[0], name) == 0) {
            found = pair[1];
            break;
        }
    }
    // The text is cut to fit and always terminated: with a size of 4, "abcdef" becomes "abc", and
    // the result is still 0.
    std::snprintf(buffer, bufferSize, "%s", found);
    return 0;
}
