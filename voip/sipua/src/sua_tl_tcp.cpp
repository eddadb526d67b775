// The TCP transport: listening sockets, the connection table, accepting and reading
// connections, and the keep-alive cycle. Sending is in sua_tl_tcp_send.cpp.
#include "sipua/sua_tl_tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/default_port.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_dispatch.h"
#include "sipua/sua_stateless.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"
#include "sua_tl_shared.h"
#include "sua_tl_tcp_detail.h"

// Implements TCP behind a table of function pointers, sua_tl_tcp, through which callers reach the
// internal functions. In each cycle tcp_tl_fill_fdset gathers listeners and connections for
// select, and tcp_tl_read_message then accepts and reads under the table lock, handing messages on
// only after releasing it. A slot is free exactly when its socket is negative, which clearSlot,
// sua_tcp_take_slot and _tcp_tl_close_slot maintain. tcp_tl_init has to run first, because zeroed
// static storage would make every slot look like an open socket 0.
sua_tcp_slot tcp_socket_tab[SUA_TCP_SLOTS];
// Not recursive: a thread that holds it must not call sua_tcp_slot_of_socket,
// sua_tcp_itf_of_connection or sua_tcp_slot_copy, which lock it themselves.
std::mutex tcp_table_mutex;

// Declared outside the unnamed namespace because the sua_tl_tcp table needs its address while its
// definition is in the send source.
int tcp_tl_send_message(sipc_transaction_record* transaction, sipc_message_record* message,
                        const char* host, int port, int socket);

namespace {

constexpr const char* kTraceSource = "tcp";
// An array rather than a pointer, so that sizeof counts its bytes: 5 with the terminator, of which
// 4 are sent.
constexpr char kKeepAlive[] = "\r\n\r\n";

// Module state: written at start-up and under the layer lock.
sua_public_contact g_contact;
// Where the most recently opened listener is really bound, read back from the socket. There is one
// for all interfaces, so each successful open overwrites it.
sockaddr_storage g_bound_address;
// The listening socket this transport opened for each interface (-1: none). The
// interface's slot in the context is shared with UDP; only a socket of ours accepts.
int g_listener[SUA_MAX_ITF] = {-1, -1};

// Wipes the fields without closing the socket or releasing the buffer, so whoever calls it must
// have dealt with both already.
void clearSlot(sua_tcp_slot* slot) {
    std::memset(slot, 0, sizeof *slot);
    slot->socket = -1;
}

// Closes whatever descriptor the context holds for the interface, then marks both records -1, so
// that a second call closes nothing.
void closeListener(int itf_num) {
    const int old = sua_listen_socket(itf_num);
    if (old >= 0) close(old);
    sua_set_listen_socket(itf_num, -1);
    g_listener[itf_num] = -1;
}

// Forgets sockets without closing them, so it belongs before the first open or after
// tcp_tl_release; otherwise open descriptors would be lost.
int tcp_tl_init() {
    SuaTcpTableLock lock;
    for (int i = 0; i < SUA_MAX_ITF; ++i) {
        sua_set_listen_socket(i, -1);
        g_listener[i] = -1;
        g_contact.address[i][0] = '\0';
    }
    g_contact.port[0] = '\0';
    std::memset(&g_bound_address, 0, sizeof g_bound_address);
    for (sua_tcp_slot& slot : tcp_socket_tab) clearSlot(&slot);
    return 0;
}

int tcp_tl_release() {
    // Every interface's socket is closed, whatever the line count says.
    for (int i = 0; i < SUA_MAX_ITF; ++i) {
        closeListener(i);
        g_contact.address[i][0] = '\0';
        if (sua.sua_tl != nullptr)
            sua_copy_text(sua.sua_tl->itf_address[i], SUA_ITF_ADDRESS_SIZE, "0.0.0.0");
    }
    g_contact.port[0] = '\0';
    std::memset(&g_bound_address, 0, sizeof g_bound_address);
    // Only the connection table needs this lock; the listeners above are module state under the
    // layer lock.
    SuaTcpTableLock lock;
    for (int i = 0; i < SUA_TCP_SLOTS; ++i)
        if (tcp_socket_tab[i].socket >= 0) _tcp_tl_close_slot(i);
    return 0;
}

// A listening socket of one resolved address, or -1.
int listenOn(const addrinfo* address, int itf_num) {
    const int sock = sua_tcp_socket(address);
    if (sock < 0) return -1;
    // Connections this side closed linger on the port for a while; without this a
    // restarted layer could not listen again until they are gone.
    const int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(sock, address->ai_addr, address->ai_addrlen) != 0 ||
        listen(sock, SUA_TCP_LISTEN_BACKLOG) != 0) {
        SIPC_TRACE(1, "Cannot bind socket node:%s family:%d %s\n", sua_tl_tcp.itf_address[itf_num],
                   address->ai_family, strerror(errno));
        close(sock);
        return -1;
    }
    // FD_SET on a descriptor of FD_SETSIZE or more would write outside the set, so such a listener
    // is given up here.
    if (sock >= FD_SETSIZE) {
        SIPC_TRACE(1, "Cannot listen on socket %d: beyond what select serves\n", sock);
        close(sock);
        return -1;
    }
    return sock;
}

