// Host routes to the media peers of a line's calls through its VoIP interface, set by the
// system's route program.
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "callmgr/voip_ports.h"
#include "onu/rooted_path.h"
#include "phonecore/host_routes.h"
#include "phonecore/media.h"
#include "phonecore/uglib.h"
#include "slot_media_records.h"

namespace {

// The route program's run for the slot's media peer: "add" or "del". 1 when it was run, 0
// when the slot's media records could not be built or the peer has no IPv4 address.
int runRoute(TessivoCore* lc, int ssid, const char* action, const char* caller) {
    phonecore::SlotMediaRecords records;
    if (phonecore::buildSlotMediaRecords(records, lc, ssid) != 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s: GetRtpCfgFromSession failed\n", caller);
        return 0;
    }
    const vnh_rtp_config_t& rtp = records.rtp;
    // Host routes are IPv4 routes: a peer over IPv6 leaves the IPv4 address at 0, which
    // would make a route for 0.0.0.0 through the VoIP interface. IPv6 media follows the
    // interface's own IPv6 routes.
    if (rtp.ipv6 != 0 || rtp.remIp == 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "%s: no IPv4 media peer, no host route\n", caller);
        return 0;
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &rtp.remIp, address, sizeof address);
    const char* device = lc->current_voip_interface;
    if (strcmp(action, "add") == 0) {
        printf("ssid=%d\n", ssid);
        printf("rtp chid=%d rtp sid=%d rtp remIp=%08x rtp remPort=%d rtp extIp=%08x rtp extPort=%d",
               rtp.chid, rtp.sid, ntohl(rtp.remIp), rtp.remPort, ntohl(rtp.extIp), rtp.extPort);
        printf("voip_interface %s\n", device);
    }
    printf("%s %s\n", address, address);
    printf("%s %s %s %s %s %s %s\n", action, "-net", address, "netmask", "255.255.255.255", "dev",
           device);
    const std::string program = onu::rootedPath("/bin/route");
    qlx_run_commandl(program.c_str(), 7, 1, action, "-net", address, "netmask", "255.255.255.255",
                     "dev", device);
    return 1;
}

}  // namespace

int qlx_add_voip_interface_route(TessivoCore* lc, int ssid) {
    if (lc->current_voip_interface[0] == '\0' || strcmp(lc->current_voip_interface, "br0") == 0)
        printf("no voip interface setting. it use %s.\n", lc->current_voip_interface);
    return runRoute(lc, ssid, "add", __func__);
}

int qlx_del_voip_interface_route(TessivoCore* lc, int ssid) {
    // The route stays while another line still has media running towards a peer.
    for (int line = 0; line < g_MaxVoIPPorts && lc->ports; ++line) {
        const TessivoCore& core = lc->ports[line];
        printf("check chid = %d current chid = %d\n", core.chid, lc->chid);
        if (core.chid == lc->chid) continue;
        for (int slot = 0; slot < TESSIVO_CALL_SLOTS; ++slot) {
            if (core.stream_running[slot] != 1) continue;
            printf("channel %d session %d still in use\n", core.chid, tessivo_dsp_session(slot));
            return 0;
        }
    }
    return runRoute(lc, ssid, "del", __func__);
}
