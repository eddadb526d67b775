// Fuzz target: a TR-069 request as any datagram may bring it, answered on two line cores
// without configuration (the answers go to a client socket that is not there).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "callmgr/cwmp_channel.h"
#include "callmgr/debug_mask.h"
#include "callmgr/line_cores.h"
#include "callmgr/voip_ports.h"
#include "voiceapi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A root that does not exist: the answers' client socket is never there.
    setenv("ONU_ROOT", "/nonexistent/onu-fuzz-cwmp", 1);
    qlx_debug_mask = 0;
    vnh_GetVoIPFeature();
    g_MaxVoIPPorts = 2;
    for (int chid = 0; chid < MAX_VOIP_PORTS; ++chid) ports[chid].chid = chid;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    cwmpEvtMsg msg{};
    std::memcpy(msg.bytes, data, size < sizeof msg.bytes ? size : sizeof msg.bytes);
    solarSendResponseToCwmp(&msg);
    return 0;
}
