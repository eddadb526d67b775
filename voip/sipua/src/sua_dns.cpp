// The DNS cache (options 9 and 10) and the NAT account table (option 13).
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>

#include <cstring>

#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"

namespace {

// Keeps two fixed tables inside the shared sua state: host names with their addresses, and proxies
// with the NAT address and port to use for them. In both, an empty key text marks a free slot, so
// setting looks for an existing entry first and takes the first free slot only when there is none.
// Deleting zeroes the slot in place. The setters return 0 on success, -2 for unusable input and -1
// when the table is full.
constexpr const char* kTraceSource = "sua_conf";

sua_dns_cache_entry* cachedHost(const char* host) {
    // Deleted entries leave holes between used ones, so the scan has to cover the whole table and
    // cannot stop at the first empty slot.
    for (sua_dns_cache_entry& entry : sua.dns_cache)
        if (entry.host[0] != '\0' && strcasecmp(entry.host, host) == 0) return &entry;
    return nullptr;
}

// The first address of the host as numeric text; false when it does not resolve to
// an IPv4 or IPv6 address.
bool resolveFirst(const char* host, char* text, socklen_t size) {
    addrinfo* found = nullptr;
    if (sua_get_addrinfo(&found, host, 0, IPPROTO_UDP) != 0) return false;
    bool ok = false;
    // Only the head of the result list is looked at, and its family decides which sockaddr layout
    // the cast may use.
    if (found->ai_family == AF_INET) {
        ok = inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
                       size) != nullptr;
    } else if (found->ai_family == AF_INET6) {
        ok = inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr, text,
                       size) != nullptr;
    }
    // The address was read straight out of this list, so it can be freed only after the conversion
    // to text.
    freeaddrinfo(found);
    return ok;
}

}  // namespace

// The record is both input and output. With an address it updates or adds an entry; without one it
// is filled from the cache, or else from a lookup that is then cached.
int sua_dns_cache_set(sua_dns_cache_entry* record) {
    if (record == nullptr || record->host[0] == '\0') return -2;
    if (sua_dns_cache_entry* entry = cachedHost(record->host)) {
        if (record->address[0] != '\0') {
            sua_copy_text(entry->address, SUA_OPTION_TEXT_SIZE, record->address);
            SIPC_TRACE(4, "sua option set: dns cache updated:%s -> %s\n", entry->host,
                       entry->address);
        } else {
            sua_copy_text(record->address, SUA_OPTION_TEXT_SIZE, entry->address);
            SIPC_TRACE(4, "sua option set: dns cache returned:%s ->%s\n", entry->host,
                       entry->address);
        }
        return 0;
    }
    if (record->address[0] == '\0') {
        char numeric[INET6_ADDRSTRLEN];
        if (!resolveFirst(record->host, numeric, sizeof numeric)) return -2;
        // A host that is an address already needs no entry.
        if (strcasecmp(numeric, record->host) == 0) return 0;
        sua_copy_text(record->address, SUA_OPTION_TEXT_SIZE, numeric);
    }
    for (sua_dns_cache_entry& entry : sua.dns_cache) {
        if (entry.host[0] != '\0') continue;
        sua_copy_text(entry.host, SUA_HOST_SIZE, record->host);
        sua_copy_text(entry.address, SUA_OPTION_TEXT_SIZE, record->address);
        SIPC_TRACE(4, "sua option set: dns cache added:%s -> %s\n", entry.host, entry.address);
        return 0;
    }
    return -1;
}

int sua_dns_cache_delete(const char* host) {
    if (host == nullptr || host[0] == '\0') return -2;
    sua_dns_cache_entry* entry = cachedHost(host);
    if (entry == nullptr) return -1;
    SIPC_TRACE(4, "sua option set: dns cache deleted :%s\n", entry->host);
    // Clearing the host is what frees the slot, so the trace that prints it has to come first.
    std::memset(entry, 0, sizeof *entry);
    return 0;
}

// A known proxy is updated when a NAT address is given and deleted when it is empty.
int sua_account_set(const sua_account_entry* record) {
    if (record == nullptr || record->proxy[0] == '\0') return -2;
    for (sua_account_entry& entry : sua.account_info) {
        if (entry.proxy[0] == '\0' || strcasecmp(entry.proxy, record->proxy) != 0) continue;
        if (record->nat_address[0] != '\0') {
            sua_copy_text(entry.nat_address, SUA_OPTION_TEXT_SIZE, record->nat_address);
            entry.nat_port = record->nat_port;
            SIPC_TRACE(4, "sua option set: account info updated:%s -> %s:%i\n", entry.proxy,
                       entry.nat_address, entry.nat_port);
        } else {
            SIPC_TRACE(4, "sua option set: account info deleted :%s\n", entry.proxy);
            std::memset(&entry, 0, sizeof entry);
        }
        return 0;
    }
    // No entry matched, so an empty NAT address has nothing to delete and cannot make a new entry.
    if (record->nat_address[0] == '\0') return -2;
    for (sua_account_entry& entry : sua.account_info) {
        if (entry.proxy[0] != '\0') continue;
        sua_copy_text(entry.proxy, SUA_HOST_SIZE, record->proxy);
        sua_copy_text(entry.nat_address, SUA_OPTION_TEXT_SIZE, record->nat_address);
        entry.nat_port = record->nat_port;
        SIPC_TRACE(4, "sua option set: account info added:%s -> %s:%i\n", entry.proxy,
                   entry.nat_address, entry.nat_port);
        return 0;
    }
    return -1;
}

// Returns a pointer into the table itself, so a later set or delete changes what the caller sees.
// The first matching slot wins.
const sua_account_entry* sua_account_match(const char* host) {
    if (host == nullptr || host[0] == '\0') return nullptr;
    for (const sua_account_entry& entry : sua.account_info) {
        if (entry.proxy[0] == '\0' || entry.nat_address[0] == '\0') continue;
        if (std::strstr(entry.proxy, host) != nullptr || std::strstr(host, entry.proxy) != nullptr)
            return &entry;
    }
    return nullptr;
}
