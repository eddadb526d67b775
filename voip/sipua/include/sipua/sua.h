// The SIP user-agent layer: its one process-wide context `sua`, bringing the layer up
// and down, the listening socket of each VoIP interface (which also starts the worker
// thread), the start-up setters and the option table.
//
// How the call manager starts it:
//   sua_set_ipv6_use(0);
//   if (running) sua_quit();
//   sua_init();
//   sua_option_set(15, &dscp, 0); sua_option_set(16, &priority, 0);
//   for each interface: sock = sua_open_listener(17, address, port, 2, 0, itf);
//                       sua_option_set(8, address, itf);
//                       sua_set_public_contact(address, port, itf);
//   sua_set_itf_count(n);
// Then it waits on sua_event_pipe_fd() and drains events with sua_event_fetch (see
// sipua/sua_events.h), and wraps every call that touches calls, dialogs, transactions,
// registrations or subscriptions in sua_lock_context / sua_unlock_context.
//
// Results are 0 or a negative SIP status code (sipcore/status.h) unless stated.
#pragma once

#include <cstdint>

#include "sipcore/list.h"
#include "sipua/sua_tl.h"

struct port_cond;
struct port_fifo_record;
struct port_thread;
struct sipc_context;
struct sipc_message_record;
struct sipc_www_authenticate_record;
struct sua_auth_info;
struct sua_call_rec;
struct sua_in_subscription;
struct sua_mutex;
struct sua_out_subscription;
struct sua_pipe;
struct sua_pub_rec;
struct sua_reg_rec;

constexpr int SUA_OPTION_TEXT_SIZE = 256;
constexpr int SUA_HOST_SIZE = 1024;
constexpr int SUA_DNS_CACHE_ENTRIES = 10;
constexpr int SUA_ACCOUNT_ENTRIES = 10;
constexpr int MAX_SUA_HTTP_AUTH = 100;
constexpr int SUA_IVR_CODE_SIZE = 20;

// One DNS cache entry; also the record of option 9. Free while host is empty.
struct sua_dns_cache_entry {
    char host[SUA_HOST_SIZE];
    char address[SUA_OPTION_TEXT_SIZE];
};

// One NAT account entry; also the record of option 13. Free while proxy is empty.
struct sua_account_entry {
    char proxy[SUA_HOST_SIZE];
    char nat_address[SUA_OPTION_TEXT_SIZE];
    int nat_port;
};

// One recorded Digest challenge, keyed by Call-ID. Free while call_id is empty.
struct sua_nonce_entry {
    char call_id[64];
    sipc_www_authenticate_record* challenge;  // owned
    char cnonce[64];
    int nc;
    int answer_code;  // 401 or 407
};

// Called with direction 0 for every message handed to a transport, 1 for every one
// received.
using sua_message_hook_fn = void (*)(sipc_message_record* message, int direction);

// Values of sua_context::stop.
constexpr int SUA_RUNNING = 0;
constexpr int SUA_STOPPING = 1;
constexpr int SUA_STOPPED = -1;

struct sua_context {
    sua_tl_desc* sua_tl;  // the transport opened last; null until a listener is open
    char transport[12];   // "UDP" or "TCP", with sua_tl
    char* user_agent;     // the User-Agent text, owned
    sua_call_rec* calls;  // newest first
    sua_out_subscription* out_subscriptions;
    sua_in_subscription* in_subscriptions;
    sipc_list_head transactions;  // transactions no call, registration or subscription owns
    sua_reg_rec* registrations;
    sua_pub_rec* publications;
    port_cond* cond;   // signalled when an event is queued
    sua_mutex* mutex;  // the layer lock (sua_lock_context)
    sipc_context* sipc;
    int stop;  // SUA_RUNNING, SUA_STOPPING, SUA_STOPPED; read by the worker atomically
    port_thread* thread;
    sua_pipe* wakeup_pipe;
    sua_pipe* event_pipe;
    port_fifo_record* event_fifo;  // queued sua_event
    sua_auth_info* credentials;
    int keep_alive;  // ms between keep-alive cycles; 0: none sent (option 1)
    int spare;
    int learn_port;                         // > 0: answers teach the public port (option 2)
    int http_port;                          // option 3, stored only
    char http_proxy[SUA_OPTION_TEXT_SIZE];  // option 4, stored only
    char http_outbound_proxy[SUA_OPTION_TEXT_SIZE];            // option 5, stored only
    int dontsend_101;                                          // option 6
    int use_rport;                                             // option 7
    int dns_capabilities;                                      // option 14, stored only
    int socket_priority;                                       // option 16
    int dscp;                                                  // option 15
    char ipv4_for_gateway[SUA_MAX_ITF][SUA_OPTION_TEXT_SIZE];  // option 8
    char ipv6_for_gateway[SUA_MAX_ITF][SUA_OPTION_TEXT_SIZE];  // option 12
    char event_package[SUA_OPTION_TEXT_SIZE];                  // option 11, stored only
    sua_dns_cache_entry dns_cache[SUA_DNS_CACHE_ENTRIES];
    sua_account_entry account_info[SUA_ACCOUNT_ENTRIES];
    sua_nonce_entry nonce_store[MAX_SUA_HTTP_AUTH];
    sua_message_hook_fn message_hook;
    std::uint8_t ivr_transfer;  // written by the call manager's configuration reader
    char ivr_blind_transfer[SUA_IVR_CODE_SIZE];
    char ivr_attended_transfer[SUA_IVR_CODE_SIZE];
    int listen_socket[SUA_MAX_ITF];  // -1: none; read by the worker atomically
};

