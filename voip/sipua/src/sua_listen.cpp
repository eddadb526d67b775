// Listening sockets of the VoIP interfaces and the start of the worker thread.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "sipcore/port.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_utils.h"
#include "sipua/sua_worker.h"
#include "sua_internal.h"

namespace {

// Gives the layer its listening socket, either opened through a transport descriptor or handed in
// by the caller, and makes sure the one worker thread runs. Both ways fill the descriptor and
// publish it in sua.sua_tl under the layer lock, then start the worker after the lock scope has
// ended. A separate probe looks for a free pair of neighbouring ports by binding sockets briefly,
// and touches none of that state.
constexpr const char* kTraceSource = "sua";
constexpr int kWorkerStackSize = 20000;
constexpr int kPortPairAttempts = 8;

// Wildcard, loopback and empty addresses do not count, so an interface recorded with one of them
// can be opened again.
bool realAddress(const char* address) {
    return address[0] != '\0' && std::strcmp(address, "0.0.0.0") != 0 &&
           std::strcmp(address, "127.0.0.1") != 0;
}

// One worker serves every interface; a later listener never starts a second one.
int startWorker() {
    // A set thread pointer means the worker was started before, which counts as success.
    if (sua.thread != nullptr) return 0;
    port_thread* thread = port_thread_start(kWorkerStackSize, sua_worker_thread, nullptr);
    if (thread == nullptr) {
        SIPC_TRACE(1, "sua: Cannot start thread!\n");
        return -1;
    }
    sua.thread = thread;
    return 0;
}

// Binds a fresh socket of each address of the list to its port; true when one binds.
bool bindsOnce(addrinfo* list, int protocol) {
    for (addrinfo* address = list; address != nullptr; address = address->ai_next) {
        if (address->ai_protocol != protocol) {
            SIPC_TRACE(2, "sua: Skipping protocol %d\n", address->ai_protocol);
            continue;
        }
        const int sock =
            socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (sock < 0) {
            SIPC_TRACE(2, "sua: Cannot create socket!\n");
            continue;
        }
        if (address->ai_family == AF_INET6 && sua_set_v6only(sock) != 0) {
            SIPC_TRACE(2, "sua: Cannot set socket option!\n");
            close(sock);
            continue;
        }
        const bool bound = bind(sock, address->ai_addr, address->ai_addrlen) == 0;
        // Closed whether or not the bind worked, so the port is only known to have been free at
        // that moment; nothing reserves it for the caller.
        close(sock);
        if (bound) return true;
        SIPC_TRACE(2, "sua: Cannot bind socket node: 0.0.0.0 family:%d\n", address->ai_family);
    }
    return false;
}

}  // namespace

// Returns the socket, -2 for arguments it does not take, -3 when the interface already has a real
// address, the negative result of a failed open, or -1 when the worker cannot start.
int sua_open_listener(int transport, const char* address, int port, int family, int secure,
                      int itf_num) {
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -2;
    int socket = -1;
    {
        SuaLockScope lock;
        if (sua.sua_tl != nullptr && realAddress(sua.sua_tl->itf_address[itf_num])) {
            SIPC_TRACE(2, "sua: already listening somewhere\n");
            return -3;
        }
        // 17 and 6 are the IP protocol numbers of UDP and TCP; a secure listener is refused.
        if ((transport != 17 && transport != 6) || secure != 0) return -2;
        sua_tl_desc* desc = sua_transport_for_protocol(transport);
        if (desc == nullptr) return -2;
        // Family, port and address go into the descriptor first, because open() is given only the
        // interface number.
        desc->proto_family = family;
        desc->port = port;
        if (address != nullptr)
            sua_copy_text(desc->itf_address[itf_num], SUA_ITF_ADDRESS_SIZE, address);
        else if (family == 10)
            sua_copy_text(desc->itf_address[itf_num], SUA_ITF_ADDRESS_SIZE, "::0");
        socket = desc->open(itf_num);
        if (socket < 0) return socket;
        // Published only after the open succeeded, so a failed attempt leaves the previous
        // transport in place.
        sua.sua_tl = desc;
        sua_copy_text(sua.transport, sizeof sua.transport, desc->name);
    }
    if (startWorker() != 0) return -1;
    return socket;
}

// Takes a socket the caller already has. Success is 0, not the socket number, and there is no test
// for an earlier listener.
int sua_adopt_socket(int transport, int socket, int port, int itf_num) {
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -2;
    {
        SuaLockScope lock;
        // Cleared before the protocol is checked, so a refused protocol leaves the layer with no
        // current transport.
        sua.sua_tl = nullptr;
        if (transport != 17 && transport != 6) return -2;
        sua_tl_desc* desc = sua_transport_for_protocol(transport);
        if (desc == nullptr) return -2;
        desc->port = port;
        desc->set_socket(socket, itf_num);
        sua.sua_tl = desc;
        sua_copy_text(sua.transport, sizeof sua.transport, desc->name);
    }
    return startWorker();
}

int sua_probe_free_port_pair(int first_port, int protocol) {
    const char* wildcard = sua_ipv6_use() ? "::" : "0.0.0.0";
    for (int i = 0; i < kPortPairAttempts; ++i) {
        // From 5000 the pairs tried are 5000/5001, 5002/5003 and so on up to 5014/5015.
        const int port = first_port + 2 * i;
        addrinfo* even = nullptr;
        addrinfo* odd = nullptr;
        int found = sua_get_addrinfo(&even, wildcard, port, protocol);
        // A failed lookup ends the search with its own code; only a failed bind moves on to the
        // next pair.
        if (found != 0) return found;
        found = sua_get_addrinfo(&odd, wildcard, port + 1, protocol);
        if (found != 0) {
            freeaddrinfo(even);
            return found;
        }
        // The odd port is tried only when the even one could be bound.
        const bool pair = bindsOnce(even, protocol) && bindsOnce(odd, protocol);
        freeaddrinfo(even);
        freeaddrinfo(odd);
        if (pair) return port;
    }
    addrinfo* any = nullptr;
    // With no pair free, port 0 lets the kernel choose. The result then stands for one bound port,
    // without a test of its neighbour.
    if (sua_get_addrinfo(&any, wildcard, 0, protocol) != 0) return -1;
    int chosen = -1;
    const int sock = socket(any->ai_family, any->ai_socktype | SOCK_CLOEXEC, any->ai_protocol);
    if (sock >= 0 && bind(sock, any->ai_addr, any->ai_addrlen) == 0) {
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // The kernel's choice is known only after the bind and has to be read back from the
        // socket, in network byte order.
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
            chosen = bound.ss_family == AF_INET6
                         ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                         : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        }
    }
    if (sock >= 0) close(sock);
    freeaddrinfo(any);
    return chosen;
}
