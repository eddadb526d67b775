// Address and name utilities: the local address of a VoIP interface, name resolution
// through the DNS cache, the new-string formatter and the transport of a top Via.
#include "sipua/sua_utils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/via.h"
#include "sipua/sua.h"
#include "sipua/sua_resolver.h"
#include "sua_internal.h"

namespace {

// Works out which local address an interface uses, turns host names into socket addresses, formats
// strings of unknown length, and reads or changes the transport of a top Via. The local address
// comes from a probe: a datagram socket is connected towards the configured gateway and then asked
// for its own address. Name resolution goes through the DNS cache, then a purely numeric parse,
// then the resolver's table, so it does not wait for a name server. The layer's settings in sua
// supply the gateways and the cache.
constexpr const char* kTraceSource = "sua_utils";
constexpr int kFirstFormatSize = 100;

// The address the interface's listening socket is bound to, when it is one address of
// the family (not the wildcard): what every message of the interface leaves from.
bool boundAddress(int itf_num, int family, sockaddr_storage* address, socklen_t* length) {
    const int listener = sua_listen_socket(itf_num);
    if (listener < 0) return false;
    *length = sizeof *address;
    if (getsockname(listener, reinterpret_cast<sockaddr*>(address), length) != 0) return false;
    if (family == AF_INET6) {
        if (address->ss_family != AF_INET6) return false;
        auto* in6 = reinterpret_cast<sockaddr_in6*>(address);
        // The wildcard does not say which address packets leave from, so the probe is then left
        // unbound and routing decides.
        if (IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr)) return false;
        // The port is cleared so that the probe binds to the same address with a free port, not to
        // the listener's own.
        in6->sin6_port = 0;
        return true;
    }
    if (address->ss_family != AF_INET) return false;
    auto* in4 = reinterpret_cast<sockaddr_in*>(address);
    if (in4->sin_addr.s_addr == htonl(INADDR_ANY)) return false;
    in4->sin_port = 0;
    return true;
}

// A datagram socket of the family, bound like the interface's listener, with the
// broadcast option on and connected to the gateway; -1 after perror(texts[step]).
int probeSocket(int family, int itf_num, const sockaddr* gateway, socklen_t gateway_length,
                const char* const texts[3]) {
    const int sock = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    const int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        perror(texts[0]);
        close(sock);
        return -1;
    }
    sockaddr_storage local{};
    socklen_t local_length = 0;
    // The result of this bind is not checked: if it fails, connect still selects a source address
    // by the route.
    if (boundAddress(itf_num, family, &local, &local_length))
        bind(sock, reinterpret_cast<sockaddr*>(&local), local_length);
    // Connecting a datagram socket sends nothing. It makes the kernel choose the route and the
    // local address, which getsockname can then read.
    if (connect(sock, gateway, gateway_length) != 0) {
        perror(texts[1]);
        close(sock);
        return -1;
    }
    return sock;
}

int guessIpv6(char* buffer, int size, int itf_num) {
    // The gateway text goes in first and is replaced only on success, so each return of -10 leaves
    // it in the buffer.
    sua_copy_text(buffer, size, sua.ipv6_for_gateway[itf_num]);
    sockaddr_in6 gateway{};
    gateway.sin6_family = AF_INET6;
    gateway.sin6_port = htons(SUA_PROBE_PORT);
    if (inet_pton(AF_INET6, sua.ipv6_for_gateway[itf_num], &gateway.sin6_addr) != 1) {
        perror("DEBUG2: [get_output_if] connect");
        return -10;
    }
    static const char* const texts[3] = {
        "DEBUG1: [get_output_if] setsockopt(SOL_SOCKET, SO_BROADCAST",
        "DEBUG2: [get_output_if] connect", "DEBUG3: [get_output_if] getsockname"};
    const int sock = probeSocket(AF_INET6, itf_num, reinterpret_cast<sockaddr*>(&gateway),
                                 sizeof gateway, texts);
    if (sock < 0) return -10;
    sockaddr_in6 local{};
    socklen_t length = sizeof local;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        perror(texts[2]);
        close(sock);
        return -10;
    }
    close(sock);
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(AF_INET6, &local.sin6_addr, text, sizeof text) == nullptr) return -10;
    sua_copy_text(buffer, size, text);
    return 0;
}

