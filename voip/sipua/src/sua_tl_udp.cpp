// The UDP transport: one listening socket per VoIP interface for reception and sending,
// whole datagrams of up to 65535 bytes, the send path with its outbound override, NAT rewriting
// of Contacts, the registrar address memory and "jaK" keep-alive, and the public port
// learnt from "rport".
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "callmgr/line_state_share.h"
#include "callmgr/voip_ports.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/default_port.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/serializer.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipcore/transaction_timers.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "sipua/sua.h"
#include "sipua/sua_dispatch.h"
#include "sipua/sua_records.h"
#include "sipua/sua_resolver.h"
#include "sipua/sua_stateless.h"
#include "sipua/sua_tl.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"
#include "sua_tl_shared.h"

namespace {

// Carries SIP messages over datagram sockets, one listener per interface, and is reached through
// the function table sua_tl_udp near the end. The fill function puts the listeners into the read
// set, and the read function drains the ready ones in batches and passes complete messages to
// sua_dispatch_incoming. Sending runs in a fixed order: choose the destination, resolve it,
// rewrite Contacts, serialise, record the address, then sendto. The public address and port in
// g_contact link the two directions, since a port learnt from an answer's Via goes into later
// Contacts. Init has to run before the first open, because it marks listeners as absent without
// closing them.
constexpr const char* kTraceSource = "udp";
constexpr int kShortestMessage = 6;
constexpr int kReceiveBatch = 32;
// Compared with <= against a counter that starts at 0, so an open makes up to five further bind
// attempts.
constexpr int kBindRetries = 4;
// The closing zero byte is part of the datagram: sizeof gives 4, and all four bytes are sent.
constexpr char kKeepAlive[4] = {'j', 'a', 'K', 0};

// Module state: written at start-up and under the layer lock.
sua_public_contact g_contact;
// One slot shared by the interfaces: each successful open overwrites it. It is read back straight
// after the bind, to learn the port when port 0 was asked for.
sockaddr_storage g_bound_address;

int udp_tl_init();
int udp_tl_release();
int udp_tl_open(int itf_num);
int udp_tl_fill_fdset(fd_set* read_set, fd_set* write_set, int* max);
int udp_tl_read_message(fd_set* read_set, fd_set* write_set);
int udp_tl_send_message(sipc_transaction_record* transaction, sipc_message_record* message,
                        const char* host, int port, int socket);
int udp_tl_keepalive();
int udp_tl_set_socket(int socket, int itf_num);
int udp_tl_set_public_contact(const char* address, int port, int itf_num);
int udp_tl_get_public_contact(char* address, int address_size, char* port, int port_size,
                              int itf_num);

// Stores -1 whether or not there was a socket to close; the other functions read that as no
// listener. A caller that installs a new socket must store it after this call, or the -1 would
// overwrite it.
void closeListener(int itf_num) {
    const int old = sua_listen_socket(itf_num);
    if (old >= 0) close(old);
    sua_set_listen_socket(itf_num, -1);
}

// The caller owns the retry counter and passes the same one for each address it tries, so the
// waiting is limited per open and not per address. Once the first address has used up the retries,
// a later one gets a single attempt.
bool bindWithRetries(int sock, const addrinfo* address, int* retries) {
    if (bind(sock, address->ai_addr, address->ai_addrlen) == 0) return true;
    SIPC_TRACE(1, "sua: Cannot bind socket node:%s family:%d %s\n", sua_tl_udp.itf_address[0],
               address->ai_family, strerror(errno));
    while (*retries <= kBindRetries) {
        // Blocks the calling thread for one second before each new attempt, about five seconds in
        // all for one open.
        sipc_sleep_us(1000000);
        std::printf("bind_retry, retry: %d\n", ++*retries);
        if (bind(sock, address->ai_addr, address->ai_addrlen) == 0) return true;
    }
    return false;
}

void applySocketPriority(int sock) {
    // The DSCP takes the upper six bits of the traffic class byte, hence the multiplication by 4:
    // a DSCP of 46 becomes 184 (0xB8). The mask keeps the result within one byte.
    const int tos = (sua.dscp * 4) & 0xFF;
    // The option level must match the socket's family. The results are not checked, so a refused
    // priority does not stop the transport from opening.
    if (sua_tl_udp.proto_family == AF_INET) {
        setsockopt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        setsockopt(sock, SOL_SOCKET, SO_PRIORITY, &sua.socket_priority, sizeof sua.socket_priority);
    } else {
        setsockopt(sock, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
    }
}

int udp_tl_init() {
    for (int i = 0; i < SUA_MAX_ITF; ++i) {
        sua_set_listen_socket(i, -1);
        g_contact.address[i][0] = '\0';
    }
    std::memset(&g_bound_address, 0, sizeof g_bound_address);
    g_contact.port[0] = '\0';
    return 0;
}

int udp_tl_release() {
    g_contact.port[0] = '\0';
    std::memset(&g_bound_address, 0, sizeof g_bound_address);
    // Every interface's socket is closed, whatever the line count says.
    for (int i = 0; i < SUA_MAX_ITF; ++i) {
        closeListener(i);
        g_contact.address[i][0] = '\0';
        // The layer may have no transport selected at this point, so the pointer is tested before
        // its addresses go back to the wildcard.
        if (sua.sua_tl != nullptr)
            sua_copy_text(sua.sua_tl->itf_address[i], SUA_ITF_ADDRESS_SIZE, "0.0.0.0");
    }
    return 0;
}

// Returns the new listening socket, or -1 when the address does not resolve or no candidate could
// be bound. The first address that binds ends the search.
int udp_tl_open(int itf_num) {
    if (sua_tl_udp.port < 0) sua_tl_udp.port = SIPC_DEFAULT_PORT;
    addrinfo* addresses = nullptr;
    if (sua_get_addrinfo(&addresses, sua_tl_udp.itf_address[itf_num], sua_tl_udp.port,
                         IPPROTO_UDP) != 0)
        return -1;
    int retries = 0;
    int sock = -1;
    for (addrinfo* address = addresses; address != nullptr && sock < 0;
         address = address->ai_next) {
        if (address->ai_protocol != IPPROTO_UDP) {
            SIPC_TRACE(2, "sua: Skipping protocol %d\n", address->ai_protocol);
            continue;
        }
        // In IPv6 mode the socket is always AF_INET6, whatever family the resolved address has, to
        // match the sockaddr_in6 bound below.
        const int family = sua_ipv6_use() == 1 ? AF_INET6 : address->ai_family;
        const int candidate = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        std::printf("%s >>>>> sock[%d]=%d\n", "udp_tl_open", itf_num, candidate);
        if (candidate < 0) {
            SIPC_TRACE(1, "sua: Cannot create socket %s!\n", strerror(errno));
            continue;
        }
        const int on = 1;
        // Has to be set before bind to have an effect on it.
        setsockopt(candidate, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        bool bound = false;
        // The IPv6 listener binds to the wildcard with the configured port, so the interface's own
        // address is not used here. It gets one attempt, without the waiting retries of the other
        // branch.
        if (sua_ipv6_use() == 1) {
            sockaddr_in6 any{};
            any.sin6_family = AF_INET6;
            any.sin6_addr = in6addr_any;
            any.sin6_port = htons(static_cast<uint16_t>(sua_tl_udp.port));
            bound = bind(candidate, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
            if (!bound)
                SIPC_TRACE(1, "sua: Cannot bind ipv6 socket node:%s family:%d %s\n",
                           sua_tl_udp.itf_address[itf_num], family, strerror(errno));
        } else {
            bound = bindWithRetries(candidate, address, &retries);
        }
        if (!bound) {
            // The candidate is not stored anywhere yet, so it must be closed here before the next
            // address is tried.
            close(candidate);
            continue;
        }
        socklen_t length = sizeof g_bound_address;
        if (getsockname(candidate, reinterpret_cast<sockaddr*>(&g_bound_address), &length) != 0) {
            SIPC_TRACE(2, "sua: Cannot get socket name (%s)\n", strerror(errno));
            // Falls back to the address that was asked for, so that the slot still describes this
            // socket.
            std::memcpy(&g_bound_address, address->ai_addr, address->ai_addrlen);
        }
        sock = candidate;
    }
    freeaddrinfo(addresses);
    if (sock < 0) {
        SIPC_TRACE(1, "sua: Cannot bind on port: %i\n", sua_tl_udp.port);
        return -1;
    }
    // A socket this interface listened on before is not left open behind the new one.
    if (sua_listen_socket(itf_num) != sock) closeListener(itf_num);
    sua_set_listen_socket(itf_num, sock);
    applySocketPriority(sock);
    // Port 0 lets the kernel choose. The chosen port is written back to the descriptor, so
    // interfaces opened later ask for that same port, and the public port text below shows the
    // real number instead of 0.
    if (sua_tl_udp.port == 0) {
        char text[INET6_ADDRSTRLEN];
        sua_tl_address_text(g_bound_address, text, sizeof text, &sua_tl_udp.port);
        SIPC_TRACE(4, "sua: Binding on port %i!\n", sua_tl_udp.port);
    }
    sua_public_port_text(g_contact.port, sua_tl_udp.port);
    return sock;
}

// Returns -1 as soon as one counted interface has no listener; sockets added before that stay in
// the set. *max is only ever raised, so the caller can combine several transports.
int udp_tl_fill_fdset(fd_set* read_set, fd_set*, int* max) {
    for (int i = 0; i < sua_itf_count() && i < SUA_MAX_ITF; ++i) {
        const int sock = sua_listen_socket(i);
        if (sock < 0) return -1;
        // FD_SET on a descriptor of FD_SETSIZE or more would write outside the set. Such a socket
        // is left out here, and the read function skips it too.
        if (sock >= FD_SETSIZE) continue;
        FD_SET(sock, read_set);
        if (sock > *max) *max = sock;
    }
    return 0;
}

// The worker's receive buffer: room for the largest message and a terminator. Only the
// worker thread reads datagrams, one at a time, and each is parsed before the next.
char g_datagram[SUA_MESSAGE_MAX + 1];

// Receives one datagram (flags: 0, or MSG_DONTWAIT for the ones after the first) and
// hands it on; false when none was waiting. A datagram is taken whole: one longer than
// the buffer (the receive reports its full length) would be a cut message, and is
// refused with 513 instead of being read as if it ended there.
bool receiveOne(int sock, int flags) {
    char* const buffer = g_datagram;
    sockaddr_storage source{};
    socklen_t length = sizeof source;
    // MSG_TRUNC makes the call return the datagram's real length even when only SUA_MESSAGE_MAX
    // bytes were stored. One byte over the limit therefore gives got = SUA_MESSAGE_MAX + 1, which
    // is how the cut is noticed.
    const ssize_t got = recvfrom(sock, buffer, SUA_MESSAGE_MAX, flags | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&source), &length);
    if (got < 0) {
        // With MSG_DONTWAIT an empty queue is the normal end of a batch and is not traced. After a
        // plain receive any error is.
        if (flags == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            SIPC_TRACE(2, "Could not read socket\n");
        return false;
    }
    // Datagrams under six bytes, empty ones included, are dropped without an answer. The result is
    // still true, because one was taken off the queue and the batch should go on.
    if (got < kShortestMessage) {
        SIPC_TRACE(4, "Dummy SIP message received\n");
        return true;
    }
    const bool cut = got > SUA_MESSAGE_MAX;
    const auto kept = static_cast<std::size_t>(cut ? SUA_MESSAGE_MAX : got);
    // got may exceed the buffer, so the terminator goes at the kept length. At the maximum that is
    // index SUA_MESSAGE_MAX, the extra byte of g_datagram.
    buffer[kept] = '\0';
    char text[INET6_ADDRSTRLEN];
    int port = 0;
    sua_tl_address_text(source, text, sizeof text, &port);
    // A null text only costs the log entry; the message itself is still handled.
    if (char* shown = sua_trace_text(buffer, kept)) {
        SIPC_TRACE(4, "Received message:(from src=%s:%i) \n%s\n", text, port, shown);
        sipc_mem_release(shown);
    }
    char host[NI_MAXHOST];
    // NI_NUMERICHOST gives the address as text without a name service query, which would stall the
    // worker.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&source), length, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        SIPC_TRACE(2, "Message received from: NULL:%i getnameinfo failure\n", port);
        sua_copy_text(host, sizeof host, "127.0.0.1");
    }
    if (cut) {
        SIPC_TRACE(2, "datagram of %ld bytes from %s:%i is larger than a message may be\n",
                   static_cast<long>(got), host, port);
        sua_stateless_answer(std::string_view(buffer, kept), SUA_TOO_LARGE_STATUS,
                             SUA_TOO_LARGE_REASON, sock, host, port);
        return true;
    }
    sua_dispatch_incoming(buffer, kept, sock, host, port);
    return true;
}

// Returns -1 at the first interface without a listener, leaving the later ones unread in this
// pass.
int udp_tl_read_message(fd_set* read_set, fd_set*) {
    for (int i = 0; i < sua_itf_count() && i < SUA_MAX_ITF; ++i) {
        const int sock = sua_listen_socket(i);
        if (sock < 0) return -1;
        if (sock >= FD_SETSIZE || !FD_ISSET(sock, read_set)) continue;
        // The datagrams already waiting are served in one go (a bounded batch), so that
        // under load the worker's pass over every transaction runs once per batch, not
        // once per datagram.
        if (!receiveOne(sock, 0)) continue;
        // Counting starts at 1 because the blocking receive above took the first datagram, so a
        // socket gives at most 32 per pass. The stop state is checked before each further one, so
        // a shutdown does not wait for the whole batch.
        for (int more = 1; more < kReceiveBatch && sua_stop_state() == SUA_RUNNING; ++more)
            if (!receiveOne(sock, MSG_DONTWAIT)) break;
    }
    return 0;
}

// A status of 0 marks a request. Requests are counted as INVITE or other, and one without a method
// counts as other; everything with a status counts as a response.
void countSent(const sipc_message_record* message) {
    unsigned code = VOIP_LS_RESPONSE_SENT;
    if (message->status == 0)
        code = message->method != nullptr && std::strcmp(message->method, "INVITE") == 0
                   ? VOIP_LS_INVITE_SENT
                   : VOIP_LS_OTHER_REQUEST_SENT;
    voip_line_state_share_id_set(message->line, code, nullptr);
}

void rewriteContacts(sipc_message_record* message, int socket) {
    // The Contacts of a redirection name where the caller is sent, not this unit; a
    // message without Contacts keeps the text it has.
    if ((message->status >= 300 && message->status < 400) || message->contact_list.count == 0)
        return;
    const int itf = sua_itf_of_socket(socket);
    // Without a public address for the interface there is nothing to translate, so the Contacts
    // stay as built.
    if (itf < 0 || g_contact.address[itf][0] == '\0') return;
    // The local party is in To for a response and in From for a request; its host selects the
    // account whose NAT data applies.
    const sipc_name_addr* party = message->status != 0 ? message->to : message->from;
    char host[128] = "";
    if (party != nullptr) sua_copy_text(host, sizeof host, party->url.host);
    const sua_account_entry* account = sua_account_match(host);
    for (int pos = 0; sipc_list_past_end(&message->contact_list, pos) == 0; ++pos) {
        auto* contact =
            static_cast<sipc_name_addr*>(sipc_list_element_at(&message->contact_list, pos));
        if (contact == nullptr) continue;
        if (account != nullptr) {
            // A port of 0 means the Contact names none, and it stays that way. For example, with
            // nat_port 40012 a Contact port of 5062 becomes 40012, while 0 remains 0.
            if (contact->url.port != 0) contact->url.port = account->nat_port;
            sua_copy_text(contact->url.host, SIPC_URL_HOST_SIZE, account->nat_address);
        } else if (contact->url.port != 0) {
            // Without a matching account only an explicit port is replaced, by the public port;
            // the host is kept.
            contact->url.port = sipc_str_to_int(g_contact.port);
        }
    }
    sipc_message_mark_dirty(message);
}

bool isRegister(const sipc_message_record* message) {
    return message->status == 0 && message->method != nullptr &&
           std::strcmp(message->method, "REGISTER") == 0;
}

// Returns 0 when the datagram was handed to the kernel, 1 when the name look-up is still pending,
// and -1 on failure. The destination is the message's outbound override if its port is set, else
// the given host and port, else the request URI.
int udp_tl_send_message(sipc_transaction_record* transaction, sipc_message_record* message,
                        const char* host, int port, int socket) {
    if (socket < 0 || message == nullptr) return -1;
    if (message->outbound_port != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "sip->outbound_port is %d\n", message->outbound_port);
        QLX_SIP_LOG(QLX_LOG_INFO, "sip->outbound addr is %s\n", message->outbound_address);
        // host now points into the message, as it does in the request URI case below, so it is
        // valid only while the message keeps those texts.
        host = message->outbound_address;
        port = message->outbound_port;
    }
    if (host == nullptr || host[0] == '\0') {
        host = message->req_uri.host;
        port = message->req_uri.port != 0 ? message->req_uri.port : SIPC_DEFAULT_PORT;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "01 sip->outbound_port is %d\n", message->outbound_port);
    QLX_SIP_LOG(QLX_LOG_INFO, "01 sip->outbound addr is %s\n", message->outbound_address);
    QLX_SIP_LOG(QLX_LOG_INFO, "01 sip->req_uri.proxy is %s\n", message->req_uri.proxy);
    QLX_SIP_LOG(QLX_LOG_INFO, "01 sip->req_uri.host is %s\n", message->req_uri.host);
    QLX_SIP_LOG(QLX_LOG_INFO, "udp_tl_send_message host is %s\n", host);
    addrinfo* addresses = nullptr;
    const int resolved = sua_get_addrinfo(&addresses, host, port, IPPROTO_UDP);
    // A name whose look-up has no answer yet: nothing goes out or is counted now; the
    // transaction's retransmission sends the message once the answer is in.
    if (resolved == SUA_NAME_PENDING) return 1;
    // Counted before the failure check, so a message whose name does not resolve is included,
    // while a pending one is not.
    countSent(message);
    if (resolved != 0) return -1;
    // Must come before serialising, since the Contacts go out in the text made there.
    rewriteContacts(message, socket);
    sockaddr_storage destination{};
    // The address is copied out because the list is freed next, while the destination is needed
    // down to the end of the function.
    std::memcpy(&destination, addresses->ai_addr, addresses->ai_addrlen);
    const socklen_t destination_length = addresses->ai_addrlen;
    freeaddrinfo(addresses);
    char* text = nullptr;
    std::size_t length = 0;
    if (sua_tl_serialise(message, &text, &length) != 0 || text == nullptr || length == 0) {
        sipc_mem_release(text);
        return -1;
    }
    char destination_text[INET6_ADDRSTRLEN];
    int destination_port = 0;
    sua_tl_address_text(destination, destination_text, sizeof destination_text, &destination_port);
    if (char* shown = sua_trace_text(text, length)) {
        SIPC_TRACE(4, "Message sent: (to dest=%s:%i)\n%s\n", destination_text, destination_port,
                   shown);
        sipc_mem_release(shown);
    }
    // Equal texts mean the host already was this address, and then there is nothing to remember.
    // For a REGISTER sent to a name, the pair goes into the cache that sua_get_addrinfo consults
    // before it resolves.
    if (strcasecmp(host, destination_text) != 0 && isRegister(message)) {
        // The registrar's name keeps resolving to the address used now.
        sua_dns_cache_entry entry{};
        sua_copy_text(entry.host, SUA_HOST_SIZE, host);
        sua_copy_text(entry.address, SUA_OPTION_TEXT_SIZE, destination_text);
        sua_dns_cache_set(&entry);
    }
    // The client transaction contexts receive the numeric address and port actually chosen, not
    // the host name passed in. This happens before sendto, so they are set even if the send then
    // fails.
    if (transaction != nullptr) {
        if (transaction->ict_context != nullptr)
            sipc_ict_destination_set(transaction->ict_context, destination_text, destination_port);
        if (transaction->nict_context != nullptr)
            sipc_nict_destination_set(transaction->nict_context, destination_text,
                                      destination_port);
    }
    const ssize_t sent = sendto(socket, text, length, 0, reinterpret_cast<sockaddr*>(&destination),
                                destination_length);
    sipc_mem_release(text);
    if (sent < 0) {
        SIPC_TRACE(2, "sua: cannot send to %s:%i (%s)\n", destination_text, destination_port,
                   strerror(errno));
        return -1;
    }
    sua_reg_rec* registration = nullptr;
    // The address is kept only after a successful send of a REGISTER with keep-alive on.
    // udp_tl_keepalive skips registrations whose stored length is still 0.
    if (sua.keep_alive > 0 && isRegister(message) &&
        sua_reg_find_by_transaction(&registration, transaction) == 0) {
        registration->registrar_address = destination;
        registration->registrar_address_length = destination_length;
    }
    return 0;
}

// Sends from the socket that the registration's last transaction used, so that the packet
// refreshes the same NAT mapping. Registrations without a transaction are passed over, but a
// negative send socket ends the whole pass with -1.
int udp_tl_keepalive() {
    if (sua_atomic_load(&sua.keep_alive) <= 0) return 0;
    for (sua_reg_rec* registration = sua.registrations; registration != nullptr;
         registration = registration->next) {
        const sipc_transaction_record* last = registration->last_transaction;
        if (last == nullptr) continue;
        if (last->send_socket < 0) return -1;
        if (registration->registrar_address_length == 0) continue;
        // A failed send is not reported and does not stop the loop; the other registrations still
        // get theirs.
        if (sendto(last->send_socket, kKeepAlive, sizeof kKeepAlive, 0,
                   reinterpret_cast<const sockaddr*>(&registration->registrar_address),
                   registration->registrar_address_length) >= 0)
            SIPC_TRACE(4, "sua: Keep Alive sent on UDP!\n");
    }
    return 0;
}

// The given socket becomes the interface's listener, and a later closeListener will close it.
// Handing in the current socket again leaves it open; an interface number out of range gives -2
// and changes nothing.
int udp_tl_set_socket(int socket, int itf_num) {
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -2;
    if (sua_listen_socket(itf_num) != socket) closeListener(itf_num);
    sua_set_listen_socket(itf_num, socket);
    return 0;
}

int udp_tl_set_public_contact(const char* address, int port, int itf_num) {
    return sua_public_contact_set(&g_contact, sua_tl_udp, address, port, itf_num);
}

int udp_tl_get_public_contact(char* address, int address_size, char* port, int port_size,
                              int itf_num) {
    return sua_public_contact_get(g_contact, address, address_size, port, port_size, itf_num);
}

}  // namespace

// The initialiser is positional, so its entries must keep the order of the fields in sua_tl_desc.
// Open may later change the port held here.
sua_tl_desc sua_tl_udp = {
    1,
    SIPC_DEFAULT_PORT,
    "UDP",
    {"0.0.0.0", "0.0.0.0"},
    IPPROTO_UDP,
    AF_INET,
    0,
    0,
    udp_tl_init,
    udp_tl_release,
    udp_tl_open,
    udp_tl_fill_fdset,
    udp_tl_read_message,
    udp_tl_send_message,
    udp_tl_keepalive,
    udp_tl_set_socket,
    udp_tl_set_public_contact,
    udp_tl_get_public_contact,
};

// Reads the top Via of an answer, where the server reports the source port (rport) and address
// (received) it saw for the request. An rport of 40012 makes the public port text "40012". Without
// received only that port changes; with it, the account of the From host is updated as well.
void udp_tl_learn_rport(const sipc_message_record* response) {
    if (sua.learn_port <= 0 || response == nullptr) return;
    sipc_via_record* via = nullptr;
    if (sipc_message_via_at(response, 0, &via) < 0 || via == nullptr || via->protocol == nullptr)
        return;
    // Only datagram transports count, because a port seen on a TCP connection says nothing about
    // the UDP listener.
    if (strcasecmp(via->protocol, "udp") != 0 && strcasecmp(via->protocol, "dtls-udp") != 0) return;
    const char* rport = sua_param_value(&via->params, "rport");
    if (rport == nullptr || rport[0] == '\0') return;
    sua_copy_text(g_contact.port, SUA_PUBLIC_PORT_SIZE, rport);
    SIPC_TRACE(4, "SIP port modified from rport in SIP answer\r\n");
    const char* received = sua_param_value(&via->params, "received");
    if (received == nullptr || received[0] == '\0' || response->from == nullptr) return;
    sua_account_entry account{};
    sua_copy_text(account.proxy, SUA_HOST_SIZE, response->from->url.host);
    sua_copy_text(account.nat_address, SUA_OPTION_TEXT_SIZE, received);
    // Address and port are stored together, and rewriteContacts later puts both into the Contacts
    // of requests and answers that match this account.
    account.nat_port = sipc_str_to_int(g_contact.port);
    sua_account_set(&account);
}
