// Element events of schema files kept between the two schema readers of a run.
#include "schema_file_events.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace ipdr::detail {
namespace {

// A file as it is now: identity, size, change time and the digest of its bytes (a file
// rewritten within the change time's resolution keeps its time).
using FileState = std::tuple<dev_t, ino_t, std::size_t, long long, std::uint64_t>;

FileState stateOf(const SchemaFile& file) {
    return {file.id().first, file.id().second, file.size(), file.changed(), file.digest()};
}

// Events per file, each: 'S' name NUL count(4 bytes) (attribute NUL value NUL)... or 'E' name
// NUL. A run reads few schema files; more than the chain bound kept at once are dropped.
std::map<FileState, std::vector<char>>& keptEvents() {
    static std::map<FileState, std::vector<char>> kept;
    return kept;
}

void putBytes(std::vector<char>& out, const void* bytes, std::size_t size) {
    const std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, bytes, size);
}

void putText(std::vector<char>& out, const char* text) {
    putBytes(out, text, std::strlen(text) + 1);
}

struct Keeper {
    const SchemaParseHandlers* handlers;
    bool (*keep)(std::string_view);
    std::vector<char> events;
};

void XMLCALL keepStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* keeper = static_cast<Keeper*>(userData);
    if (keeper->keep(name)) {
        keeper->events.push_back('S');
        putText(keeper->events, name);
        std::uint32_t count = 0;
        while (attributes[count * 2]) ++count;
        putBytes(keeper->events, &count, sizeof count);
        for (std::uint32_t i = 0; i < count * 2; ++i) putText(keeper->events, attributes[i]);
    }
    if (keeper->handlers->start)
        keeper->handlers->start(keeper->handlers->userData, name, attributes);
}

void XMLCALL keepEnd(void* userData, const XML_Char* name) {
    auto* keeper = static_cast<Keeper*>(userData);
    if (keeper->keep(name)) {
        keeper->events.push_back('E');
        putText(keeper->events, name);
    }
    if (keeper->handlers->end) keeper->handlers->end(keeper->handlers->userData, name);
}

void XMLCALL passText(void* userData, const XML_Char* text, int length) {
    auto* keeper = static_cast<Keeper*>(userData);
    keeper->handlers->text(keeper->handlers->userData, text, length);
}

}  // namespace

int parseKeepingElements(SchemaFile& file, XML_Parser parser, const SchemaParseHandlers& handlers,
                         bool (*keep)(std::string_view), int noMemoryCode, int readErrorCode) {
    Keeper keeper{&handlers, keep, {}};
    // The kept events are a part of the file's text: room for half of it saves most regrowth.
    keeper.events.reserve(file.size() / 2);
    XML_SetUserData(parser, &keeper);
    XML_SetElementHandler(parser, keepStart, keepEnd);
    XML_SetCharacterDataHandler(parser, handlers.text ? passText : nullptr);
    int code = file.parse(parser, noMemoryCode, readErrorCode);
    if (code != 0) return code;
    auto& kept = keptEvents();
    if (kept.size() >= SchemaChainGuard::kMaxFiles) kept.clear();
    kept[stateOf(file)] = std::move(keeper.events);
    return 0;
}

bool replayKeptElements(SchemaFile& file, void* userData, XML_StartElementHandler start,
                        XML_EndElementHandler end) {
    auto& kept = keptEvents();
    if (kept.empty() || !file.readDigest()) return false;
    auto found = kept.find(stateOf(file));
    if (found == kept.end()) {
        // Events of the file as it was before are of no use any more.
        std::erase_if(kept, [&file](const auto& entry) {
            return std::get<0>(entry.first) == file.id().first &&
                   std::get<1>(entry.first) == file.id().second;
        });
        return false;
    }
    const std::vector<char> events = std::move(found->second);
    kept.erase(found);
    std::vector<const XML_Char*> attributes;
    for (const char* at = events.data(); at < events.data() + events.size();) {
        const char kind = *at++;
        const char* name = at;
        at += std::strlen(at) + 1;
        if (kind == 'E') {
            end(userData, name);
            continue;
        }
        std::uint32_t count = 0;
        std::memcpy(&count, at, sizeof count);
        at += sizeof count;
        attributes.clear();
        for (std::uint32_t i = 0; i < count * 2; ++i) {
            attributes.push_back(at);
            at += std::strlen(at) + 1;
        }
        attributes.push_back(nullptr);
        start(userData, name, attributes.data());
    }
    return true;
}

}  // namespace ipdr::detail
