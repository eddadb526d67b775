// Address and name utilities of the layer: the local address of a VoIP interface found
// by a connected UDP probe, name resolution through the 10-entry DNS cache, the cache
// and NAT account tables of options 9, 10 and 13, the transport of a message's top Via,
// a formatter into new strings, the NAPTR and SRV hooks (which never produce a record
// here) and the redaction of credentials in message traces.
#pragma once

#include <cstddef>

struct addrinfo;
struct sipc_message_record;
struct sua_account_entry;
struct sua_dns_cache_entry;

// The probe's port on the gateway address.
constexpr int SUA_PROBE_PORT = 11111;

// The local address of an interface for the family (2 or 10): 0 with the address in the
// buffer, or -10 with the fallback ("127.0.0.1", or the IPv6 gateway text). When the
// interface's listening socket is bound to one address, that address is the answer.
int sua_guess_ip_for_via(int family, char* buffer, int size, int itf_num);
// Resolves host (through the DNS cache) and port without waiting on the network (names
// through sipua/sua_resolver.h): 0 with a list the caller frees with freeaddrinfo; -2
// without host; -1 for port -1; -12 when resolution fails; SUA_NAME_PENDING (1) while
// the name's look-up has no answer yet (nothing to free; try again later).
int sua_get_addrinfo(addrinfo** result, const char* host, int port, int protocol);
// A new printf-formatted text through the allocation hooks, or null.
char* sua_format_new_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The protocol text of the top Via, or null.
const char* sua_via_transport(const sipc_message_record* message);
// 17 for UDP, 6 for TCP (any case), else -1.
int sua_via_protocol_number(const sipc_message_record* message);
// Sets the top Via's protocol; -1 without top Via or protocol.
int sua_via_set_transport(sipc_message_record* message, const char* protocol);

// Option 9: add, update or query (empty address) a DNS cache entry; 0, -1 full, -2.
int sua_dns_cache_set(sua_dns_cache_entry* record);
// Option 10: frees the entry of a host; 0, -1 none, -2.
int sua_dns_cache_delete(const char* host);
// Option 13: add, update or delete (empty NAT address) an account entry; 0, -1, -2.
int sua_account_set(const sua_account_entry* record);
// The first account entry whose proxy contains host or is contained in it and that has
// a NAT address; null when none.
const sua_account_entry* sua_account_match(const char* host);

// NAPTR and SRV hooks.
struct sua_srv_entry {
    char host[256];
    int port;
};
struct sua_srv_list {
    int index;
    sua_srv_entry entries[10];
};
int sua_naptr_decide(const sipc_message_record* message, void** record);
int sua_srv_rotate(sua_srv_list* list);
int sua_naptr_poll(void* record, int);
void sua_naptr_free(void* record);
int sua_naptr_stub();

// A copy of a message text for the log in which the values of Authorization and
// Proxy-Authorization headers are replaced by "<hidden>"; the caller releases it
// (sipc_mem_release). Null when memory runs out.
char* sua_trace_text(const char* text, std::size_t length);
