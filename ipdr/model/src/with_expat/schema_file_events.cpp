// Element events of schema files kept between the two schema readers of a run.
#include "schema_file_events.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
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

// Kept events in blocks that are filled and never moved: a long schema's events grow without
// being copied to a larger buffer, and the memory held is about what they take.
class EventStore {
  public:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };
    // Room for `size` more bytes of one event, kept together.
    char* room(std::size_t size) {
        if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
            const std::size_t capacity = std::max(size, kBlockSize);
            blocks_.push_back({std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
        }
        Block& block = blocks_.back();
        char* at = block.bytes.get() + block.used;
        block.used += size;
        return at;
    }
    std::vector<Block>& blocks() { return blocks_; }

  private:
    static constexpr std::size_t kBlockSize = 256 * 1024;
    std::vector<Block> blocks_;
};

// Events per file, each: 'S' name NUL count(4 bytes) (attribute NUL value NUL)... or 'E' name
// NUL. A run reads few schema files; more than the chain bound kept at once are dropped.
std::map<FileState, EventStore>& keptEvents() {
    static std::map<FileState, EventStore> kept;
    return kept;
}

char* putText(char* at, const char* text, std::size_t length) {
    std::memcpy(at, text, length + 1);
    return at + length + 1;
}

struct Keeper {
    const SchemaParseHandlers* handlers;
    bool (*keep)(std::string_view);
    EventStore events;
};

void XMLCALL keepStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* keeper = static_cast<Keeper*>(userData);
    if (keeper->keep(name)) {
        const std::size_t nameLength = std::strlen(name);
        std::size_t size = 1 + nameLength + 1 + sizeof(std::uint32_t);
        std::uint32_t count = 0;
        for (; attributes[count * 2]; ++count)
            size += std::strlen(attributes[count * 2]) + std::strlen(attributes[count * 2 + 1]) + 2;
        char* at = keeper->events.room(size);
        *at++ = 'S';
        at = putText(at, name, nameLength);
        std::memcpy(at, &count, sizeof count);
        at += sizeof count;
        for (std::uint32_t i = 0; i < count * 2; ++i)
            at = putText(at, attributes[i], std::strlen(attributes[i]));
    }
    if (keeper->handlers->start)
        keeper->handlers->start(keeper->handlers->userData, name, attributes);
}

void XMLCALL keepEnd(void* userData, const XML_Char* name) {
    auto* keeper = static_cast<Keeper*>(userData);
    if (keeper->keep(name)) {
        const std::size_t nameLength = std::strlen(name);
        char* at = keeper->events.room(nameLength + 2);
        *at++ = 'E';
        putText(at, name, nameLength);
    }
    if (keeper->handlers->end) keeper->handlers->end(keeper->handlers->userData, name);
}

void XMLCALL passText(void* userData, const XML_Char* text, int length) {
    auto* keeper = static_cast<Keeper*>(userData);
    keeper->handlers->text(keeper->handlers->userData, text, length);
}

// Hands the events of one block to the handlers.
void replayBlock(const char* events, std::size_t size, void* userData,
                 XML_StartElementHandler start, XML_EndElementHandler end,
                 std::vector<const XML_Char*>& attributes) {
    for (const char* at = events; at < events + size;) {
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
}

}  // namespace

int parseKeepingElements(SchemaFile& file, XML_Parser parser, const SchemaParseHandlers& handlers,
                         bool (*keep)(std::string_view), int noMemoryCode, int readErrorCode) {
    Keeper keeper{&handlers, keep, {}};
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
    EventStore events = std::move(found->second);
    kept.erase(found);
    std::vector<const XML_Char*> attributes;
    // Each block goes as soon as it is replayed: the reader's records take its place.
    for (EventStore::Block& block : events.blocks()) {
        replayBlock(block.bytes.get(), block.used, userData, start, end, attributes);
        block.bytes.reset();
    }
    return true;
}

}  // namespace ipdr::detail