extern sua_context sua;

// The global IPv6 address literal the IPv6 gateway texts start from.
constexpr const char* SUA_DEFAULT_IPV6_GATEWAY = "2001:4860:4860:0000:0000:0000:0000:8888";
// The vendor text sua_store_user_agent appends.
constexpr const char* SUA_USER_AGENT_SUFFIX = "DIZ-ere-D11448";

// Builds the context; 0, -4, -1 (pipes) or the transaction layer's error.
int sua_init();
// Stops the worker, frees everything, closes the transports and clears the context.
void sua_quit();

// Opens the listening socket of an interface (transport 17 UDP or 6 TCP, family 2 or
// 10), makes that transport current and starts the worker when none runs: the socket,
// or -3 (already listening on a real address), -2, -1, or the transport's error.
int sua_open_listener(int transport, const char* address, int port, int family, int secure,
                      int itf_num);
// Makes an open socket an interface's listening socket and starts a worker; 0 or -2/-1.
int sua_adopt_socket(int transport, int socket, int port, int itf_num);
// A free even/odd port pair from first_port on, else a system-chosen port; -1 on failure.
int sua_probe_free_port_pair(int first_port, int protocol);

void sua_set_ipv6_use(int on);
int sua_ipv6_use();
void sua_set_itf_count(int count);
int sua_itf_count();
// Address and port written into Via and Contact of an interface, on every transport.
void sua_set_public_contact(const char* address, int port, int itf_num);
// The User-Agent becomes "<text> (DIZ-ere-D11448)".
void sua_store_user_agent(const char* text);
int sua_set_message_hook(sua_message_hook_fn hook);
const char* sua_version_text();

// 0 or 1 for the listening socket of that interface, else -1.
int sua_itf_of_socket(int socket);
int sua_local_address_for_itf(int family, char* buffer, int size, int itf_num);
// 0 for a private IPv4 address text (192.168, 10., 172.16-31., 169.254), else non-zero.
int sua_is_private_address(const char* text);
int sua_set_v6only(int socket);
// Releases every transaction still in one of the transaction layer's lists.
int _sipc_kill_transaction(sipc_list_head* list);

// The options; the value points to an int, a text (copied, at most 255 characters; null
// or empty clears) or a record:
//   1 keep_alive (int ms)     2 learn_port (int)         3 http_port (int)
//   4 http_proxy (text)       5 http_outbound_proxy      6 dontsend_101 (int)
//   7 use_rport (int)         8 ipv4_for_gateway[itf]    9 DNS cache add/update/query
//  10 DNS cache delete (host) 11 event_package (text)   12 ipv6_for_gateway[itf]
//  13 account add/update/delete (sua_account_entry)     14 dns_capabilities (int)
//  15 dscp (int)             16 socket_priority (int)
// 0; -2 for another option, a missing value or an itf_num other than 0 or 1 for 8 and
// 12; or the result of the table operations of 9, 10 and 13 (sipua/sua_utils.h). Takes
// the layer lock; sua_option_apply does the same for a caller that already holds it.
int sua_option_set(int option, void* value, int itf_num);
int sua_option_apply(int option, void* value, int itf_num);
