// An admitted INVITE: its call record, its SDP answer, its caller ID, the 180 Ringing and
// the ring (or, for a waiting call, the waiting call's caller ID and tone) on the line.
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/alarm_clock.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/log_init.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "other_session.h"
#include "phonecore/call.h"
#include "phonecore/call_control.h"
#include "phonecore/call_headers.h"
#include "phonecore/caller_id.h"
#include "phonecore/calls.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/line_core.h"
#include "phonecore/line_identity.h"
#include "phonecore/local_profile.h"
#include "phonecore/local_time.h"
#include "phonecore/phone_globals.h"
#include "phonecore/proxy_config.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "request_source.h"
#include "sipcore/alloc.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/replaces.h"
#include "sipcore/sdp_message.h"
#include "sipcore/url.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_sdp.h"
#include "sipua/sua_services.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace {

namespace flash = callmgr::flash;

// The longest the main thread waits for a waiting call's caller ID to go out, and how
// often it asks the voice library.
constexpr long kCallerIdWaitMs = 3000;
// 50 ms between queries, which makes about 60 of them at most within the 3000 ms limit.
constexpr useconds_t kCallerIdPollUs = 50000;
// Bits of the caller-ID mode word.
constexpr unsigned kRingWithoutCallerId = 0x200;

// Texts of the INVITE the handling releases at its end.
struct InviteTexts {
    // The fields start as null and the destructor runs on every return, so the refusals with 486,
    // 500 or an SDP status need no cleanup of their own for these texts.
    char* from = nullptr;
    char* to = nullptr;
    sdp_message_record* sdp = nullptr;

    ~InviteTexts() {
        sipc_mem_release(from);
        sipc_mem_release(to);
        if (sdp != nullptr) sdp_message_destroy(sdp);
    }
};

// The caller owns the returned text and has to release it. It is null for a missing party, and may
// stay null when formatting fails, which is why users pass it through orEmpty.
char* nameAddrText(const sipc_name_addr* party) {
    char* text = nullptr;
    if (party != nullptr) sipc_name_addr_format(party, &text);
    return text;
}

const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// The value of the message's first header of that name, or null.
const char* headerValue(const sipc_message_record* message, const char* name) {
    sipc_header_record* header = nullptr;
    if (sipc_message_find_header(message, name, 0, &header) < 0 || header == nullptr)
        return nullptr;
    // The value is not a copy made for the caller, so users of this function add it to other
    // messages or compare it but do not release it.
    return sipc_header_value_get(header);
}

// The configuration the call came through: the main, else the backup configuration whose
// registrar's host is the host of the To URI.
tessivo_proxy_config* proxyOfCall(TessivoCore* lc, const sipc_message_record* invite) {
    if (invite->to == nullptr) return nullptr;
    const char* host = invite->to->url.host;
    // The order gives the main configuration precedence: when both registrars have the same host,
    // the main one is returned.
    tessivo_proxy_config* candidates[] = {lc->main_proxy, lc->backup_proxy};
    for (int index = 0; index < 2; ++index) {
        tessivo_proxy_config* cfg = candidates[index];
        if (cfg == nullptr) continue;
        const std::string registrar = phonecore::hostOfUri(cfg->reg_proxy);
        // An empty registrar host is skipped, so an unset configuration cannot match an empty To
        // host. Host names compare without regard to case.
        if (!registrar.empty() && strcasecmp(registrar.c_str(), host) == 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "record used proxy in call index %d\n", index);
            return cfg;
        }
    }
    return nullptr;
}

// Answers the INVITE with a final status and no body.
void answerInvite(const sua_event* event, int status) {
    // The lock is held until the function returns and so covers the whole call into the user-agent
    // layer. Callers must not wrap this function in a lock scope of their own unless SuaLock
    // allows nesting.
    phonecore::SuaLock lock;
    sua_call_post_answer(event->tid, status, nullptr);
}

// The session that the INVITE's Replaces names, found on any line; false when none.
bool replacedSession(TessivoCore* lc, int cid, TessivoCore** line, int* slot) {
    // Without a ports pointer the start of the array is worked out from the line itself: for chid
    // 2, lc - 2 is element 0. This holds only while each core sits in the array at the index of
    // its chid.
    TessivoCore* ports = lc->ports != nullptr ? lc->ports : lc - lc->chid;
    for (int chid = 0; chid < g_MaxVoIPPorts; ++chid) {
        for (int s = 0; s < TESSIVO_CALL_SLOTS; ++s) {
            const tessivo_call* call = ports[chid].call[s];
            // Every line is searched, since the call to be replaced may be on a different line
            // from the one the INVITE came in on.
            if (call != nullptr && call->cid == cid) {
                *line = &ports[chid];
                *slot = s;
                return true;
            }
        }
    }
    return false;
}

