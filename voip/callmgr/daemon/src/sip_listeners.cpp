// The SIP listening sockets of the VoIP interfaces.
#include "callmgr/sip_listeners.h"

#include <cstring>

#include "callmgr/daemon_state.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_cores.h"
#include "callmgr/voip_ports.h"
#include "phonecore/uglib.h"
#include "sipua/sua.h"

namespace flash = callmgr::flash;

namespace {

constexpr int kUdp = 17;
constexpr int kFamilyIpv4 = 2;
constexpr int kFamilyIpv6 = 10;
constexpr uint32_t kIpv6Flag = 0x2000000;
constexpr const char* kNoAddress = "127.0.0.1";

}  // namespace

int qlx_set_tessivo_sua_listen_port(int protocol, const char* address, int port, int family,
                                    int /*secure*/, int itf_num) {
    const int socket = sua_open_listener(protocol, address, port, family, 0, itf_num);
    if (socket < 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "Fail to bind socket! (itf_num: %d)\n", itf_num);
        return -1;
    }
    // Without an address only the listener is opened. With one, the address is also set as an
    // option, numbered 12 for IPv6 and 8 otherwise, and as the interface's public contact.
    if (address != nullptr) {
        sua_option_set(family == kFamilyIpv6 ? 12 : 8, const_cast<char*>(address), itf_num);
        sua_set_public_contact(address, port, itf_num);
    }
    return socket;
}

namespace callmgr {

int openVoipListeners() {
    const int family = (flash::rfcFlags() & kIpv6Flag) != 0 ? kFamilyIpv6 : kFamilyIpv4;
    const int interfaces = daemonState().interfaces;
    for (int itf = 0; itf < interfaces; ++itf) {
        TessivoCore& lc = ports[itf];
        // Two interfaces that both have only the loopback address would bind the same address, so
        // the later one reuses the first socket. Interface 0 is handled first, so that socket is
        // already set.
        if (itf > 0 && std::strcmp(lc.bound_voip_ipaddress, kNoAddress) == 0 &&
            std::strcmp(ports[0].bound_voip_ipaddress, kNoAddress) == 0) {
            lc.sip_socket = ports[0].sip_socket;
            continue;
        }
        const int port = static_cast<int>(flash::read(flash::sip_port, itf));
        const int socket =
            qlx_set_tessivo_sua_listen_port(kUdp, lc.bound_voip_ipaddress, port, family, 0, itf);
        // Subtracting from -1 keeps the result negative for interface 0 too, apart from the 0 that
        // means success.
        if (socket < 0) return -1 - itf;
        lc.sip_socket = socket;
    }
    if (interfaces == 1)
        for (int line = 1; line < g_MaxVoIPPorts; ++line)
            ports[line].sip_socket = ports[0].sip_socket;
    return 0;
}

}  // namespace callmgr