// Tries the resolved addresses in turn until one listens, and returns that socket or -1. The
// interface's earlier listener stays in place when none does.
int tcp_tl_open(int itf_num) {
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -1;
    // A negative port means none was chosen. Port 0 is kept as it is and lets the system pick one.
    if (sua_tl_tcp.port < 0) sua_tl_tcp.port = SIPC_DEFAULT_PORT;
    addrinfo* addresses = nullptr;
    if (sua_get_addrinfo(&addresses, sua_tl_tcp.itf_address[itf_num], sua_tl_tcp.port,
                         IPPROTO_TCP) != 0)
        return -1;
    int sock = -1;
    for (addrinfo* address = addresses; address != nullptr && sock < 0;
         address = address->ai_next) {
        if (address->ai_protocol != IPPROTO_TCP) {
            SIPC_TRACE(2, "Skipping protocol %d\n", address->ai_protocol);
            continue;
        }
        sock = listenOn(address, itf_num);
        if (sock < 0) continue;
        socklen_t length = sizeof g_bound_address;
        // The socket is asked because the bound port is unknown beforehand when port 0 was
        // requested. If that fails, the requested address stands in.
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&g_bound_address), &length) != 0) {
            SIPC_TRACE(2, "Cannot get socket name (%s)\n", strerror(errno));
            std::memcpy(&g_bound_address, address->ai_addr, address->ai_addrlen);
        }
    }
    freeaddrinfo(addresses);
    if (sock < 0) {
        SIPC_TRACE(1, "Cannot bind on port: %i\n", sua_tl_tcp.port);
        return -1;
    }
    // The old listener goes only once the new one works. The comparison matters when the old
    // descriptor was already closed elsewhere: the system may have reused its number for the new
    // socket, which must not be closed here.
    if (sua_listen_socket(itf_num) != sock) closeListener(itf_num);
    sua_set_listen_socket(itf_num, sock);
    g_listener[itf_num] = sock;
    // The port the system picked is written back, so a later open asks for the same one. If 0 was
    // asked and 40112 given, the next interface is opened on 40112.
    if (sua_tl_tcp.port == 0) {
        char text[INET6_ADDRSTRLEN];
        sua_tl_address_text(g_bound_address, text, sizeof text, &sua_tl_tcp.port);
        SIPC_TRACE(4, "Binding on port %i!\n", sua_tl_tcp.port);
    }
    sua_public_port_text(g_contact.port, sua_tl_tcp.port);
    return sock;
}

// Skips free slots (-1) and raises *max to the highest descriptor, which select needs. With *max
// at 7, socket 12 makes it 12 and socket 5 leaves it alone.
void addToSet(int sock, fd_set* set, int* max) {
    if (sock < 0 || sock >= FD_SETSIZE) return;
    FD_SET(sock, set);
    if (sock > *max) *max = sock;
}

// Returns -1 when a served interface has no listener, yet still fills the set with all the others.
// The write set is left alone: pending connects are checked by the keep-alive and by the next send
// instead.
int tcp_tl_fill_fdset(fd_set* read_set, fd_set*, int* max) {
    int result = 0;
    for (int i = 0; i < sua_itf_count() && i < SUA_MAX_ITF; ++i) {
        const int sock = sua_listen_socket(i);
        if (sock < 0) result = -1;
        addToSet(sock, read_set, max);
    }
    SuaTcpTableLock lock;
    for (const sua_tcp_slot& slot : tcp_socket_tab) addToSet(slot.socket, read_set, max);
    return result;
}

