// Reading the capability file: retrieval into the working copy, expat handlers, validation.
//
// A field becomes pending at its start tag and gathers every chunk of text that expat
// delivers until its end tag (expat splits text at entity references and buffer ends),
// so a value is always read whole.
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "exporter_paths.h"
#include "ipdr/export/capability.h"
#include "ipdr/export/control_files.h"
#include "ipdr/export/retrieval.h"
#include "onu/atomic_file.h"
#include "work_folder.h"

namespace {

// Turns capability XML into a linked list of subscription groups. The expat handlers share one
// CapabilityParseState, in which bit i of the masks and entry i of gathered belong to the same
// field, control fields first and BR record fields after them. readCapabilityFile retrieves a URL
// into an unnamed working copy, rewinds and parses it, validates the groups and hands them to the
// returned file. The other two entry points parse a named copy or a text and leave the groups in
// the caller's state, also after a failed parse.
constexpr int kControlFieldCount = 5;
constexpr const char* kControlFields[kControlFieldCount] = {
    "groupId", "controlFileDirectory", "controlFilePrefix", "controlFileNamePolicy",
    "controlFileSuffix"};
// Runs parallel to kControlFields: an index found by element name picks the member here, so both
// must keep the same order. finishField also relies on the prefix being at 2 and the suffix at 4.
constexpr OptionalText SubscriptionGroup::*kControlMembers[kControlFieldCount] = {
    &SubscriptionGroup::groupId, &SubscriptionGroup::controlFileDirectory,
    &SubscriptionGroup::controlFilePrefix, &SubscriptionGroup::controlFileNamePolicy,
    &SubscriptionGroup::controlFileSuffix};
constexpr int kBRFieldCount = static_cast<int>(std::size(ipdr::ftp::kBRFields));
// The handlers index gathered with control and BR positions combined. A field added to either
// table without enlarging gathered stops the build here instead of writing past the array.
static_assert(kControlFieldCount + kBRFieldCount ==
              static_cast<int>(sizeof(CapabilityParseState::gathered) / sizeof(std::string)));

// The 64-bit one matters: shifting a plain int would overflow for high indexes. Valid indexes are
// 0 to 63.
uint64_t bit(int index) {
    return uint64_t{1} << index;
}

// Null until the first group has been started.
SubscriptionGroup* lastGroup(const CapabilityParseState* state) {
    return state->lastGroup;
}

// The text a value stands for: a quoted text loses its quotes, a lone pair of quotes is empty.
std::string unquote(const std::string& text) {
    // Only the first character decides; the last one is then dropped whatever it is. So "ab" in
    // quotes gives ab, while ab followed by a quote stays as it is.
    if (text.empty() || text.front() != '"') return text;
    // Also covers a single quote character, for which the length in the substr call below would
    // wrap around.
    if (text.size() <= 2) return "";
    return text.substr(1, text.size() - 2);
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<CapabilityParseState*>(data);
    // expat passes names and values alternately and ends the array with a null name, hence the
    // step of two.
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], "protocolMapping") == 0) {
            // Kept until another element carries the attribute; no end tag resets it.
            state->protocolMapping = attributes[i + 1];
        }
    }
    SubscriptionGroup* current = nullptr;
    // primitive is set at the end tag of primitiveItem, so groups are recognised only when the
    // Pull item comes before them in the document.
    if (state->protocolMapping == "File" && state->primitive == "Pull") {
        if (std::strcmp(name, "groupInfoItem") == 0) {
            // Linked in at once, before any field is known, so that the state can reach every
            // group for release when parsing fails later.
            auto* group = new SubscriptionGroup{};
            if (state->lastGroup) {
                state->lastGroup->next = group;
            } else {
                state->groups = group;
            }
            state->lastGroup = group;
            current = group;
        } else {
            current = lastGroup(state);
        }
    }
    // Stands outside the group condition because that condition needs the primitive gathered here.
    if (std::strcmp(name, "primitiveItem") == 0) {
        state->primitivePending = true;
        state->primitiveText.clear();
    }
    if (!current) return;
    // Starts the field afresh, so when an element occurs twice in a group the later one wins.
    // Clearing textSeen lets finishField tell an element without text from one with text.
    auto makePending = [state](int index) {
        state->pendingFields |= bit(index);
        state->textSeen &= ~bit(index);
        state->gathered[index].clear();
    };
    for (int i = 0; i < kControlFieldCount; ++i) {
        if (std::strcmp(name, kControlFields[i]) == 0) makePending(i);
    }
    // The flag is set before the test below and stays set for the rest of the group; BR fields
    // that come ahead of BRRecord are ignored.
    if (std::strcmp(name, "BRRecord") == 0) current->brRecordFlag = 1;
    if (current->brRecordFlag == 1) {
        for (int j = 0; j < kBRFieldCount; ++j) {
            if (std::strcmp(name, ipdr::ftp::kBRFields[j].name) == 0) {
                // BR fields follow the control fields in the masks: the first BR field has index
                // 5.
                makePending(kControlFieldCount + j);
            }
        }
    }
}

