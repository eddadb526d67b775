// The VoIP network interfaces of the lines.
#include "callmgr/voip_interfaces.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/daemon_state.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_cores.h"
#include "callmgr/voip_ports.h"
#include "phonecore/uglib.h"
#include "sipua/sua.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

// Chooses the network interface of each line and notices when its address no longer fits the one
// the SIP layer was bound to. qlx_init_tessivo_voip_interface names an interface per line, from an
// override, the configuration or a search of the candidate list, and derives the number of SIP
// interfaces. Later checkVoipInterfaces compares the current addresses with bound_voip_ipaddress.
// It does not rebind anything itself but requests a restart, which goes through the whole setup
// again.
constexpr int kCandidates = 10;
constexpr int kNameSize = 40;  // the interface names of the configuration
constexpr uint32_t kNoOmciIndex = 0xFFFFFFFF;
constexpr uint32_t kIpv6Flag = 0x2000000;
constexpr const char* kBridge = "br0";
constexpr int kAddressText = 128;

// Cuts the name to size - 1 characters and terminates it, so "eth0.100" with size 5 becomes
// "eth0". size must be at least 1, because the subtraction is unsigned and would wrap for 0.
void copyName(char* out, int size, std::string_view name) {
    const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// Flags and IPv4 address of an interface through a query socket.
struct InterfaceQuery {
    // The socket serves only as a handle for the interface ioctls; nothing is sent through it. If
    // it cannot be opened, both queries answer false.
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ~InterfaceQuery() {
        if (sock >= 0) close(sock);
    }
    bool up(const std::string& name) const {
        ifreq request{};
        copyName(request.ifr_name, IFNAMSIZ, name);
        return sock >= 0 && ioctl(sock, SIOCGIFFLAGS, &request) == 0 &&
               (request.ifr_flags & IFF_UP) != 0;
    }
    // The kernel fails SIOCGIFADDR for an interface without an IPv4 address, so success alone
    // answers the question and the address is not read.
    bool hasAddress(const std::string& name) const {
        ifreq request{};
        copyName(request.ifr_name, IFNAMSIZ, name);
        request.ifr_addr.sa_family = AF_INET;
        return sock >= 0 && ioctl(sock, SIOCGIFADDR, &request) == 0;
    }
};

std::string candidate(int index) {
    return std::string(flash::readText(flash::voip_if_list, 0, 0, index));
}

}  // namespace

// Returns the carrier value, 1 for a link and 0 for none, or -1 when it is unknown. Reading
// carrier fails while an interface is administratively down; no number is parsed then and the
// result is -1 as well.
int voip_get_net_link_status(const char* name) {
    // Interface names hold no '/': a configured name with one names no interface.
    if (std::strchr(name, '/') != nullptr) return -1;
    const std::string path = std::string("/sys/class/net/") + name + "/carrier";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "Error: cannot open %s\n", path.c_str());
        return -1;
    }
    int value = -1;
    const int read = std::fscanf(file, "%d", &value);
    std::fclose(file);
    QLX_SIP_LOG(QLX_LOG_INFO, "voip_get_net_link_status ret=%d, num=%d\n", value, read);
    return read == 1 ? value : -1;
}

// Finds the candidate whose OMCI index equals the one set for the channel. out is written only on
// a match and is logged as text at the end, so the caller must pass a terminated string, as the
// zeroed buffer of qlx_init_tessivo_voip_interface is.
void qlx_set_dual_sip_interface(char* out, int chid) {
    const uint32_t wanted = flash::read(flash::omci_if_index, chid);
    for (int i = 0; i < kCandidates; ++i) {
        const std::string name = candidate(i);
        const uint32_t index = flash::read(flash::voip_if_omci_index, 0, 0, i);
        QLX_SIP_LOG(QLX_LOG_INFO, " [interface %d interface name %s omci_index: %d]\n", i,
                    name.c_str(), static_cast<int>(index));
        // The loop goes on after a match, so with duplicate indexes the last candidate wins.
        if (index == wanted) copyName(out, kNameSize, name);
    }
    QLX_SIP_LOG(QLX_LOG_INFO, " %s [chid %d] [omci_if_index %d][current_voip_interface: %s] \n",
                __func__, chid, static_cast<int>(wanted), out);
}

// Takes the first usable candidate in list order and leaves out unchanged when there is none, so
// callers test for a name that stayed empty. With IPv6 on, a successful address lookup is enough.
// Otherwise the interface must be up, have an IPv4 address and have carrier 1, unless its name
// contains "ppp": "ppp0" with carrier -1 is taken, "eth1" with carrier 0 is passed over.
void qlx_retreive_voip_if_name(char* out, int size) {
    const InterfaceQuery query;
    const bool ipv6 = (flash::rfcFlags() & kIpv6Flag) != 0;
    QLX_SIP_LOG(QLX_LOG_INFO, "get interface ip address for VoIP usage\n");
    for (int i = 0; i < kCandidates; ++i) {
        const std::string name = candidate(i);
        QLX_SIP_LOG(QLX_LOG_INFO, "voip_index:%d, interface name:%s\n", i, name.c_str());
        if (name.empty()) continue;
        const int carrier = voip_get_net_link_status(name.c_str());
        QLX_SIP_LOG(QLX_LOG_INFO, "get_net_link_status is %d\n", carrier);
        bool take = false;
        if (ipv6) {
            char address[kAddressText] = {};
            if (qlx_get_localip_for_voip(name.c_str(), address) == 0) {
                std::printf("(ipv6) this interface have ip ");
                take = true;
            }
        } else if (query.up(name)) {
            if (!query.hasAddress(name)) {
                QLX_SIP_LOG(QLX_LOG_INFO, "this interface no ip \n");
            } else if (name.find("ppp") != std::string::npos) {
                QLX_SIP_LOG(QLX_LOG_INFO, "this interface is ppp\n");
                take = true;
            } else if (carrier == 1) {
                QLX_SIP_LOG(QLX_LOG_INFO, "this interface have ip ,dsl status up\n");
                take = true;
            } else {
                QLX_SIP_LOG(QLX_LOG_INFO, "this interface have ip , but dsl status not up \n");
            }
        }
        if (take) {
            copyName(out, size, name);
            QLX_SIP_LOG(QLX_LOG_INFO, "find voip interface : %s\n", out);
            return;
        }
    }
}

