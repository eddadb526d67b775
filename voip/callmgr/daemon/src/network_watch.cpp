// The network watch: netlink link and address events that change a VoIP interface.
#include "callmgr/network_watch.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "callmgr/daemon_state.h"
#include "callmgr/line_cores.h"
#include "callmgr/netlink_parser.h"
#include "callmgr/voip_interfaces.h"
#include "phonecore/uglib.h"

namespace callmgr {
namespace {

constexpr std::size_t kDatagramSize = 4096;
// Link changes, link notifications, IPv4 address changes.
constexpr uint32_t kGroups = 0x13;
constexpr int kAddressText = 128;

void linkChanged(const NetlinkMessage& message) {
    const bool up = (message.linkFlags & NETLINK_LINK_LOWER_UP) != 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "Pelagon: Receive link status change event: %s\n",
                up ? "RTM_NEWLINK" : "RTM_DELLINK");
    for (int itf = 0; itf < daemonState().interfaces; ++itf) {
        QLX_SIP_LOG(QLX_LOG_INFO, "VoIP interface %d=%s, plug/unplug interface=%s\n", itf,
                    ports[itf].current_voip_interface, message.ifname);
        if (std::strcmp(ports[itf].current_voip_interface, message.ifname) == 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "\n RTM_NEWLINK [restart Pelagon]%s %d\n\n", __func__,
                        __LINE__);
            requestRestart(1000);
            return;
        }
    }
}

// An address came or went: a line whose VoIP address is no longer what it listens on is
// restarted. (A removed address matters as much as a new one: when a new address is added
// before the old one is removed, only the removal changes what the interface reports.)
void addressChanged(const char* event) {
    QLX_SIP_LOG(QLX_LOG_INFO, "Pelagon: Receive IP Change Event : %s\n", event);
    for (int itf = 0; itf < daemonState().interfaces; ++itf) {
        QLX_SIP_LOG(QLX_LOG_INFO, "VoIP interface %d is: %s\n", itf,
                    ports[itf].current_voip_interface);
        char address[kAddressText] = {};
        const bool changed = voipAddressChanged(itf, address);
        QLX_SIP_LOG(QLX_LOG_INFO, "RTM_NEWADDR voip_new_ip=%s; ports[%d].bound_voip_ipaddress=%s\n",
                    address, itf, ports[itf].bound_voip_ipaddress);
        if (changed) {
            QLX_SIP_LOG(QLX_LOG_INFO, "\nIP change, [restart Pelagon]%s %d \n\n", __func__,
                        __LINE__);
            requestRestart(1000);
        }
    }
}

}  // namespace

int openNetlinkSocket() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "netlink: open socket failed\n");
        return -1;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_pid = 0;  // the kernel gives the process's id to its first netlink socket
    local.nl_groups = kGroups;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "netlink: bind failed\n");
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace callmgr

void qlx_netlink_handler(int socket) {
    using namespace callmgr;
    uint8_t datagram[kDatagramSize];
    sockaddr_nl sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t got = recvfrom(socket, datagram, sizeof datagram, 0,
                                 reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (got < 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "netlink recv failed \n");
        return;
    }
    if (got == 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "netlink: EOF\n");
        return;
    }
    if (senderLength != sizeof sender) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "netlink: sender address len = %d\n",
                    static_cast<int>(senderLength));
        return;
    }
    if (sender.nl_pid != 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "netlink: datagram from port %u, not the kernel: ignored\n",
                    sender.nl_pid);
        return;
    }
    for (const NetlinkMessage& message :
         parseNetlinkDatagram(datagram, static_cast<std::size_t>(got))) {
        switch (message.type) {
            case NETLINK_NEWLINK:
            case NETLINK_DELLINK:
                linkChanged(message);
                break;
            case NETLINK_NEWADDR:
                addressChanged("RTM_NEWADDR");
                break;
            case NETLINK_DELADDR:
                addressChanged("RTM_DELADDR");
                break;
            case NETLINK_MSG_ERROR:
            case NETLINK_MSG_DONE:
                break;
            default:
                QLX_SIP_LOG(QLX_LOG_WARNING, "Pelagon/netlink: wrong msg\n");
                break;
        }
    }
}