void XMLCALL characterData(void* data, const XML_Char* text, int length) {
    auto* state = static_cast<CapabilityParseState*>(data);
    // expat's text has no terminating zero, so the length has to bound it.
    std::string_view chunk(text, static_cast<size_t>(length));
    if (state->primitivePending) state->primitiveText.append(chunk);
    if (!lastGroup(state)) return;
    // Each pending field receives the chunk, so an element nested in a field adds its text to the
    // outer field too.
    for (int i = 0; i < kControlFieldCount + kBRFieldCount; ++i) {
        if (state->pendingFields & bit(i)) {
            state->gathered[i].append(chunk);
            state->textSeen |= bit(i);
        }
    }
}

// Stores the gathered text of field `index` into the group.
void finishField(CapabilityParseState* state, SubscriptionGroup* group, int index) {
    // Separates an element with no text from one holding just a pair of quotes: unquoting makes
    // both empty, but the quoted one has its bit set. An empty prefix element thus becomes an
    // empty text, whereas a prefix of two quotes becomes absent.
    bool seen = (state->textSeen & bit(index)) != 0;
    std::string text = unquote(state->gathered[index]);
    state->gathered[index].clear();
    if (index < kControlFieldCount) {
        OptionalText& field = group->*kControlMembers[index];
        if (seen) {
            field = text.empty() ? OptionalText() : OptionalText(text);
        } else if (index == 2 || index == 4) {
            field = std::string();  // an empty prefix or suffix element: the empty text
        } else {
            field.reset();  // an empty groupId, directory or policy fails validation
        }
        return;
    }
    // Shifts the combined index back to the BR table, so index 5 reads entry 0.
    const ipdr::ftp::BRField& br = ipdr::ftp::kBRFields[index - kControlFieldCount];
    if (br.integer) {
        // An integer field without a value is stored as -1.
        group->*br.integer = text.empty() ? -1 : ipdr::ftp::sequenceValue(text);
    } else {
        group->*br.text = text.empty() ? OptionalText() : OptionalText(text);
    }
}

void XMLCALL endElement(void* data, const XML_Char* name) {
    auto* state = static_cast<CapabilityParseState*>(data);
    if (state->primitivePending && std::strcmp(name, "primitiveItem") == 0) {
        // Stored at the end tag because the text may have come in several chunks; until then
        // startElement sees the previous primitive.
        state->primitive = unquote(state->primitiveText);
        state->primitivePending = false;
    }
    SubscriptionGroup* group = lastGroup(state);
    for (int i = 0; i < kControlFieldCount + kBRFieldCount; ++i) {
        if (!(state->pendingFields & bit(i))) continue;
        const char* fieldName = i < kControlFieldCount
                                    ? kControlFields[i]
                                    : ipdr::ftp::kBRFields[i - kControlFieldCount].name;
        // Several fields can be pending when elements are nested, so only the one whose tag closes
        // is finished.
        if (std::strcmp(name, fieldName) != 0) continue;
        state->pendingFields &= ~bit(i);
        if (group) finishField(state, group, i);
    }
}

// Lets ParserPtr free the parser on each return path and when an exception passes through.
struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// The parser keeps a bare pointer to state and passes it to the handlers, so state must outlive
// the parser. The null argument leaves the encoding to the document.
ParserPtr makeParser(CapabilityParseState* state) {
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) return nullptr;
    XML_SetUserData(parser.get(), state);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characterData);
    return parser;
}

// Hands one chunk to the parser; false after printing the parser's error.
bool parseChunk(XML_Parser parser, const char* data, size_t size, bool final,
                bool printErrors = true) {
    // XML_Parse takes an int length, so callers must hand over bounded chunks; those here are at
    // most 8192 bytes.
    if (XML_Parse(parser, data, static_cast<int>(size), final ? 1 : 0) == XML_STATUS_ERROR) {
        if (!printErrors) return false;
        std::fprintf(stderr, "%s at line %d\n", XML_ErrorString(XML_GetErrorCode(parser)),
                     static_cast<int>(XML_GetCurrentLineNumber(parser)));
        return false;
    }
    return true;
}

}  // namespace