// The accepted connection that has been quiet longest: the one a new connection may
// replace when the table is full. Connections this side opened (to registrars and
// proxies) are never replaced. -1 when every slot holds one of those.
int replaceableSlot() {
    int chosen = -1;
    for (int i = 0; i < SUA_TCP_SLOTS; ++i) {
        const sua_tcp_slot& slot = tcp_socket_tab[i];
        if (slot.socket < 0 || slot.incoming == 0) continue;
        // The strict comparison keeps the lower index on a tie: accepted slots 0, 1 and 2 last
        // active at 100, 90 and 90 give slot 1.
        if (chosen < 0 || slot.last_active < tcp_socket_tab[chosen].last_active) chosen = i;
    }
    return chosen;
}

// The descriptor is no longer valid, so a new listener is needed. If opening fails, the interface
// stays at -1 and tcp_tl_fill_fdset reports it.
void reopenListener(int itf_num) {
    SIPC_TRACE(1, "Error accepting TCP socket: EBADF\n");
    std::memset(&g_bound_address, 0, sizeof g_bound_address);
    closeListener(itf_num);
    tcp_tl_open(itf_num);
}

// Takes one connection per call, with the table lock held by the caller. Further ones waiting keep
// the listener readable, so the next select reports it again.
void acceptOn(int itf_num) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int sock = accept4(g_listener[itf_num], reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (sock < 0) {
        // Nothing to accept this time, or the peer left before it was accepted; the listener
        // itself is still good.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
            return;
        SIPC_TRACE(2, "Error accepting TCP socket\n");
        if (errno == EBADF) reopenListener(itf_num);
        return;
    }
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    int port = 0;
    // The numeric flags avoid a name look-up, which could block while the table lock is held. They
    // also give the address text that _tcp_tl_find_slot compares with.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        port = std::atoi(service);
        SIPC_TRACE(4, "Message received from: %s:%i\n", host, port);
    } else {
        SIPC_TRACE(2, "Message received from: NULL:%i getnameinfo failure\n", port);
        // The connection is kept even so, under an empty host and port 0.
        host[0] = '\0';
    }
    if (sock >= FD_SETSIZE) {
        SIPC_TRACE(1, "TCP connection from %s:%i refused: socket %d beyond what select serves\n",
                   host, port, sock);
        close(sock);
        return;
    }
    int index = sua_tcp_free_slot();
    if (index < 0) {
        index = replaceableSlot();
        if (index < 0) {
            SIPC_TRACE(1, "tcp_socket_tab is full - connection from %s:%i refused\n", host, port);
            close(sock);
            return;
        }
        SIPC_TRACE(2, "tcp_socket_tab is full - closing the connection of %s:%i\n",
                   tcp_socket_tab[index].remote_ip, tcp_socket_tab[index].remote_port);
        // Must follow the trace, since closing wipes the peer's address. The emptied index then
        // goes to the new connection.
        _tcp_tl_close_slot(index);
    }
    SIPC_TRACE(4, "creating TCP socket at index: %i\n", index);
    SIPC_TRACE(4, "New TCP connection accepted\n");
    sua_tcp_take_slot(index, sock, host, port, 1);
    // Set after sua_tcp_take_slot, which clears the slot and leaves the interface at -1.
    tcp_socket_tab[index].itf = itf_num;
}

// A message framed from a connection, kept until the table lock is released.
struct Framed {
    // Text and host are copies because the slot may be closed, and its buffer released, before the
    // message is dispatched.
    std::string text;
    int socket;
    std::string host;
    int port;
};

// The callback sua_tcp_slot_receive passes on to the framing; user is the vector that collects the
// messages in arrival order.
void keepFramed(void* user, const char* message, std::size_t length, int socket, const char* host,
                int port) {
    static_cast<std::vector<Framed>*>(user)->push_back(
        {std::string(message, length), socket, host, port});
}

// A connection whose stream broke on a request: the request's header section and its
// answer, given before the connection is closed.
struct Refused {
    Framed request;
    int slot;
    int status;
    const char* reason;
};