// A looser search than qlx_retreive_voip_if_name: it needs only an interface that is up with an
// IPv4 address and considers neither carrier nor the IPv6 flag, so the two can name different
// interfaces.
void qlx_print_voip_if_name(char* out, int size) {
    const InterfaceQuery query;
    std::printf("get interface ip address for VoIP usage\n");
    for (int i = 0; i < kCandidates; ++i) {
        const std::string name = candidate(i);
        std::printf("voip_index %d ,interface name:%s\n", i, name.c_str());
        if (name.empty() || !query.up(name)) continue;
        if (query.hasAddress(name)) {
            std::printf("this interface have ip \n");
            copyName(out, size, name);
            std::printf("find voip interface : %s\n", out);
            return;
        }
        std::printf("this interface no ip \n");
    }
}

// Sets the interface name of each line by falling back step by step: the bridge when overridden,
// then the configured name, then the candidate with the line's OMCI index, then the first usable
// candidate. The name can still be empty afterwards; voipAddressChanged and checkVoipInterfaces
// search again in that case.
void qlx_init_tessivo_voip_interface(void) {
    callmgr::DaemonState& state = callmgr::daemonState();
    state.interfaces = 1;
    const std::string configured[2] = {std::string(flash::readText(flash::voip_interface)),
                                       std::string(flash::readText(flash::voip_interface_2))};
    QLX_SIP_LOG(QLX_LOG_INFO, "%s: voip_interface:[%s] voip_interface_2:[%s]\n", __func__,
                configured[0].c_str(), configured[1].c_str());
    for (int line = 0; line < g_MaxVoIPPorts; ++line) {
        TessivoCore& lc = ports[line];
        if (lc.interface_override == 1) {
            copyName(lc.current_voip_interface, kNameSize, kBridge);
        } else {
            // The name is built in a zeroed local buffer, so an empty first character reliably
            // means that neither source has supplied one.
            char name[kNameSize] = {};
            copyName(name, kNameSize, configured[line]);
            if (name[0] == '\0' && flash::read(flash::omci_if_index, line) != kNoOmciIndex)
                qlx_set_dual_sip_interface(name, line);
            if (name[0] != '\0')
                copyName(lc.current_voip_interface, kNameSize, name);
            else
                qlx_retreive_voip_if_name(lc.current_voip_interface, kNameSize);
        }
        QLX_SIP_LOG(QLX_LOG_INFO, " [nPort %d] current_voip_interface %s \n", line,
                    lc.current_voip_interface);
    }
    char* second = ports[1].current_voip_interface;
    // Two interfaces are counted only when the second name is present and different: "eth0" and
    // "eth1" give 2, "eth0" twice gives 1, and "eth0" with an empty second name gives 1 after the
    // first name is copied over.
    if (std::strcmp(second, ports[0].current_voip_interface) != 0) {
        if (second[0] != '\0')
            state.interfaces = 2;
        else
            copyName(second, kNameSize, ports[0].current_voip_interface);
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "%s: max_itf_num:%d\n", __func__, state.interfaces);
    sua_set_itf_count(state.interfaces);
}

namespace callmgr {

// Leaves the interface's current address in the caller's buffer, which must be large enough for
// the lookup; the callers of qlx_get_localip_for_voip here use 128 bytes.
bool voipAddressChanged(int itf, char* address) {
    TessivoCore& lc = ports[itf];
    if (lc.current_voip_interface[0] == '\0')
        qlx_retreive_voip_if_name(lc.current_voip_interface, kNameSize);
    // Cleared first, so a lookup that writes nothing compares as an empty address and not as
    // whatever the caller's buffer held.
    address[0] = '\0';
    qlx_get_localip_for_voip(lc.current_voip_interface, address);
    return std::strcmp(address, lc.bound_voip_ipaddress) != 0;
}

// Returns after the first difference, since one restart sets up all interfaces again and a second
// request in the same pass would add nothing.
void checkVoipInterfaces() {
    for (int itf = 0; itf < daemonState().interfaces; ++itf) {
        TessivoCore& lc = ports[itf];
        if (lc.current_voip_interface[0] == '\0') {
            qlx_retreive_voip_if_name(lc.current_voip_interface, kNameSize);
            // The SIP layer was started without an interface for this entry, so finding a name now
            // calls for a restart, here with a delay of 1000 ms.
            if (lc.current_voip_interface[0] != '\0') {
                QLX_SIP_LOG(QLX_LOG_INFO,
                            "Got voip interface name, restart voip![restart Pelagon]%s %d\n\n",
                            __func__, __LINE__);
                requestRestart(1000);
                return;
            }
        }
        char address[kAddressText] = {};
        qlx_get_localip_for_voip(lc.current_voip_interface, address);
        // Compared as text with the address recorded at the last start. The delay is 3000 ms here,
        // longer than for a newly found interface.
        if (std::strcmp(address, lc.bound_voip_ipaddress) != 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "Got new local IP, restart voip![restart Pelagon]%s %d\n\n",
                        __func__, __LINE__);
            requestRestart(3000);
            return;
        }
    }
}

}  // namespace callmgr