int guessIpv4(char* buffer, int size, int itf_num) {
    static const char* const texts[3] = {
        "DEBUG6: [get_output_if] setsockopt(SOL_SOCKET, SO_BROADCAST",
        "DEBUG7: [get_output_if] connect", "DEBUG8: [get_output_if] getsockname"};
    sockaddr_in gateway{};
    gateway.sin_family = AF_INET;
    gateway.sin_port = htons(SUA_PROBE_PORT);
    // Starts as zero and is filled only by a successful probe. A bad gateway text, a failed socket
    // and a failed getsockname all end at the same zero check below.
    sockaddr_in local{};
    if (inet_pton(AF_INET, sua.ipv4_for_gateway[itf_num], &gateway.sin_addr) == 1) {
        const int sock = probeSocket(AF_INET, itf_num, reinterpret_cast<sockaddr*>(&gateway),
                                     sizeof gateway, texts);
        if (sock >= 0) {
            socklen_t length = sizeof local;
            if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
                perror(texts[2]);
                // Clears whatever the failed call may have left, so that the check below takes the
                // loopback branch.
                local.sin_addr.s_addr = 0;
            }
            close(sock);
        }
    } else {
        perror(texts[1]);
    }
    if (local.sin_addr.s_addr == 0) {
        sua_copy_text(buffer, size, "127.0.0.1");
        return -10;
    }
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    sua_copy_text(buffer, size, text);
    return 0;
}

sipc_via_record* topVia(const sipc_message_record* message) {
    sipc_via_record* via = nullptr;
    if (message == nullptr || sipc_message_via_at(message, 0, &via) < 0) return nullptr;
    return via;
}

}  // namespace

// Returns 0 with the address text in the buffer, -2 when there is no usable buffer, or -10 when
// the address could not be found. An interface out of range still gets the loopback text. Any
// family other than AF_INET6 is handled as IPv4.
int sua_guess_ip_for_via(int family, char* buffer, int size, int itf_num) {
    std::printf("sua_guess_ip_for_via family is %d \n", family);
    std::printf("AF_INET6 is %d\n", AF_INET6);
    if (buffer == nullptr || size <= 0) return -2;
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) {
        sua_copy_text(buffer, size, "127.0.0.1");
        return -10;
    }
    return family == AF_INET6 ? guessIpv6(buffer, size, itf_num) : guessIpv4(buffer, size, itf_num);
}

// On success the caller owns the list and must pass it to freeaddrinfo; otherwise *result is null.
// SUA_NAME_PENDING is no final failure: the look-up is under way and the call should be repeated
// later.
int sua_get_addrinfo(addrinfo** result, const char* host, int port, int protocol) {
    *result = nullptr;
    if (host == nullptr) return -2;
    if (port == -1) {
        SIPC_TRACE(2, "sua_get_addrinfo: obsolete code?\n");
        return -1;
    }
    const char* name = host;
    // The loop does not stop at a match but goes on with the replaced name. If one entry maps A to
    // B and a later one maps B to C, the result is C; in the opposite order it is B.
    for (const sua_dns_cache_entry& entry : sua.dns_cache) {
        if (entry.host[0] != '\0' && strcasecmp(entry.host, name) == 0 &&
            entry.address[0] != '\0') {
            SIPC_TRACE(4, "sua option set: dns cache used:%s -> %s\n", entry.host, entry.address);
            name = entry.address;
        }
    }
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    // Only one family is requested, so a host given as an address of the other family does not
    // resolve.
    hints.ai_family = sua_ipv6_use() == 1 ? AF_INET6 : AF_INET;
    hints.ai_socktype = protocol == IPPROTO_UDP ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_protocol = protocol;
    if (strcasecmp(name, "0.0.0.0") != 0) SIPC_TRACE(4, "DNS resolution with %s:%i\n", name, port);
    // An address text needs no name service: try it as one first. A name is never
    // looked up here, under the layer lock: its address comes from the resolver's table,
    // or the look-up is started there and the caller tries again later.
    hints.ai_flags = AI_NUMERICHOST;
    int error = getaddrinfo(name, service, &hints, result);
    // With AI_NUMERICHOST this error means that the text is not a numeric address, so it must be a
    // name. Other errors skip the resolver.
    if (error == EAI_NONAME) {
        std::string address;
        const int resolved = sua_resolve_name(name, hints.ai_family, &address);
        if (resolved == SUA_NAME_PENDING) {
            SIPC_TRACE(4, "DNS resolution of %s pending\n", name);
            return SUA_NAME_PENDING;
        }
        // The resolver's answer is itself an address text, so the same hints still apply and no
        // query is made here.
        error = resolved == 0 ? getaddrinfo(address.c_str(), service, &hints, result) : EAI_NONAME;
    }
    if (error != 0 || *result == nullptr) {
        SIPC_TRACE(2, "getaddrinfo failure. %s:%s (%d)\n", name, service, error);
        if (*result != nullptr) freeaddrinfo(*result);
        *result = nullptr;
        return -12;
    }
    SIPC_TRACE(4, "getaddrinfo returned the following addresses:\n");
    // This walk only writes the addresses to the log; the list is returned as it is.
    for (addrinfo* address = *result; address != nullptr; address = address->ai_next) {
        char numeric[NI_MAXHOST];
        char numeric_port[NI_MAXSERV];
        if (getnameinfo(address->ai_addr, address->ai_addrlen, numeric, sizeof numeric,
                        numeric_port, sizeof numeric_port, NI_NUMERICHOST | NI_NUMERICSERV) == 0)
            SIPC_TRACE(4, "%s port %s\n", numeric, numeric_port);
    }
    return 0;
}