// Works in stages: accept, read and frame under the table lock, then dispatch, answer refused
// requests, and refresh registrations without it. A missing listener gives -1 and ends the
// accepting, but the connections are still read.
int tcp_tl_read_message(fd_set* read_set, fd_set*) {
    const int served = sua_itf_count() < SUA_MAX_ITF ? sua_itf_count() : SUA_MAX_ITF;
    if (served < 1) return 0;
    std::vector<Framed> framed;
    std::vector<Refused> refused;
    bool registrarLost = false;
    int result = 0;
    {
        SuaTcpTableLock lock;
        for (int i = 0; i < served; ++i) {
            const int listener = sua_listen_socket(i);
            if (listener < 0) {
                result = -1;
                break;
            }
            if (listener == g_listener[i] && listener < FD_SETSIZE && FD_ISSET(listener, read_set))
                acceptOn(i);
        }
        for (int i = 0; i < SUA_TCP_SLOTS; ++i) {
            sua_tcp_slot& slot = tcp_socket_tab[i];
            // A connection accepted just above may have the number of one closed in this pass and
            // so seem readable. Its non-blocking read then finds no data, which counts as
            // received.
            if (slot.socket < 0 || slot.socket >= FD_SETSIZE || !FD_ISSET(slot.socket, read_set))
                continue;
            // Zeroed so that a break without a refusal status is recognised, and the connection
            // closed without an answer.
            sua_tcp_frame broken{};
            const sua_tcp_receive_result received =
                sua_tcp_slot_receive(&slot, keepFramed, &framed, &broken);
            if (received == SUA_TCP_RECEIVED) continue;
            // Registrations travel on connections this side opened: losing one makes
            // them refresh, so that the registrar learns the new connection.
            if (slot.incoming == 0) registrarLost = true;
            if (received == SUA_TCP_BROKEN && broken.refusal != 0) {
                // Closed once the answer is out, after the messages before it.
                const std::size_t kept =
                    std::min(broken.length, static_cast<std::size_t>(slot.rbuf_length));
                refused.push_back(
                    {{std::string(slot.rbuf, kept), slot.socket, slot.remote_ip, slot.remote_port},
                     i,
                     broken.refusal,
                     broken.refusal_reason});
                continue;
            }
            _tcp_tl_close_slot(i);
        }
    }
    // Runs without the table lock, because handling a message can lead to a send, and
    // tcp_tl_send_message takes that same lock.
    for (const Framed& message : framed)
        sua_dispatch_incoming(message.text.data(), message.text.size(), message.socket,
                              message.host.c_str(), message.port);
    for (const Refused& refusal : refused) {
        const Framed& request = refusal.request;
        sua_stateless_answer(request.text, refusal.status, refusal.reason, request.socket,
                             request.host.c_str(), request.port);
        SuaTcpTableLock lock;
        // The slot may have been closed and reused while the lock was free, so it is closed only
        // if it still holds the refused request's socket.
        if (tcp_socket_tab[refusal.slot].socket == request.socket) _tcp_tl_close_slot(refusal.slot);
    }
    // Done after the table lock is gone, because the layer lock must be taken before the table
    // lock, never while holding it.
    if (registrarLost) {
        SuaLockScope lock;
        sua_register_force_refresh();
    }
    return result;
}

