// The network watch believes only the kernel: a link message from another process, naming
// the line's VoIP interface, schedules no restart.
#include "callmgr/network_watch.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "callmgr/daemon_state.h"
#include "callmgr/line_cores.h"
#include "callmgr/netlink_parser.h"
#include "callmgr/timer_table.h"
#include "onu/testing/host_tools.h"

namespace {

// A netlink socket opened by the watch is sent a well-formed link message by a second socket, and
// the handler must not start the restart timer. The timer table and the timer have to exist first,
// and the line's interface must match the name in the message, or the test would pass without the
// sender being what counts. The counter gives the timer callback something to do; the check itself
// asks the timer table for its next expiry.
int restarts = 0;
int countRestart(int) {
    return ++restarts;
}

// An RTM_NEWLINK for `name` with the lower layer up, as the kernel writes one.
std::vector<uint8_t> linkUp(const char* name) {
    const std::size_t nameSize = std::strlen(name) + 1;
    const std::size_t attribute = RTA_LENGTH(nameSize);
    // For "lo" this is 32 bytes of headers and 3 + 4 = 7 of attribute, rounded up to 8, so 40 in
    // all.
    std::vector<uint8_t> message(NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_ALIGN(attribute));
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    header->nlmsg_len = static_cast<uint32_t>(message.size());
    header->nlmsg_type = RTM_NEWLINK;
    auto* info = reinterpret_cast<ifinfomsg*>(NLMSG_DATA(header));
    info->ifi_flags = 0x1 | callmgr::NETLINK_LINK_LOWER_UP;  // up, lower layer up
    auto* rta = reinterpret_cast<rtattr*>(message.data() + NLMSG_LENGTH(sizeof(ifinfomsg)));
    rta->rta_len = static_cast<unsigned short>(attribute);
    rta->rta_type = IFLA_IFNAME;
    std::memcpy(RTA_DATA(rta), name, nameSize);
    return message;
}

TEST(NetworkWatch, LinkMessageFromAnotherProcessIsIgnored) {
    ONU_NEED(onu::testing::missingRoot());  // one process's netlink unicast to another
    qlx_timer_subsystem_init();
    callmgr::DaemonState& state = callmgr::daemonState();
    state.restartTimer = qlx_timerCreate(countRestart, 0);
    state.interfaces = 1;
    std::strcpy(ports[0].current_voip_interface, "lo");

    const int watch = callmgr::openNetlinkSocket();
    ASSERT_GE(watch, 0);
    // The kernel gave the watch's socket its port id, so it has to be asked for before a message
    // can be addressed to it.
    sockaddr_nl local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(watch, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const int spoofer = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    ASSERT_GE(spoofer, 0);
    // With nl_pid left zero the kernel picks a port id, which is not zero; messages from the
    // kernel itself carry zero.
    sockaddr_nl own{};
    own.nl_family = AF_NETLINK;
    ASSERT_EQ(bind(spoofer, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);

    const std::vector<uint8_t> message = linkUp("lo");
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    to.nl_pid = local.nl_pid;
    ASSERT_EQ(sendto(spoofer, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to),
              static_cast<ssize_t>(message.size()));
    pollfd ready{watch, POLLIN, 0};
    // Waiting until the message is readable proves it arrived, so a timer that is not running
    // means it was refused, not late.
    ASSERT_EQ(poll(&ready, 1, 2000), 1);
    qlx_netlink_handler(watch);
    timeval next{};
    EXPECT_EQ(qlx_timerNextExpiry(&next), -1) << "a restart was scheduled";
    close(spoofer);
    close(watch);
}

}  // namespace
