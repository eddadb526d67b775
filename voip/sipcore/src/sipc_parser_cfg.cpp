// The header table of the parser: the known header names (and compact forms) with
// their add operations, found through a hash index.
#include <array>
#include <cstring>
#include <string_view>

#include "header_table.h"
#include "sipcore/auth.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/parser.h"
#include "sipcore/replaces.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipcore/via.h"

namespace {

constexpr const char* kTraceSource = "sipc_parser_cfg";

// Gives the table a function with exactly the signature of its add field.
int addReplaces(sipc_message_record* message, const char* value) {
    return sipc_message_add_replaces(message, value);
}

// The position of a row is the entry number that the find functions return and
// sipc_header_table_apply takes. Names are lower case and compared exactly, so callers have to
// lower a name before the lookup. A compact form is a row of its own with the same add operation.
// The last column is ignore_errors.
constexpr sipc_header_table_entry kHeaderTable[SIPC_HEADER_TABLE_ENTRIES] = {
    {"accept", sipc_message_add_accept, 1},
    {"accept-encoding", sipc_message_add_accept_encoding, 1},
    {"accept-language", sipc_message_add_accept_language, 1},
    {"alert-info", sipc_message_add_alert_info, 1},
    {"allow", sipc_message_add_allow, 1},
    {"authentication-info", sipc_message_add_authentication_info, 1},
    {"authorization", sipc_message_add_authorization, 1},
    {"c", sipc_message_add_content_type, 0},
    {"call-id", sipc_message_add_call_id, 0},
    {"call-info", sipc_message_add_call_info, 1},
    {"contact", sipc_message_add_contact, 0},
    {"content-encoding", sipc_message_add_content_encoding, 1},
    {"content-length", sipc_message_add_content_length, 0},
    {"content-type", sipc_message_add_content_type, 0},
    {"cseq", sipc_message_add_cseq, 0},
    {"e", sipc_message_add_content_encoding, 1},
    {"error-info", sipc_message_add_error_info, 1},
    {"f", sipc_message_add_from, 0},
    {"from", sipc_message_add_from, 0},
    {"i", sipc_message_add_call_id, 0},
    {"l", sipc_message_add_content_length, 0},
    {"m", sipc_message_add_contact, 0},
    {"mime-version", sipc_message_add_mime_version, 1},
    {"proxy-authenticate", sipc_message_add_proxy_authenticate, 1},
    {"proxy-authentication-info", sipc_message_add_proxy_authentication_info, 1},
    {"proxy-authorization", sipc_message_add_proxy_authorization, 1},
    {"record-route", sipc_message_add_record_route, 0},
    {"route", sipc_message_add_route, 0},
    {"t", sipc_message_add_to, 0},
    {"to", sipc_message_add_to, 0},
    {"v", sipc_message_add_via, 0},
    {"via", sipc_message_add_via, 0},
    {"www-authenticate", sipc_message_add_www_authenticate, 1},
    {"replaces", addReplaces, 0},
    {"service-route", sipc_message_set_service_route, 0},
};

// The names with their lengths, for the comparison after the slot read.
constexpr auto kNames = [] {
    // Lengths are fixed at compile time, so a lookup need not measure the table's name.
    std::array<std::string_view, SIPC_HEADER_TABLE_ENTRIES> names{};
    for (int entry = 0; entry < SIPC_HEADER_TABLE_ENTRIES; ++entry)
        names[static_cast<std::size_t>(entry)] = kHeaderTable[entry].name;
    return names;
}();

// Slot of each name: its hash modulo the slot count; -1 for an empty slot.
struct Index {
    // A signed char limits the table to entry numbers up to 127.
    signed char slot[SIPC_HEADER_TABLE_SLOTS];
    bool conflict;
};

constexpr Index kIndex = [] {
    Index index{};
    // Zero is a valid entry number, that of "accept", so empty slots need a marker of their own.
    for (auto& slot : index.slot) slot = -1;
    for (int entry = 0; entry < SIPC_HEADER_TABLE_ENTRIES; ++entry) {
        std::uint32_t slot =
            sipc_detail::textHash(kHeaderTable[entry].name) % SIPC_HEADER_TABLE_SLOTS;
        // Two names in one slot would make the earlier one unreachable, as a lookup reads a single
        // slot and never probes further.
        if (index.slot[slot] != -1) index.conflict = true;
        index.slot[slot] = static_cast<signed char>(entry);
    }
    return index;
}();
// A new name that collides stops the build here; a different slot count or hash is then needed.
static_assert(!kIndex.conflict, "conflict with current hashtable size");

}  // namespace

// The index is built by the compiler, which refuses a table whose names share a slot.
int sipc_header_table_init() {
    return 0;
}

int sipc_header_table_find(const char* name) {
    return sipc_detail::findHeaderEntry(name);
}

// The hash has to be the textHash of the same name. An unknown name can fall on an occupied slot,
// so the text decides. The sign is tested first because -1 must not index kNames.
int sipc_detail::findHeaderEntry(std::string_view name, std::uint32_t hash) {
    int entry = kIndex.slot[hash % SIPC_HEADER_TABLE_SLOTS];
    if (entry < 0 || name != kNames[entry]) return -1;
    return entry;
}

// Takes an entry number from a successful lookup; -1 is not checked and would read outside the
// table.
int sipc_header_table_apply(int entry, sipc_message_record* message, const char* value) {
    const sipc_header_table_entry& e = kHeaderTable[entry];
    int status = e.add(message, value);
    // Only negative results are failures; a positive one is turned into 0.
    if (status < 0) {
        SIPC_TRACE(3, "Could not set header: %s: %s\n", e.name, value != nullptr ? value : "");
        if (status == -4) return -4;  // memory, not the header, failed: nothing is dropped
        // A bad "allow" value is traced and passes as 0, so parsing can go on, while a bad "cseq"
        // returns its status.
        return e.ignore_errors ? 0 : status;
    }
    return 0;
}
