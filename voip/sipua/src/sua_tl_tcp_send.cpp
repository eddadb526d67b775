// The TCP transport's send path: the connection a message goes out on (the one its
// request came in on, one already open to the destination, or a new non-blocking one),
// outgoing connects that complete later, and bounded writes.
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/default_port.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_resolver.h"
#include "sipua/sua_tl_tcp.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"
#include "sua_tl_shared.h"
#include "sua_tl_tcp_detail.h"

namespace {

constexpr const char* kTraceSource = "tcp";
// A request whose connection is still not up this many seconds after its transaction
// started fails (the window in which a lookup record would fail over).
constexpr int kConnectGiveUpFirst = 11;
constexpr int kConnectGiveUpLast = 12;

// Checks every outgoing connect still pending: done ones lose the mark, failed ones are
// closed.
void completePendingConnects() {
    for (int i = 0; i < SUA_TCP_SLOTS; ++i) {
        sua_tcp_slot& slot = tcp_socket_tab[i];
        if (slot.socket < 0 || slot.pending_length == 0) continue;
        const int family = slot.pending_address.ss_family;
        if (connect(slot.socket, reinterpret_cast<const sockaddr*>(&slot.pending_address),
                    slot.pending_length) == 0) {
            SIPC_TRACE(4,
                       "_tcp_tl_check_connected: socket node:%s:%i , socket %d [pos=%d], "
                       "family:%d, connected (with connect)\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i, family);
            slot.pending_length = 0;
            continue;
        }
        if (errno == EISCONN) {
            slot.pending_length = 0;
            continue;
        }
        if (errno != EINPROGRESS && errno != EALREADY) {
            SIPC_TRACE(2,
                       "_tcp_tl_check_connected: Cannot connect socket node:%s:%i, socket %d "
                       "[pos=%d], family:%d, %s[%d]\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i, family, strerror(errno),
                       errno);
            _tcp_tl_close_slot(i);
            continue;
        }
        const int state = _tcp_tl_connect_state(slot.socket);
        if (state == 1) {
            SIPC_TRACE(4,
                       "_tcp_tl_check_connected: socket node:%s:%i, socket %d [pos=%d], "
                       "family:%d, in progress\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i, family);
        } else if (state < 0) {
            SIPC_TRACE(2,
                       "_tcp_tl_check_connected: socket node:%s:%i, socket %d [pos=%d], "
                       "family:%d, error\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i, family);
            _tcp_tl_close_slot(i);
        } else {
            SIPC_TRACE(4,
                       "_tcp_tl_check_connected: socket node:%s:%i , socket %d [pos=%d], "
                       "family:%d, connected\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i, family);
            slot.pending_length = 0;
        }
    }
}

// A non-blocking stream socket connecting (or connected) to one address; -1 when it
// failed. *pending tells whether the connect is still in progress.
int connectTo(const addrinfo* address, const char* name, int index, bool* pending) {
    const int sock = sua_tcp_socket(address);
    if (sock < 0) return -1;
    if (sock >= FD_SETSIZE) {
        SIPC_TRACE(1, "Cannot connect socket node:%s: socket %d beyond what select serves\n", name,
                   sock);
        close(sock);
        return -1;
    }
    SIPC_TRACE(4, "socket node:%s , socket %d, family:%d set to non blocking mode\n", name, sock,
               address->ai_family);
    *pending = false;
    if (connect(sock, address->ai_addr, address->ai_addrlen) == 0) return sock;
    if (errno != EINPROGRESS) {
        SIPC_TRACE(2, "Cannot connect socket node:%s family:%d %s[%d]\n", name, address->ai_family,
                   strerror(errno), errno);
        close(sock);
        return -1;
    }
    const int state = _tcp_tl_connect_state(sock);
    if (state < 0) {
        close(sock);
        return -1;
    }
    *pending = state == 1;
    if (*pending)
        SIPC_TRACE(4, "socket node:%s, socket %d [pos=%d], family:%d, in progress\n", name, sock,
                   index, address->ai_family);
    else
        SIPC_TRACE(4, "socket node:%s , socket %d [pos=%d], family:%d, connected\n", name, sock,
                   index, address->ai_family);
    return sock;
}

}  // namespace

// A slot connected (or connecting) to host and port: an open one to the same address,
// or a new one; -1, or kConnectNamePending.
int _tcp_tl_connect(const char* host, int port) {
    const int index = sua_tcp_free_slot();
    if (index < 0) {
        SIPC_TRACE(1, "tcp_socket_tab is full - cannot create new socket!\n");
        return -1;
    }
    addrinfo* addresses = nullptr;
    const int resolved = sua_get_addrinfo(&addresses, host, port, IPPROTO_TCP);
    if (resolved == SUA_NAME_PENDING) return kConnectNamePending;
    if (resolved != 0) return -1;
    int result = -1;
    for (addrinfo* address = addresses; address != nullptr && result < 0;
         address = address->ai_next) {
        if (address->ai_protocol != IPPROTO_TCP) {
            SIPC_TRACE(2, "Skipping protocol %d\n", address->ai_protocol);
            continue;
        }
        char name[NI_MAXHOST];
        const bool numeric = getnameinfo(address->ai_addr, address->ai_addrlen, name, sizeof name,
                                         nullptr, 0, NI_NUMERICHOST) == 0;
        if (numeric) {
            const int open = _tcp_tl_find_slot(name, port);
            if (open >= 0) {
                result = open;
                break;
            }
            SIPC_TRACE(4, "New binding with %s:%i\n", name, port);
        }
        bool pending = false;
        const int sock = connectTo(address, numeric ? name : host, index, &pending);
        if (sock < 0) continue;
        result = sua_tcp_take_slot(index, sock, numeric ? name : host, port, 0);
        if (pending) {
            std::memcpy(&tcp_socket_tab[index].pending_address, address->ai_addr,
                        address->ai_addrlen);
            tcp_socket_tab[index].pending_length = address->ai_addrlen;
        }
    }
    freeaddrinfo(addresses);
    return result;
}

// Writes all bytes on the slot's connection, waiting in steps for a connection that takes
// no more, but not longer than SUA_TCP_WRITE_BOUND_MS in all: a peer that stops reading
// must not hold the sender (and the layer lock it holds). 0, or -1.
int _tcp_tl_write_all(int index, const char* data, std::size_t length) {
    using Clock = std::chrono::steady_clock;
    const int sock = tcp_socket_tab[index].socket;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(SUA_TCP_WRITE_BOUND_MS);
    std::size_t written = 0;
    while (written < length) {
        const ssize_t sent = send(sock, data + written, length - written, MSG_NOSIGNAL);
        if (sent > 0) {
            if (static_cast<std::size_t>(sent) < length - written)
                SIPC_TRACE(4, "TCP partial write: wrote %i instead of %i\n", static_cast<int>(sent),
                           static_cast<int>(length - written));
            written += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent == 0) return 0;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            SIPC_TRACE(2, "TCP error: %s\n", strerror(errno));
            return -1;
        }
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) {
            SIPC_TRACE(2, "TCP write to %s:%i given up after %d ms: %i of %i bytes written\n",
                       tcp_socket_tab[index].remote_ip, tcp_socket_tab[index].remote_port,
                       SUA_TCP_WRITE_BOUND_MS, static_cast<int>(written), static_cast<int>(length));
            return -1;
        }
        pollfd ready{sock, POLLOUT, 0};
        // Rounded up: a wait of 0 ms would spin until the bound.
        const long long left = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        const int wait = static_cast<int>(std::min<long long>(left, SUA_TCP_WRITE_STEP_MS));
        const int found = poll(&ready, 1, wait);
        if (found < 0 && errno != EINTR) {
            SIPC_TRACE(2, "TCP select error: %s:%i\n", strerror(errno), errno);
            return -1;
        }
        if (found == 0) SIPC_TRACE(4, "TCP timeout: %d ms\n", wait);
    }
    return 0;
}

int tcp_tl_send_message(sipc_transaction_record* transaction, sipc_message_record* message,
                        const char* host, int port, int socket) {
    if (message == nullptr) return -1;
    if (host == nullptr || host[0] == '\0') {
        host = message->req_uri.host;
        port = message->req_uri.port != 0 ? message->req_uri.port : SIPC_DEFAULT_PORT;
    }
    char* text = nullptr;
    std::size_t length = 0;
    if (sua_tl_serialise(message, &text, &length) != 0 || text == nullptr || length == 0) {
        sipc_mem_release(text);
        return -1;
    }
    SuaTcpTableLock lock;
    completePendingConnects();
    int index = -1;
    if (socket >= 0) {
        for (int i = 0; i < SUA_TCP_SLOTS && index < 0; ++i)
            if (tcp_socket_tab[i].socket == socket) index = i;
        if (index >= 0) SIPC_TRACE(4, "reusing REQUEST connection (to dest=%s:%i)\n", host, port);
    }
    if (index < 0) {
        index = _tcp_tl_find_slot(host, port);
        if (index >= 0) SIPC_TRACE(4, "reusing connection (to dest=%s:%i)\n", host, port);
    }
    if (index < 0) index = _tcp_tl_connect(host, port);
    if (index == kConnectNamePending) {
        // Not sent now: the transaction's retransmission sends it once the name resolves.
        sipc_mem_release(text);
        return 1;
    }
    if (index < 0 || tcp_socket_tab[index].socket < 0) {
        sipc_mem_release(text);
        return -1;
    }
    sua_tcp_slot& slot = tcp_socket_tab[index];
    const int state = _tcp_tl_connect_state(slot.socket);
    if (state == 1) {
        SIPC_TRACE(4, "socket node:%s, socket %d [pos=%d], in progress\n", slot.remote_ip,
                   slot.socket, index);
        sipc_mem_release(text);
        if (transaction != nullptr) {
            const int elapsed = sua_now_seconds() - transaction->created_at;
            if (elapsed >= kConnectGiveUpFirst && elapsed <= kConnectGiveUpLast) return -1;
        }
        // Not sent now: the transaction's retransmission sends it once connected.
        return 1;
    }
    if (state < 0) {
        SIPC_TRACE(2, "socket node:%s, socket %d [pos=%d], socket error\n", slot.remote_ip,
                   slot.socket, index);
        sipc_mem_release(text);
        _tcp_tl_close_slot(index);
        return -1;
    }
    SIPC_TRACE(4, "socket node:%s , socket %d [pos=%d], connected\n", slot.remote_ip, slot.socket,
               index);
    if (char* shown = sua_trace_text(text, length)) {
        SIPC_TRACE(4, "Message sent: (to dest=%s:%i) \n%s\n", host, port, shown);
        sipc_mem_release(shown);
    }
    const int written = _tcp_tl_write_all(index, text, length);
    sipc_mem_release(text);
    // A connection that failed or took only part of a message carries no further one.
    if (written != 0) _tcp_tl_close_slot(index);
    return written;
}
