// The local address towards a host, and the address of a named VoIP interface.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/default_port.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_services.h"
#include "sua_internal.h"

namespace {

// Answers two questions about local addresses, both as numeric text. For a named interface it
// reads the configured address, from the interface list under IPv6 and by ioctl under IPv4. For a
// remote host it connects a datagram socket and reads which source address the kernel chose. Fixed
// loopback or link-local addresses stand in at several points where no better answer exists, so a
// filled buffer alone does not prove that a lookup worked.
constexpr const char* kTraceSource = "sua_services";
// Every copy into a result buffer assumes this size, so callers of qlx_get_localip_for_voip must
// pass at least 128 bytes.
constexpr int kAddressText = 128;

// Returns 0 with the first IPv6 address listed for the interface, which may be a link-local one;
// otherwise -1 with an empty text.
int ipv6Address(const char* name, char* address) {
    address[0] = '\0';
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return -1;
    int found = -1;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null ifa_addr, and has a
        // separate entry for each address family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6) continue;
        char host[NI_MAXHOST];
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in6), host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST) != 0)
            continue;
        // Numeric link-local text can carry a zone, which is cut off: "fe80::1%eth0" becomes
        // "fe80::1".
        if (char* scope = std::strchr(host, '%')) *scope = '\0';
        QLX_SIP_LOG(QLX_LOG_INFO, "Interface: %s  host: %s\n", entry->ifa_name, host);
        if (std::strcmp(entry->ifa_name, name) == 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "get ipv6 : %s\n", host);
            sua_copy_text(address, kAddressText, host);
            found = 0;
            break;
        }
    }
    freeifaddrs(list);
    QLX_SIP_LOG(QLX_LOG_INFO, "  use ipv6 address: %s\n", address);
    return found;
}

int ipv4Address(const char* name, char* address) {
    // The socket serves only as a handle for the ioctl; nothing is sent through it.
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "Error openning socket when getting IP address info\n");
        return -1;
    }
    ifreq request{};
    sua_copy_text(request.ifr_name, IFNAMSIZ, name);
    request.ifr_addr.sa_family = AF_INET;
    if (ioctl(sock, SIOCGIFADDR, &request) == 0) {
        // SIOCGIFADDR leaves an IPv4 socket address in ifr_addr, hence the cast.
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
        inet_ntop(AF_INET, &in4->sin_addr, address, kAddressText);
        QLX_SIP_LOG(QLX_LOG_INFO, "qlx_get_localip_for_voip get %s\n", address);
    } else {
        QLX_SIP_LOG(QLX_LOG_INFO, "can't get interface %s ip address \n", name);
        sua_copy_text(address, kAddressText, "127.0.0.1");
    }
    close(sock);
    return 0;
}

}  // namespace

int qlx_get_localip_for_voip(const char* interface_name, char* address) {
    if (address == nullptr) return -1;
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_get_localip_for_voip interfacename is %s\n",
                interface_name != nullptr ? interface_name : "(null)");
    // A null and an empty name are treated alike: both get the fixed address of the current IP
    // version and a result of 0.
    const bool named = interface_name != nullptr && interface_name[0] != '\0';
    if (sua_ipv6_use()) {
        if (!named) {
            QLX_SIP_LOG(QLX_LOG_WARNING,
                        "qlx_get_localip_for_voip , interfacename is null or length is 0 , use "
                        "fe80::1\n");
            sua_copy_text(address, kAddressText, "fe80::1");
            return 0;
        }
        return ipv6Address(interface_name, address);
    }
    if (!named) {
        QLX_SIP_LOG(QLX_LOG_WARNING,
                    "qlx_get_localip_for_voip , interfacename is null or length is 0 , use "
                    "127.0.0.1\n");
        sua_copy_text(address, kAddressText, "127.0.0.1");
        return 0;
    }
    return ipv4Address(interface_name, address);
}

// Returns 0 on success, 1 when name resolution failed for the moment and may be tried again, and
// -1 otherwise. The buffer is allocated here and stays with the caller even after a failure; only
// a failed allocation leaves it null.
int sua_get_localip_for(const char* host, char** address) {
    *address = static_cast<char*>(sipc_mem_alloc(kAddressText));
    if (*address == nullptr) return -1;
    const int family =
        sua.sua_tl != nullptr && sua.sua_tl->proto_family == AF_INET6 ? AF_INET6 : AF_INET;
    // Filled in before the lookup, so that the early returns below leave a usable loopback text of
    // the right family.
    sua_copy_text(*address, kAddressText, family == AF_INET ? "127.0.0.1" : "::1");
    addrinfo hints{};
    hints.ai_family = family;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host, SIPC_DEFAULT_PORT_TEXT, &hints, &found);
    if (error != 0) {
        std::printf("Error in getaddrinfo for %s: %d\n", host != nullptr ? host : "", error);
        return error == EAI_AGAIN ? 1 : -1;
    }
    if (found == nullptr) {
        SIPC_TRACE(2, "getaddrinfo reported nothing !\n");
        return -1;
    }
    // Stays -1 unless every step of the chain below succeeds; each branch runs only if the ones
    // before it did.
    int result = -1;
    // Connecting a datagram socket sends no packet. It makes the kernel pick the route and with it
    // the source address, which getsockname then reads.
    const int sock = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_storage local{};
    // Goes in as the size of the storage and comes back as the real address length, which
    // getnameinfo needs.
    socklen_t length = sizeof local;
    int failed = 0;
    if (sock < 0) {
        failed = errno;
    } else if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        SIPC_TRACE(2, "Error in setsockopt: %d\n", errno);
    } else if (connect(sock, found->ai_addr, found->ai_addrlen) != 0) {
        SIPC_TRACE(2, "Error in connect: %d\n", errno);
    } else if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        SIPC_TRACE(2, "Error in getsockname: %d\n", errno);
    } else if ((failed = getnameinfo(reinterpret_cast<sockaddr*>(&local), length, *address,
                                     kAddressText, nullptr, 0, NI_NUMERICHOST)) != 0) {
        SIPC_TRACE(2, "Error in getnameinfo: %d\n", failed);
    } else {
        SIPC_TRACE(4, "Outgoing interface to reach %s is %s.\n", host, *address);
        result = 0;
    }
    if (sock >= 0) close(sock);
    freeaddrinfo(found);
    return result;
}
