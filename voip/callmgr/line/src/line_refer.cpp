// The URI of a call's far end, as the target of a transfer by hanging up.
#include "line_refer.h"

#include <cstdio>

#include "callmgr/dialplan_help.h"
#include "phonecore/call.h"
#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"

namespace callmgr::line {

namespace {

// The remote URI of the call's dialog, under the user-agent layer's lock.
std::string dialogRemoteUri(int did) {
    std::string uri;
    if (did <= 0) return uri;
    sua_lock_context();
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_lookup(did, &call, &dialog) == 0 && dialog != nullptr &&
        dialog->dialog != nullptr && dialog->dialog->remote_uri != nullptr) {
        char* text = nullptr;
        if (sipc_url_format(&dialog->dialog->remote_uri->url, &text) == 0 && text != nullptr)
            uri = text;
        sipc_mem_release(text);
    }
    sua_unlock_context();
    return uri;
}

}  // namespace

std::string callTargetUri(TessivoCore* lc, int ssid) {
    const tessivo_call* call = lc->call[ssid];
    if (call == nullptr) return {};
    std::string uri = dialogRemoteUri(call->did);
    if (!uri.empty() || call->to == nullptr || call->to[0] == '\0') return uri;
    char text[kReferToSize];
    std::snprintf(text, sizeof text, "%s", call->to);
    if (DialPlanAddProxyToUri(lc, text, sizeof text) != 0) return {};
    return text;
}

}  // namespace callmgr::line