namespace ipdr::ftp {

int parseCapabilityText(std::string_view text, CapabilityParseState* state, bool printErrors) {
    if (!state) return 1;
    ParserPtr parser = makeParser(state);
    if (!parser) return 1;
    constexpr size_t kChunk = 8192;
    size_t offset = 0;
    for (;;) {
        size_t size = std::min(kChunk, text.size() - offset);
        // A short chunk is the last. 20000 bytes go as 8192, 8192 and 3616; exactly 8192 bytes are
        // followed by an empty final chunk, which the parser needs to notice unclosed elements.
        bool final = size < kChunk;
        if (!parseChunk(parser.get(), text.data() + offset, size, final, printErrors)) return 1;
        offset += size;
        if (final) return 0;
    }
}

}  // namespace ipdr::ftp

namespace {

// Parses the open file `fd` from its current offset to its end; 0, or 1.
int parseDescriptor(int fd, CapabilityParseState* state) {
    ParserPtr parser = makeParser(state);
    if (!parser) return 1;
    char buffer[8192];
    for (;;) {
        ssize_t size = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read before any data arrives is not an error, so it is
        // tried again.
        if (size < 0 && errno == EINTR) continue;
        if (size < 0) return 1;
        // End of file still goes to the parser as an empty final chunk; that call is what rejects
        // a truncated or empty document.
        bool final = size == 0;
        if (!parseChunk(parser.get(), buffer, static_cast<size_t>(size), final)) return 1;
        if (final) return 0;
    }
}

}  // namespace

int parseXMLCapabilityFile(ListErrorNode* /*list*/, CapabilityParseState* state) {
    if (!state) return 1;
    const std::string path = state->workingCopy.empty()
                                 ? ipdr::exporter::capabilityWorkingCopyPath()
                                 : state->workingCopy;
    // Never through a link, and a FIFO in its place does not stall the read.
    onu::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return 1;
    struct stat info {};
    // Checks the opened descriptor, not the path, so the file tested is the one that is read.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return parseDescriptor(file.get(), state);
}

// The caller owns the result and releases it with freeCapabilityFile. Each failure frees what was
// built, adds an error and returns null. A document without groups still gives a file.
CapabilityFile* readCapabilityFile(ListErrorNode* list, const char* url) {
    if (!url) {
        ftpErrorHandler(list, ipdr::ftp::kNullArgument, "readCapabilityFile");
        return nullptr;
    }
    CapabilityFile* file = newCapabilityFile(list);
    if (!file) return nullptr;
    try {
        file->url = url;
    } catch (const std::bad_alloc&) {
        freeCapabilityFile(file);
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "readCapabilityFile");
        return nullptr;
    }
    std::printf("capabilityFileURL = %s\n", url);

    // Each run reads through a working copy of its own in the private working folder, made
    // and used through one descriptor only: no other process can swap it, and it has no
    // name left for anyone to open.
    onu::UniqueFd folder(ipdr::exporter::openWorkFolder(false));
    onu::UniqueFd copy(folder.get() < 0 ? -1
                                        : ipdr::exporter::createUnnamedFile(
                                              folder.get(), ipdr::exporter::kWorkingCopyBase));
    int32_t code = 0;
    if (copy.get() < 0) {
        code = ipdr::ftp::kLocalWriteFailed;
    } else if (getFileInto(url, copy.get(), &code) == 0) {
        code = 0;
    }
    // parseDescriptor starts at the current offset, and the retrieval has used this same
    // descriptor, so it must go back to the start.
    if (code == 0 && ::lseek(copy.get(), 0, SEEK_SET) != 0) code = ipdr::ftp::kLocalWriteFailed;
    if (code != 0) {
        ftpErrorHandler(list, code, "readCapabilityFile");
        freeCapabilityFile(file);
        return nullptr;
    }
    CapabilityParseState state;
    bool parsed = false;
    try {
        // Running out of memory while the handlers build groups is reported like a document that
        // does not parse.
        parsed = parseDescriptor(copy.get(), &state) == 0;
    } catch (const std::bad_alloc&) {
        parsed = false;
    }
    if (!parsed) {
        ftpErrorHandler(list, ipdr::ftp::kCapabilityInvalid, "readCapabilityFile");
        // Until the assignment at the end the groups belong to state and not to file, so both have
        // to be freed on this path and the next.
        freeSubscriptionGroupList(state.groups);
        freeCapabilityFile(file);
        return nullptr;
    }
    if (int invalid = validateSubsGroupList(state.groups); invalid != 0) {
        ftpErrorHandler(list, invalid, "readCapabilityFile");
        freeSubscriptionGroupList(state.groups);
        freeCapabilityFile(file);
        return nullptr;
    }
    // Ownership passes here; from now on freeCapabilityFile releases the groups.
    file->groups = state.groups;
    return file;
}
