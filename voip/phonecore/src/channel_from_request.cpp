// The line a new request is addressed to: a direct IP call, an internal call between the
// unit's own ports, or a registered user of a line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/voip_ports.h"
#include "incoming_internal.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/line_core.h"
#include "phonecore/proxy_config.h"
#include "phonecore/uglib.h"
#include "request_source.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipua/sua_events.h"
#include "voiceapi.h"

namespace phonecore {

namespace {

namespace flash = callmgr::flash;

// The From user the unit's FXS ports use when they call its FXO port.
constexpr const char* kFxsToFxoUser = "fxstofxo";

// The FXS lines of the unit per the voice library's feature word: first line in bits 9-11,
// count in bits 4-8 of word 1.
int firstFxsLine() {
    return static_cast<int>((g_VoIP_Feature[1] >> 9) & 0x7u);
}
int fxsLineCount() {
    return static_cast<int>((g_VoIP_Feature[1] >> 4) & 0x1Fu);
}

// The line of the line's first registered configuration whose proxy block's user is
// `user`, or -1.
int registeredUserLine(TessivoCore* lc, const char* user) {
    for (int i = 0; sipc_list_past_end(&lc->proxies, i) == 0; ++i) {
        auto* cfg = static_cast<tessivo_proxy_config*>(sipc_list_element_at(&lc->proxies, i));
        if (cfg == nullptr || !cfg->registered) continue;
        const int line = cfg->lc != nullptr ? cfg->lc->chid : lc->chid;
        if (flash::readText(flash::user, line, cfg->index) != user) continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "match  proxy->number %s chid %d\n", user, line);
        return line;
    }
    return -1;
}

// fxsport_flag bit: the line refuses direct calls.
constexpr std::uint32_t kRefuseDirectCalls = 0x1u;

bool refusesDirectCalls(int line) {
    return (flash::read(flash::fxsport_flag, line) & kRefuseDirectCalls) != 0;
}

// -1 after refusing a direct call (603).
int refuseDirectCall(sua_event* event, bool* answered) {
    QLX_SIP_LOG(QLX_LOG_WARNING, "reject direct ip call\n");
    answerRequest(event, 603);
    *answered = true;
    return -1;
}

}  // namespace

int channelForRequest(TessivoCore* ports, sua_event* event, bool* answered) {
    *answered = false;
    const sipc_message_record* request = event->request;
    if (request == nullptr) return -1;
    const char* user = request->req_uri.user;
    if (user[0] == '\0') return refusesDirectCalls(0) ? refuseDirectCall(event, answered) : 0;
    // The names the unit's own ports call each other by count only when the request comes
    // from the unit itself; from anywhere else they are users like any other.
    const std::string source = requestSource(request);
    const bool internal = isOwnAddress(ports, g_MaxVoIPPorts, source);
    const char* fromUser = request->from != nullptr ? request->from->url.user : "";
    if (internal && std::strcmp(fromUser, kFxsToFxoUser) == 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, " dial to fxo \n");
        const int fxo = fxsLineCount() + firstFxsLine();
        if (fxo < g_MaxVoIPPorts) return fxo;
        QLX_SIP_LOG(QLX_LOG_WARNING, "no fxo line for internal call\n");
    }
    for (int chid = 0; chid < g_MaxVoIPPorts; ++chid) {
        char internalUser[16];
        std::snprintf(internalUser, sizeof internalUser, "fxs%d", chid + 1);
        if (internal && std::strcmp(user, internalUser) == 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n recevie  internal call invite port=%d******\n", chid);
            return chid;
        }
        const int line = registeredUserLine(&ports[chid], user);
        if (line < 0) continue;
        // A call for the line's number that did not come through one of the line's servers
        // (its registrar or outbound proxy) was sent straight to the unit by whoever
        // reaches its port: a direct call like one without a number, whatever number the
        // sender wrote.
        if (!internal && refusesDirectCalls(line) && !isLineServer(&ports[line], source))
            return refuseDirectCall(event, answered);
        return line;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "not match any number \n");
    return -1;
}

}  // namespace phonecore

int GetChannelFromRequest(TessivoCore* ports, sua_event* event) {
    bool answered = false;
    return phonecore::channelForRequest(ports, event, &answered);
}