// Returns a new string that the caller must release with sipc_mem_release, or null when memory
// runs out. The text is formatted again in a larger buffer until it fits with its terminator.
char* sua_format_new_string(const char* format, ...) {
    std::size_t size = kFirstFormatSize;
    char* buffer = static_cast<char*>(sipc_mem_alloc(size));
    for (;;) {
        if (buffer == nullptr) return nullptr;
        va_list args;
        // The argument list is restarted in each round, because vsnprintf uses it up.
        va_start(args, format);
        const int written = std::vsnprintf(buffer, size, format, args);
        va_end(args);
        if (written >= 0 && static_cast<std::size_t>(written) < size) return buffer;
        // vsnprintf reports the length the full text needs. A text of 250 characters does not fit
        // in 100, so the size becomes 251 and the second round succeeds. A negative result gives
        // no length, and the size is doubled instead.
        size = written < 0 ? size * 2 : static_cast<std::size_t>(written) + 1;
        char* grown = static_cast<char*>(sipc_mem_realloc(buffer, size));
        // When realloc fails the old block still exists and has to be released here. The null then
        // stored in buffer ends the loop at its next start.
        if (grown == nullptr) sipc_mem_release(buffer);
        buffer = grown;
    }
}

// The returned text belongs to the message's Via; sua_via_set_transport releases it when the
// transport changes.
const char* sua_via_transport(const sipc_message_record* message) {
    sipc_via_record* via = topVia(message);
    return via != nullptr ? via->protocol : nullptr;
}

// Transports other than UDP and TCP, and messages without a top Via, give -1.
int sua_via_protocol_number(const sipc_message_record* message) {
    const char* protocol = sua_via_transport(message);
    if (protocol == nullptr) return -1;
    if (strcasecmp(protocol, "UDP") == 0) return IPPROTO_UDP;
    if (strcasecmp(protocol, "TCP") == 0) return IPPROTO_TCP;
    return -1;
}

// Returns -1 without a Via, its protocol or a new protocol, and -4 when memory runs out. Asking
// for the transport already there, in any letter case, succeeds without touching the message.
int sua_via_set_transport(sipc_message_record* message, const char* protocol) {
    sipc_via_record* via = topVia(message);
    if (via == nullptr || via->protocol == nullptr || protocol == nullptr) return -1;
    if (strcasecmp(via->protocol, protocol) == 0) return 0;
    // The copy is made before the old text is released, so running out of memory leaves the Via
    // intact.
    char* copy = sipc_str_duplicate(protocol);
    if (copy == nullptr) return -4;
    sipc_mem_release(via->protocol);
    via->protocol = copy;
    sipc_message_mark_dirty(message);
    return 0;
}