// Ends the call a Replaces header names; true when the new call takes its place.
bool endReplacedCall(TessivoCore* lc, const sipc_message_record* invite) {
    if (invite->replaces == nullptr) return false;
    char* text = nullptr;
    sipc_replaces_format(invite->replaces, &text);
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_inc_new_call replaces=%s\n", orEmpty(text));
    int matched = -1;
    if (text != nullptr) {
        // The scope ends right after the match, so the lock is no longer held when the replaced
        // session is terminated below.
        phonecore::SuaLock lock;
        matched = sua_call_match_replaces(text);
    }
    sipc_mem_release(text);
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_inc_new_call match_cid=%d\n", matched);
    TessivoCore* line = nullptr;
    int slot = -1;
    // A negative match skips the search, which could otherwise hit a call whose cid holds the same
    // negative number. On false the INVITE is handled as an ordinary new call.
    if (matched < 0 || !replacedSession(lc, matched, &line, &slot)) {
        QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_inc_new_call replace not match any call\n");
        return false;
    }
    // Uses the line and slot that the search found, not the new call's own, as the two can differ.
    tessivo_core_terminate_session(line, slot, 0);
    return true;
}

// Sends 180 Ringing with the call-presentation headers.
void sendRinging(TessivoCore* lc, const sua_event* event, const tessivo_proxy_config* cfg) {
    const sipc_message_record* invite = event->request;
    phonecore::SuaLock lock;
    sipc_message_record* ringing = nullptr;
    // Without an answer message no 180 is sent, and the caller is not told; the line still rings
    // for the call.
    if (sua_call_make_answer(event->tid, 180, &ringing) != 0 || ringing == nullptr) return;
    for (const char* name : {"History-Info", "Diversion"})
        if (const char* value = headerValue(invite, name))
            sipc_message_add_header(ringing, name, value);
    const char* supported = headerValue(invite, "Supported");
    // Bit 0 of the flags, when set, keeps these headers out. Require with 100rel and a sequence
    // number ask the caller to confirm the 180 with a PRACK request, so they are added only after
    // looking at what its Supported header offers.
    if ((flash::rfcFlags() & 0x1u) == 0 && supported != nullptr &&
        strncasecmp(supported, "100rel", 6) == 0) {
        sipc_message_add_header(ringing, "Require", "100rel");
        sipc_message_add_header(ringing, "Rseq", "1");
    }
    sipc_message_add_header(ringing, "Supported", tessivo_supported_value(lc).c_str());
    // cfg is null when no registrar matched the To host; the 180 then goes out without an
    // identity, even though the call itself uses the default proxy.
    if (cfg != nullptr)
        sipc_message_add_header(ringing, "P-Preferred-Identity",
                                tessivo_line_identity(lc, cfg).c_str());
    tessivo_add_allow_headers(ringing);
    sua_call_post_answer(event->tid, 180, ringing);
}

long elapsedMs(const timespec& since) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still gives the right sum: from 10.9 s to 12.1 s it
    // is 2000 - 800 = 1200 ms. The monotonic clock keeps a change of the wall clock out of the
    // result.
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// The caller ID of a waiting call goes out in the voice path; the main thread waits for
// it, but never beyond kCallerIdWaitMs.
void sendWaitingCallerId(int chid) {
    vnh_GenCidAndFxsRing(chid, 1, phonecore::callerIdNumber(), nullptr, phonecore::callerIdName(),
                         1, 0);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int state = -1;
    // Ends when the state reads 0 or the query itself fails. The query comes before the sleep, so
    // a caller ID that is already out costs no delay.
    while (vnh_GetFskCidState(chid, &state) == 0 && state != 0) {
        if (elapsedMs(start) >= kCallerIdWaitMs) {
            QLX_SIP_LOG(QLX_LOG_WARNING, "caller id of waiting call not done after %ld ms\n",
                        kCallerIdWaitMs);
            // Giving up is not an error for the call: present goes on to play the waiting tone.
            break;
        }
        usleep(kCallerIdPollUs);
    }
}