// Also closes connections that have failed and settles connects that have finished. This happens
// even with an interval of 0, which only stops the bytes being sent.
int tcp_tl_keepalive() {
    const int interval = sua_atomic_load(&sua.keep_alive);
    SuaTcpTableLock lock;
    for (int i = 0; i < SUA_TCP_SLOTS; ++i) {
        sua_tcp_slot& slot = tcp_socket_tab[i];
        if (slot.socket < 0) continue;
        const int state = _tcp_tl_connect_state(slot.socket);
        if (state == 1) {
            SIPC_TRACE(4, "tcp_tl_keepalive socket node:%s:%i, socket %d [pos=%d], in progress\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i);
        } else if (state < 0) {
            SIPC_TRACE(2, "tcp_tl_keepalive socket node:%s:%i, socket %d [pos=%d], socket error\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i);
            _tcp_tl_close_slot(i);
        } else {
            SIPC_TRACE(4, "tcp_tl_keepalive socket node:%s:%i , socket %d [pos=%d], connected\n",
                       slot.remote_ip, slot.remote_port, slot.socket, i);
            // The connect is complete, so the send path need not check it again.
            slot.pending_length = 0;
            // The result is ignored: a full send buffer skips this round instead of blocking under
            // the lock, and a broken connection shows up in a later check. MSG_NOSIGNAL prevents a
            // SIGPIPE.
            if (interval > 0)
                (void)!send(slot.socket, kKeepAlive, sizeof kKeepAlive - 1,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    return 0;
}

// Takes over a listener opened by the caller: closeListener will close it later. Passing the
// socket already installed does not close it, while -1 closes the old one and leaves none.
int tcp_tl_set_socket(int socket, int itf_num) {
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -2;
    if (sua_listen_socket(itf_num) != socket) closeListener(itf_num);
    sua_set_listen_socket(itf_num, socket);
    g_listener[itf_num] = socket;
    return 0;
}

int tcp_tl_set_public_contact(const char* address, int port, int itf_num) {
    return sua_public_contact_set(&g_contact, sua_tl_tcp, address, port, itf_num);
}

int tcp_tl_get_public_contact(char* address, int address_size, char* port, int port_size,
                              int itf_num) {
    return sua_public_contact_get(g_contact, address, address_size, port, port_size, itf_num);
}

}  // namespace

// The initialisers are positional, so their order must match the fields of sua_tl_desc. The port
// is only a starting value, which tcp_tl_open may replace.
sua_tl_desc sua_tl_tcp = {
    1,
    SIPC_DEFAULT_PORT,
    "TCP",
    {"0.0.0.0", "0.0.0.0"},
    IPPROTO_TCP,
    AF_INET,
    0,
    0,
    tcp_tl_init,
    tcp_tl_release,
    tcp_tl_open,
    tcp_tl_fill_fdset,
    tcp_tl_read_message,
    tcp_tl_send_message,
    tcp_tl_keepalive,
    tcp_tl_set_socket,
    tcp_tl_set_public_contact,
    tcp_tl_get_public_contact,
};

// Polls with a zero timeout. A finished connect becomes writable whether it succeeded or not, so
// SO_ERROR decides: a refused one polls ready, then reports ECONNREFUSED and gives -1. A connected
// socket with a full send buffer also gives 1.
int _tcp_tl_connect_state(int socket) {
    pollfd ready{socket, POLLOUT, 0};
    const int found = poll(&ready, 1, 0);
    if (found < 0) {
        SIPC_TRACE(2, "Cannot connect socket node / error in select %s[%d]\n", strerror(errno),
                   errno);
        return -1;
    }
    if (found == 0) {
        SIPC_TRACE(4, "Cannot connect socket node / select timeout (%d ms)\n", 0);
        return 1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        SIPC_TRACE(2, "Cannot connect socket node / error in getsockopt %s[%d]\n", strerror(errno),
                   errno);
        return -1;
    }
    if (error != 0) {
        SIPC_TRACE(2, "Cannot connect socket node / %s[%d]\n", strerror(error), error);
        return -1;
    }
    return 0;
}

// The socket and buffer go first, since clearSlot erases the only record of them. The index is not
// checked and must be in range.
void _tcp_tl_close_slot(int index) {
    sua_tcp_slot& slot = tcp_socket_tab[index];
    if (slot.socket >= 0) close(slot.socket);
    sipc_mem_release(slot.rbuf);
    clearSlot(&slot);
}

// Compares text without resolving names, so a host name does not match a slot stored under its
// numeric address. Ignoring case matters for IPv6, where 2001:DB8::1 equals 2001:db8::1. Accepted
// and still connecting slots match too.
int _tcp_tl_find_slot(const char* host, int port) {
    if (host == nullptr) return -1;
    for (int i = 0; i < SUA_TCP_SLOTS; ++i) {
        const sua_tcp_slot& slot = tcp_socket_tab[i];
        if (slot.socket >= 0 && slot.remote_port == port && strcasecmp(slot.remote_ip, host) == 0)
            return i;
    }
    return -1;
}

// Reserves nothing: the caller keeps the table lock until sua_tcp_take_slot fills the slot, or
// another thread could get the same index.
int sua_tcp_free_slot() {
    for (int i = 0; i < SUA_TCP_SLOTS; ++i)
        if (tcp_socket_tab[i].socket < 0) return i;
    return -1;
}

// Setting both flags at creation leaves no moment in which the socket could block or be inherited
// by a program started from another thread.
int sua_tcp_socket(const addrinfo* address) {
    const int sock = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (sock < 0) {
        SIPC_TRACE(1, "Cannot create socket %s!\n", strerror(errno));
        return -1;
    }
    // An IPv6 socket limited to IPv6 leaves the same port free for a separate IPv4 one.
    if (address->ai_family == AF_INET6 && sua_set_v6only(sock) != 0) {
        SIPC_TRACE(1, "Cannot set socket option %s!\n", strerror(errno));
        close(sock);
        return -1;
    }
    return sock;
}

// The slot owns the socket from here on and must be free beforehand, as its old contents are wiped
// without being closed. Failing to set TCP_NODELAY is only traced, since the connection works
// without it.
int sua_tcp_take_slot(int index, int socket, const char* remote_ip, int remote_port, int incoming) {
    // Each message leaves in one send; without this a second message right after the first
    // (an INVITE after the ACK to a 407) waits for the peer's delayed acknowledgement.
    const int noDelay = 1;
    if (setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) != 0)
        SIPC_TRACE(2, "Cannot set TCP_NODELAY on socket %d: %s\n", socket, strerror(errno));
    sua_tcp_slot& slot = tcp_socket_tab[index];
    clearSlot(&slot);
    slot.socket = socket;
    sua_copy_text(slot.remote_ip, SUA_TCP_REMOTE_IP_SIZE, remote_ip);
    slot.remote_port = remote_port;
    slot.incoming = incoming;
    // Connections opened by this side keep -1, as they belong to no listener; acceptOn fills in
    // the interface for accepted ones.
    slot.itf = -1;
    slot.last_active = sua_now_seconds();
    return index;
}

// Reads once per call; whatever remains keeps the socket readable for the next select. It never
// closes the slot itself but leaves that to the caller, who may have an answer to send first.
sua_tcp_receive_result sua_tcp_slot_receive(sua_tcp_slot* slot, sua_tcp_deliver_fn deliver,
                                            void* user, sua_tcp_frame* broken) {
    const int room = sua_tcp_rbuf_reserve(&slot->rbuf, &slot->rbuf_size, slot->rbuf_length);
    if (room < 0) return SUA_TCP_RECEIVED;  // no memory now: the bytes wait in the socket
    // The buffer is full and can take no more. This must not reach recv, where a read of 0 bytes
    // returns 0 and would pass for the peer's close. The frame stays untouched, so no answer is
    // sent.
    if (room == 0) return SUA_TCP_BROKEN;
    const ssize_t got =
        recv(slot->socket, slot->rbuf + slot->rbuf_length, static_cast<std::size_t>(room), 0);
    if (got == 0) {
        SIPC_TRACE(4, "socket %s:%i: eof\n", slot->remote_ip, slot->remote_port);
        return SUA_TCP_ENDED;
    }
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return SUA_TCP_RECEIVED;
        SIPC_TRACE(2, "socket %s:%i: error %d\n", slot->remote_ip, slot->remote_port, errno);
        return SUA_TCP_ENDED;
    }
    SIPC_TRACE(4, "socket %s:%i: read %d bytes\n", slot->remote_ip, slot->remote_port,
               static_cast<int>(got));
    slot->rbuf_length += static_cast<int>(got);
    // Any bytes count as activity, even without a complete message, and so protect an accepted
    // connection from being replaced first.
    slot->last_active = sua_now_seconds();
    // Framing sees old and new bytes together: 300 left over plus 500 read make 800. It updates
    // the length to what stays buffered, and messages delivered before a break remain delivered.
    if (sua_tcp_deframe(slot->rbuf, &slot->rbuf_length, slot->socket, slot->remote_ip,
                        slot->remote_port, deliver, user, broken) != 0)
        return SUA_TCP_BROKEN;
    return SUA_TCP_RECEIVED;
}

// Takes the table lock itself, so the index may be out of date once it returns.
int sua_tcp_slot_of_socket(int socket) {
    SuaTcpTableLock lock;
    for (int i = 0; i < SUA_TCP_SLOTS; ++i)
        if (socket >= 0 && tcp_socket_tab[i].socket == socket) return i;
    return -1;
}

int sua_tcp_itf_of_connection(int socket) {
    // Free slots hold -1 as their socket, so a negative number would match one and return its
    // zeroed interface.
    if (socket < 0) return -1;
    SuaTcpTableLock lock;
    for (const sua_tcp_slot& slot : tcp_socket_tab)
        if (slot.socket == socket) return slot.itf;
    // The same -1 is returned for a connection this side opened, so it does not prove that the
    // socket is unknown.
    return -1;
}

// Gives a snapshot that can be read without the lock. On false the caller's copy is left as it
// was.
bool sua_tcp_slot_copy(int index, sua_tcp_slot* copy) {
    if (index < 0 || index >= SUA_TCP_SLOTS) return false;
    SuaTcpTableLock lock;
    if (tcp_socket_tab[index].socket < 0) return false;
    *copy = tcp_socket_tab[index];
    // The table still owns the buffer, and may release it at any time after the lock is gone, so
    // the copy must not point to it. Its length fields keep their values.
    copy->rbuf = nullptr;
    return true;
}
