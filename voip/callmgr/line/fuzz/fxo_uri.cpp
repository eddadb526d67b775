// Fuzz target: the local URI of an incoming dialog, as any peer's To header may bring it,
// tested for the "fxo<N>_to_fxs" user of a call from the unit's FXO port.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "callmgr/fxo_calls.h"
#include "callmgr/line_cores.h"
#include "sipcore/name_addr.h"
#include "voiceapi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One FXS line and two FXO ports.
    g_VoIP_Feature[1] = (1u << 4) | 2u;
    std::snprintf(ports[0].bound_voip_ipaddress, sizeof ports[0].bound_voip_ipaddress, "192.0.2.1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sipc_name_addr* uri = nullptr;
    if (sipc_name_addr_create(&uri) != 0) return 0;
    if (sipc_name_addr_parse_text(uri, text.c_str()) == 0) {
        const int port = qlx_fxo_to_fxs_port_from_uri(uri);
        if (port < -1 || port > 1) std::abort();
    }
    sipc_name_addr_destroy(uri);
    return 0;
}