// Rings the line for the call, or signals it as a waiting call.
void present(TessivoCore* lc, int ssid, const char* date) {
    const int chid = lc->chid;
    const bool dtmf = phonecore::dtmfCallerId(lc);
    const bool plainRing = (lc->caller_id_mode & kRingWithoutCallerId) != 0;
    if (GetSysState(chid) == SYS_STATE_IDLE) {
        SetSysState(chid, SYS_STATE_RINGING);
        // The plain ring is tested first and so wins over either kind of caller ID.
        if (plainRing) {
            vnh_SetRingFxs(chid, 1);
        } else if (dtmf) {
            // The DTMF form carries the number alone; date and name are passed only in the other
            // form.
            vnh_GenCidAndFxsRing(chid, 0, phonecore::callerIdNumber(), nullptr, nullptr, 0, 0);
        } else {
            vnh_GenCidAndFxsRing(chid, 1, phonecore::callerIdNumber(), date,
                                 phonecore::callerIdName(), 0, 0);
        }
        return;
    }
    // The caller ID is sent only if the mode allows it, the line has it enabled for waiting calls
    // and it is not of the DTMF kind. The tone below is played in every case.
    if (!plainRing && g_cw_caller_id[chid] != 0 && !dtmf) sendWaitingCallerId(chid);
    // The tone goes to the line's other session, not to the session of the waiting call itself.
    vnh_SetPlayTone(chid, phonecore::otherSession(ssid), 27, 1, 0);
}

}  // namespace

