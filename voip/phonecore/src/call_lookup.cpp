// Which line and session an event belongs to: the call slot that holds its call, or for a
// new INVITE the admission rules (forwarding, do-not-disturb, busy, call waiting), for a
// request outside calls the line it is addressed to.
#include <cstdlib>
#include <cstring>
#include <string>

#include "callmgr/dialplan_help.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/voip_ports.h"
#include "incoming_internal.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/call_log.h"
#include "phonecore/calls.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/line_core.h"
#include "phonecore/local_time.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace {

namespace flash = callmgr::flash;

// Size of a forwarding target URI.
constexpr std::size_t kForwardUriSize = 256;

bool isFxsLine(int chid) {
    const int first = static_cast<int>((g_VoIP_Feature[1] >> 9) & 0x7u);
    const int count = static_cast<int>((g_VoIP_Feature[1] >> 4) & 0x1Fu);
    return chid >= first && chid < first + count;
}

char* copyText(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(sipc_mem_alloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

char* nameAddrText(const sipc_name_addr* party) {
    char* text = nullptr;
    if (party == nullptr || sipc_name_addr_format(party, &text) != 0) return copyText("");
    return text;
}

[[noreturn]] void outOfMemory() {
    QLX_SIP_LOG(QLX_LOG_ERROR, "out of memory for a call log entry\n");
    std::exit(EXIT_FAILURE);
}

// A missed call refused as busy: one entry at the end of the line's list, the oldest
// dropped beyond the line's limit.
void addMissedCall(TessivoCore* lc, const sipc_message_record* invite) {
    auto* entry = static_cast<tessivo_call_log*>(sipc_mem_alloc(sizeof(tessivo_call_log)));
    if (entry == nullptr) outOfMemory();
    std::memset(entry, 0, sizeof *entry);
    entry->lc = lc;
    entry->direction = CALL_INCOMING;
    entry->status = CALL_LOG_MISSED;
    entry->from = nameAddrText(invite->from);
    entry->to = nameAddrText(invite->to);
    const std::time_t now = phonecore::wallNow();
    char date[32];
    entry->start_date = copyText(ctime_r(&now, date) != nullptr ? date : "");
    entry->duration = 0;
    if (entry->from == nullptr || entry->to == nullptr || entry->start_date == nullptr)
        outOfMemory();
    if (sipc_list_insert_at(&lc->call_logs, entry, -1) < 0) {
        tessivo_call_log_free(entry);
        return;
    }
    while (sipc_list_count(&lc->call_logs) > lc->max_call_logs && lc->max_call_logs >= 0) {
        auto* oldest = static_cast<tessivo_call_log*>(sipc_list_element_at(&lc->call_logs, 0));
        sipc_list_delete_at(&lc->call_logs, 0);
        tessivo_call_log_free(oldest);
    }
}

// Answers the INVITE with 302 to `number` made a URI by the line's dial plan; a number
// that gives no URI is refused as busy.
void forward(TessivoCore* lc, const sua_event* event, const std::string& number) {
    char uri[kForwardUriSize] = {};
    if (DialPlanNumberToUri(lc, number.c_str(), uri, sizeof uri, ".") != 0 || uri[0] == '\0') {
        QLX_SIP_LOG(QLX_LOG_WARNING, "forward target %s is no URI\n", number.c_str());
        phonecore::answerRequest(event, 486);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "forward to %s", uri);
    phonecore::SuaLock lock;
    sipc_message_record* answer = nullptr;
    if (sua_call_make_answer(event->tid, 302, &answer) != 0 || answer == nullptr) return;
    sipc_message_add_contact(answer, uri);
    sua_call_post_answer(event->tid, 302, answer);
}

// The line is busy for the new INVITE: forwarded on busy, or refused with 486 and a missed
// call.
void refuseBusy(TessivoCore* lc, const sua_event* event) {
    const int chid = lc->chid;
    const std::string busyNumber(flash::readText(flash::cfb_number, chid));
    if (flash::read(flash::cfb_enable, chid) != 0 && !busyNumber.empty()) {
        QLX_SIP_LOG(QLX_LOG_INFO, "busy forward\n");
        forward(lc, event, busyNumber);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_WARNING, "busy here [%d]\n", chid);
    {
        phonecore::SuaLock lock;
        sua_call_post_answer(event->tid, 486, nullptr);
    }
    addMissedCall(lc, event->request);
}

// A second call while talking: only as a waiting call on an FXS line with call waiting on.
bool admitsWaitingCall(TessivoCore* lc) {
    const int chid = lc->chid;
    if (flash::read(flash::cfb_enable, chid) != 0 &&
        !flash::readText(flash::cfb_number, chid).empty())
        return false;
    const int active = GetActiveSession(chid);
    const tessivo_call* talking = active >= 0 ? lc->call[active] : nullptr;
    return lc->call_waiting == 1 && talking != nullptr && talking->state == LCStateConnected &&
           isFxsLine(chid) && flash::read(flash::cfu_enable, chid) != 2;
}

int admitInvite(TessivoCore* ports, int* chid, int* ssid, sua_event* event) {
    bool answered = false;
    *chid = phonecore::channelForRequest(ports, event, &answered);
    if (*chid < 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "No channel number is matched from request\n");
        // An INVITE nobody answers is resent for 32 s: tell the caller there is no such user.
        if (!answered) phonecore::answerRequest(event, 404);
        return -1;
    }
    TessivoCore* lc = &ports[*chid];
    const std::string unconditional(flash::readText(flash::cfu_number, *chid));
    if (flash::read(flash::cfu_enable, *chid) == 1 && !unconditional.empty()) {
        QLX_SIP_LOG(QLX_LOG_INFO, "unconditional forward\n");
        forward(lc, event, unconditional);
        return -1;
    }
    if (GetSysState(*chid) == SYS_STATE_ATT_TRANSFR_ONHOOK) {
        // The transfer still waiting for its NOTIFY is given up.
        tessivo_core_terminate_session(lc, 0, 0);
        tessivo_core_terminate_session(lc, 1, 0);
        SetSysState(*chid, SYS_STATE_IDLE);
    }
    bool admitted = false;
    if (tessivo_dnd_active(*chid) == 0) {
        switch (GetSysState(*chid)) {
            case SYS_STATE_CONNECT:
                admitted = admitsWaitingCall(lc);
                break;
            case SYS_STATE_FXO_CONNECT:
                admitted = (g_VoIP_Feature[1] & 0xC000u) == 0x8000u;
                break;
            case SYS_STATE_IDLE:
                admitted = true;
                break;
            default:
                break;
        }
    }
    if (admitted) {
        const int idle = GetIdleSession(*chid);
        if (idle == 0 || idle == 1) {
            *ssid = idle;
            return 0;
        }
    }
    refuseBusy(lc, event);
    return -1;
}

}  // namespace

