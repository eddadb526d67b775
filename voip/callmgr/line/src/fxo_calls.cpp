// Internal calls from the unit's FXO port to an FXS line, known by their "fxo<N>_to_fxs"
// user at the unit's own address.
#include "callmgr/fxo_calls.h"

#include <cstring>
#include <string_view>

#include "callmgr/line_cores.h"
#include "sipcore/dialog.h"
#include "sipcore/name_addr.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "voiceapi.h"

namespace {

constexpr std::string_view kPrefix = "fxo";
constexpr std::string_view kSuffix = "_to_fxs";
// Port numbers are small; more digits than this is not a port.
constexpr std::size_t kMaxPortDigits = 2;

// The FXO ports of the unit: the ports that follow the FXS ones in the feature word.
int fxoPortCount() {
    const uint32_t word = g_VoIP_Feature[1];
    return static_cast<int>((word & 0xfu) + ((word >> 12) & 0x1u));
}

// N of "fxo<N>_to_fxs", or -1.
int portOfUser(std::string_view user) {
    if (user.size() <= kPrefix.size() + kSuffix.size()) return -1;
    if (user.substr(0, kPrefix.size()) != kPrefix) return -1;
    if (user.substr(user.size() - kSuffix.size()) != kSuffix) return -1;
    const std::string_view digits =
        user.substr(kPrefix.size(), user.size() - kPrefix.size() - kSuffix.size());
    if (digits.empty() || digits.size() > kMaxPortDigits) return -1;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        port = port * 10 + (c - '0');
    }
    return port;
}

}  // namespace

int qlx_fxo_to_fxs_port_from_uri(const sipc_name_addr* uri) {
    if (uri == nullptr) return -1;
    if (std::strcmp(uri->url.host, ports[0].bound_voip_ipaddress) != 0) return -1;
    const int port = portOfUser(uri->url.user);
    // The port indexes the configuration's line records: only the unit's own FXO ports.
    if (port < 0 || port >= fxoPortCount()) return -1;
    return port;
}

int qlx_call_fxo_to_fxs_port(const tessivo_call* call) {
    if (call == nullptr || call->did <= 0) return -1;
    int port = -1;
    sua_lock_context();
    sua_call_rec* record = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_lookup(call->did, &record, &dialog) == 0 && dialog != nullptr &&
        dialog->dialog != nullptr)
        port = qlx_fxo_to_fxs_port_from_uri(dialog->dialog->local_uri);
    sua_unlock_context();
    return port;
}
