// A store of INI-style files: sections of key=value items in file order.
#include "phonecore/ini_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phonecore/uglib.h"

struct lp_config_item {
    std::string key;
    std::string value;
};

struct lp_config_section {
    std::string name;
    std::vector<lp_config_item> items;
};

// Only sections and items are kept in memory. Other lines, such as comments, are dropped when
// parsing and are therefore absent from the file after the next lp_config_sync.
struct lp_config_store {
    std::string path;
    // Tells a store without a file from one with a path; lp_config_sync refuses to write while it
    // is false.
    bool hasPath = false;
    std::vector<lp_config_section> sections;
};

namespace {

// Lines are read in pieces of at most this many characters.
constexpr int kLineChunk = 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The first blank-delimited word of [begin, end).
std::string firstWord(const char* begin, const char* end) {
    while (begin < end && isBlank(*begin)) ++begin;
    // Stops at the first blank, so a key or section name is a single word: "my key" gives "my". A
    // range of blanks gives an empty string, which the parser rejects.
    const char* wordEnd = begin;
    while (wordEnd < end && !isBlank(*wordEnd)) ++wordEnd;
    return std::string(begin, wordEnd);
}

// Finds the first section of that name, as findItem does, so reads and writes agree when a name
// occurs twice. The pointer goes stale as soon as a section is added or erased.
lp_config_section* findSection(lp_config_store* store, const char* name) {
    for (lp_config_section& section : store->sections) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

const lp_config_item* findItem(const lp_config_store* store, const char* section, const char* key) {
    for (const lp_config_section& candidate : store->sections) {
        if (candidate.name != section) continue;
        for (const lp_config_item& item : candidate.items) {
            if (item.key == key) return &item;
        }
        return nullptr;  // the first section of that name answers
    }
    return nullptr;
}

// Writes the store's text to `file`; false when a write fails.
bool writeStore(const lp_config_store* store, FILE* file) {
    for (const lp_config_section& section : store->sections) {
        if (fprintf(file, "[%s]\n", section.name.c_str()) < 0) return false;
        for (const lp_config_item& item : section.items) {
            if (fprintf(file, "%s=%s\n", item.key.c_str(), item.value.c_str()) < 0) return false;
        }
        if (fprintf(file, "\n") < 0) return false;
    }
    // Pushes the buffered text to the descriptor, as fsync in lp_config_sync covers only what has
    // left the stdio buffer.
    return fflush(file) == 0;
}

}  // namespace

// The caller owns the store and frees it with lp_config_release. A file that cannot be opened
// gives an empty store that keeps its path, so a later sync can create the file.
lp_config_store* lp_config_create(const char* path) {
    auto* store = new lp_config_store;
    if (!path) return store;
    store->path = path;
    store->hasPath = true;
    if (FILE* file = fopen(path, "r")) {
        lp_config_parse(store, file);
        fclose(file);
    }
    return store;
}

// Adds to what the store already holds. A section name seen again becomes a second section, and
// lookups go on using the first. The caller closes the file.
void lp_config_parse(lp_config_store* store, FILE* file) {
    lp_config_section* current = nullptr;
    char line[kLineChunk];
    while (fgets(line, sizeof line, file)) {
        char* end = line + strlen(line);
        if (end > line && end[-1] == '\n') *--end = '\0';
        if (char* open = strchr(line, '[')) {
            char* close = strchr(open + 1, ']');
            if (!close) continue;
            const std::string name = firstWord(open + 1, close);
            if (!name.empty()) {
                store->sections.push_back({name, {}});
                // Taken anew after each push_back, because growth of the vector can move the
                // sections and leave an older pointer dangling.
                current = &store->sections.back();
            }
            continue;
        }
        char* equals = strchr(line, '=');
        if (!equals) continue;
        const std::string key = firstWord(line, equals);
        if (key.empty()) continue;
        // Only trailing blanks are cut: "name = abc  " gives the key "name" and the value " abc"
        // with its leading space.
        const char* value = equals + 1;
        const char* valueEnd = end;
        while (valueEnd > value + 1 && isBlank(valueEnd[-1])) --valueEnd;
        // A key with nothing after the equals sign is skipped, so reading it later yields the
        // caller's fallback.
        if (valueEnd == value) continue;
        if (!current) {
            qlx_sip_log("lpconfig", __LINE__, "lp_config_parse", QLX_LOG_WARNING,
                        "found key,item but no sections\n");
            continue;
        }
        current->items.push_back({key, std::string(value, valueEnd)});
    }
}

// The contents stay as they are and nothing is read or written; the next sync goes to the new
// path. Null makes the store memory-only.
void lp_config_change_path(lp_config_store* store, const char* path) {
    store->hasPath = path != nullptr;
    store->path = path ? path : "";
}

const char* lp_config_string_value(const lp_config_store* store, const char* section,
                                   const char* key, const char* fallback) {
    const lp_config_item* item = findItem(store, section, key);
    // Points into the store and must be copied if it is to outlive a later change to the store.
    // The fallback is returned as given, null included.
    return item ? item->value.c_str() : fallback;
}

int lp_config_int_value(const lp_config_store* store, const char* section, const char* key,
                        int fallback) {
    const lp_config_item* item = findItem(store, section, key);
    // The fallback is for a missing key only. Text that is not a number is converted as far as it
    // goes: "12ab" gives 12 and "ab" gives 0.
    return item ? static_cast<int>(strtol(item->value.c_str(), nullptr, 10)) : fallback;
}

void lp_config_store_string(lp_config_store* store, const char* section, const char* key,
                            const char* value) {
    lp_config_section* found = findSection(store, section);
    // A null value removes the item. The section remains even when this empties it, and a missing
    // section is not created.
    if (!value) {
        if (!found) return;
        auto& items = found->items;
        auto item = std::find_if(items.begin(), items.end(),
                                 [&](const lp_config_item& i) { return i.key == key; });
        if (item != items.end()) items.erase(item);
        return;
    }
    if (!found) {
        store->sections.push_back({section, {}});
        found = &store->sections.back();
    }
    for (lp_config_item& item : found->items) {
        if (item.key == key) {
            // Replaced in place, so the item keeps its position in the file.
            item.value = value;
            return;
        }
    }
    found->items.push_back({key, value});
}

void lp_config_store_int(lp_config_store* store, const char* section, const char* key, int value) {
    lp_config_store_string(store, section, key, std::to_string(value).c_str());
}

int lp_config_section_exists(const lp_config_store* store, const char* section) {
    for (const lp_config_section& candidate : store->sections) {
        if (candidate.name == section) return 1;
    }
    return 0;
}

void lp_config_drop_section(lp_config_store* store, const char* section) {
    auto& sections = store->sections;
    auto found = std::find_if(sections.begin(), sections.end(),
                              [&](const lp_config_section& s) { return s.name == section; });
    // Erases the first match only. The check is needed because erasing the end iterator is
    // undefined.
    if (found != sections.end()) sections.erase(found);
}

int lp_config_sync(lp_config_store* store) {
    if (!store->hasPath) return -1;
    // A temporary file in the same folder, renamed over the file once complete: a failed
    // or interrupted write leaves the old file whole.
    std::string temporary = store->path + ".XXXXXX";
    // Replaces the six X characters in the string itself with a unique ending, so temporary then
    // holds the real name for rename and unlink.
    const int fd = mkstemp(temporary.data());
    FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!file) {
        // When fdopen fails the descriptor is still open and the empty file exists, so both are
        // cleaned up here.
        if (fd >= 0) close(fd);
        if (fd >= 0) unlink(temporary.c_str());
        qlx_sip_log("lpconfig", __LINE__, "lp_config_sync", QLX_LOG_WARNING,
                    "Could not write %s !\n", store->path.c_str());
        return -1;
    }
    struct stat old {};
    // mkstemp creates the file readable by its owner alone, so the old file's mode bits are
    // carried over, or 0644 is set when there was none.
    fchmod(fd, stat(store->path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    // The data must be on disk before the rename; otherwise a power cut could leave the real name
    // on an incomplete file.
    const bool written = writeStore(store, file) && fsync(fd) == 0;
    // fclose comes first so that the file is closed on every path, and rename is reached only when
    // writing and closing both succeeded.
    if (fclose(file) != 0 || !written || rename(temporary.c_str(), store->path.c_str()) != 0) {
        unlink(temporary.c_str());
        qlx_sip_log("lpconfig", __LINE__, "lp_config_sync", QLX_LOG_WARNING,
                    "Could not write %s !\n", store->path.c_str());
        return -1;
    }
    return 0;
}

void lp_config_release(lp_config_store* store) {
    delete store;
}