// Returns 0 on every path, refusals included, so the result does not tell whether a call was set
// up; lc->call[ssid] does. The order matters: a replaced call is ended first, then the slot is
// checked, the call created, the SDP settled, and only then is anything sent to the caller or rung
// on the line.
int tessivo_inc_new_call(TessivoCore* lc, int ssid, sua_event* event) {
    const int chid = lc->chid;
    const sipc_message_record* invite = event->request;
    if (invite == nullptr) return 0;
    // Eight digits of month, day, hour and minute plus the terminator: 5 March, 14:07 becomes
    // 03051407.
    char date[9] = {};
    const std::tm local = phonecore::localNow();
    std::strftime(date, sizeof date, "%m%d%H%M", &local);
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_inc_new_call \n");
    InviteTexts texts;
    texts.from = nameAddrText(invite->from);
    texts.to = nameAddrText(invite->to);
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_inc_new_call to_url is %s \n", orEmpty(texts.to));
    QLX_SIP_LOG(QLX_LOG_INFO, "tessivo_inc_new_call from_url is %s \n", orEmpty(texts.from));
    const bool replacing = endReplacedCall(lc, invite);
    {
        phonecore::SuaLock lock;
        texts.sdp = sua_sdp_of_message(invite);
    }
    if (texts.sdp == nullptr) QLX_SIP_LOG(QLX_LOG_INFO, "%s:sdp_msg is null\n", __func__);

    if (lc->call[ssid] != nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "The call[%d] is BUSY now !!\n", chid);
        answerInvite(event, 486);
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n tessivo_inc_new call end !! \n");
        return 0;
    }
    // The configuration the INVITE came through names the account in the 180; without one
    // the call still goes out through the default proxy.
    tessivo_proxy_config* const cfg = proxyOfCall(lc, invite);
    tessivo_call* call =
        tessivo_call_new_incoming(lc, ssid, orEmpty(texts.from), orEmpty(texts.to), invite->from,
                                  invite->to, event->cid, event->did);
    if (call == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s: create call failed\n", __func__);
        answerInvite(event, 500);
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n tessivo_inc_new call end !! \n");
        return 0;
    }
    // From here the slot refers to the call, so a later refusal has to free the call and clear the
    // slot again.
    lc->call[ssid] = call;
    // An INVITE without SDP leaves the offer to this side; the flag records that for the later
    // answer.
    call->no_offer = texts.sdp == nullptr ? 1 : 0;
    call->proxy = cfg;
    // Only call->proxy falls back to the default. cfg stays null, and sendRinging relies on that
    // to leave out the identity header.
    if (cfg == nullptr) {
        std::printf("used_proxy is null");
        call->proxy = lc->default_proxy;
    }

    // Has to come before present, which reads the number and name that this derives.
    phonecore::deriveCallerId(lc, invite, texts.from);

    sdp_context* ctx = call->sdpctx;
    // 200 stands for no objection. An INVITE without SDP never changes it, so only a failed
    // negotiation leads to the refusal below.
    int status = 200;
    if (texts.sdp == nullptr) {
        // There is no offer to answer, so all that is done is to fill in a missing local address
        // from the line's VoIP interface; an address already set is kept.
        if (ctx != nullptr && (ctx->local_address == nullptr || ctx->local_address[0] == '\0')) {
            char address[TESSIVO_INTERFACE_SIZE] = {};
            if (qlx_get_localip_for_voip(lc->current_voip_interface, address) == 0) {
                const std::size_t size = std::strlen(address) + 1;
                if (auto* copy = static_cast<char*>(sipc_mem_alloc(size))) {
                    std::memcpy(copy, address, size);
                    sipc_mem_release(ctx->local_address);
                    ctx->local_address = copy;
                }
            }
        }
    } else if (ctx != nullptr) {
        // The answer is worked out now, before the phone rings, so that a call without usable
        // media is refused at once.
        qlx_sdp_context_get_answer_by_ev(ctx, event);
        status = sdp_context_status(ctx);
        if (GetSessionState(chid, ssid) == SS_STATE_IDLE) {
            sdp_message_record* fresh = sdp_context_template(ctx);
            // The old local offer is destroyed only when a new template was made; otherwise the
            // context keeps what it had.
            if (fresh != nullptr) {
                sdp_message_destroy(ctx->local_offer);
                ctx->local_offer = fresh;
            }
        }
    }
    {
        phonecore::SuaLock lock;
        // From now on the user-agent layer holds a pointer to the call under this did. Whoever
        // frees the call must clear the reference first.
        sua_call_store_reference(event->did, call);
    }
    call->cid = event->cid;
    call->did = event->did;
    call->tid = event->tid;
    if (status != 200) {
        // -1 is no SIP status and becomes 415, Unsupported Media Type; another value, such as 488,
        // is sent unchanged.
        if (status == -1) status = 415;
        QLX_SIP_LOG(QLX_LOG_WARNING, "Error during sdp negociation. status : %d\n", status);
        answerInvite(event, status);
        {
            phonecore::SuaLock lock;
            // Cleared before tessivo_call_free so that the layer is not left with a pointer to
            // freed memory; the slot is cleared for the same reason.
            sua_call_store_reference(event->did, nullptr);
        }
        tessivo_call_free(call);
        lc->call[ssid] = nullptr;
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n tessivo_inc_new call end !! \n");
        return 0;
    }

    char* caller = nullptr;
    if (invite->from != nullptr) name_addr_text_without_params(invite->from, &caller);
    if (char* shown = ug_strdup_printf("%s is calling you.\n", orEmpty(caller))) {
        tessivoc_display_something(lc, shown);
        sipc_mem_release(shown);
    }
    sipc_mem_release(caller);

    // A replacing call is answered at once: no 180, no ring and no timer. The states are still set
    // to ringing first, so that the accept starts from an incoming call.
    if (replacing) {
        SetSysState(chid, SYS_STATE_RINGING);
        SetSessionState(chid, ssid, SS_STATE_CALLIN);
        SetCallState(chid, ssid, &call->state, LCStateRinging);
        tessivo_core_accept_dialog(lc, ssid, 0);
    } else {
        // The 180 and the timer come before present, which can block for about three seconds while
        // a waiting call's caller ID goes out; the caller hears ringing meanwhile.
        sendRinging(lc, event, cfg);
        // Zero turns the timer off. The setting is in seconds and the timer takes milliseconds, so
        // 30 becomes 30000.
        if (lc->no_answer_time != 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "launch no answer timer timer after %d sec",
                        lc->no_answer_time);
            qlx_timerLaunch(lc->no_answer_timer, static_cast<unsigned>(lc->no_answer_time) * 1000u);
        }
        present(lc, ssid, date);
        lc->ringing[ssid] = 1;
        SetSessionState(chid, ssid, SS_STATE_CALLIN);
        if (GetSessionState(chid, phonecore::otherSession(ssid)) == SS_STATE_IDLE)
            qlx_alarm_ring_stop(lc);
        SetCallState(chid, ssid, &call->state, LCStateRinging);
        // Ring time is measured, not read off the wall: setting the clock must not end or
        // stretch the ringing.
        qlx_timer_now(&call->ring_start);
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n tessivo_inc_new call end !! \n");
    return 0;
}
