// Sending a ready text back to where a message came from, outside any transaction and
// without a message record: the stateless answers to requests the layer cannot take in.
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>

#include "sipua/sua_tl_tcp.h"
#include "sua_tl_shared.h"
#include "sua_tl_tcp_detail.h"

int sua_tl_send_text(int socket, const char* host, int port, const char* text, std::size_t length) {
    if (socket < 0 || text == nullptr || length == 0) return -1;
    {
        SuaTcpTableLock lock;
        for (int index = 0; index < SUA_TCP_SLOTS; ++index)
            if (tcp_socket_tab[index].socket == socket)
                return _tcp_tl_write_all(index, text, length);
    }
    if (host == nullptr || port <= 0 || port > 65535) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    char service[8];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo* address = nullptr;
    if (getaddrinfo(host, service, &hints, &address) != 0 || address == nullptr) return -1;
    const ssize_t sent = sendto(socket, text, length, 0, address->ai_addr, address->ai_addrlen);
    freeaddrinfo(address);
    return sent == static_cast<ssize_t>(length) ? 0 : -1;
}