int tessivo_process_call(TessivoCore* ports, int* chid, int* ssid, sua_event* event) {
    // Call ids are positive; a call not started yet carries -1 and matches no event.
    if (event->cid > 0) {
        for (int line = 0; line < g_MaxVoIPPorts; ++line) {
            for (int slot = 0; slot < TESSIVO_CALL_SLOTS; ++slot) {
                const tessivo_call* call = ports[line].call[slot];
                if (call != nullptr && call->cid == event->cid) {
                    *chid = line;
                    *ssid = slot;
                    return 0;
                }
            }
        }
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n tessivo_process_call p_chid[%d] ssid[%d]\n", *chid, *ssid);
    switch (event->type) {
        case SUA_CALL_INVITE:
            return admitInvite(ports, chid, ssid, event);
        case SUA_CALL_RELEASED:
            return -1;
        case SUA_MESSAGE_NEW: {
            bool answered = false;
            *chid = phonecore::channelForRequest(ports, event, &answered);
            if (*chid < 0) {
                if (!answered) phonecore::answerRequest(event, 404);
                return -1;
            }
            *ssid = GetIdleSession(*chid);
            return 0;
        }
        default:
            QLX_SIP_LOG(QLX_LOG_WARNING, "invalid event (%d): cid = %d, did = %d\n", event->type,
                        event->cid, event->did);
            return -1;
    }
}
