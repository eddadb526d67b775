// The SIP event dispatcher: finds the line and session of each user-agent event and runs
// the handling of its type.
#include "phonecore/dispatcher.h"

#include "callmgr/voip_ports.h"
#include "dispatch_handlers.h"
#include "phonecore/call.h"
#include "phonecore/call_progress.h"
#include "phonecore/in_dialog.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "phonecore/proxies.h"
#include "phonecore/proxy_config.h"
#include "phonecore/uglib.h"
#include "sipcore/message.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_periodic.h"
#include "sua_lock.h"

namespace phonecore::dispatch {

namespace {

// The logs of a call event: the outcome of its lookup, and its name once found.
struct CallEventLogs {
    int type;
    // A format for three ints in this order: the lookup's return value, the line and the session.
    const char* result;
    // A format for two ints, the line and the session, used only once the lookup has accepted the
    // event.
    const char* name;  // null: none
};

constexpr const char* kInviteResult = "\r\n \ttessivo_process_call return %d chid %d ssid %d\n";
constexpr const char* kNoAnswerResult =
    "\r\n SUA_CALL_TIMEOUT/NOANSWER  tessivo_process_call return %d chid %d ssid %d\n";
constexpr const char* kFailureResult = "\r\n \tSUA_CALL_xxx_FAILURE  return %d chid %d ssid %d\n";
constexpr const char* kEndedResult =
    "\r\n close,cancel tessivo_process_call return %d chid %d ssid %d\n";

// Each format must fit the arguments lookupCall passes, since a format taken from a table at run
// time gets no check against them. A type without a row is still looked up, just without these
// logs.
constexpr CallEventLogs kCallEventLogs[] = {
    {SUA_CALL_INVITE, kInviteResult, "SUA_CALL_INVITE[%d][%d]\n"},
    {SUA_CALL_ACK, kInviteResult, "SUA_CALL_ACK[%d][%d]\n"},
    {SUA_CALL_REINVITE, "\r\n SUA_CALL_REINVITE tessivo_process_call return %d chid %d ssid %d\n",
     nullptr},
    {SUA_CALL_NOANSWER, kNoAnswerResult, "SUA_CALL_NOANSWER[%d][%d]\n"},
    {SUA_CALL_TIMEOUT, kNoAnswerResult, "SUA_CALL_TIMEOUT[%d][%d]\n"},
    {SUA_CALL_PROCEEDING,
     "\r\n SUA_CALL_PROCEEDING tessivo_process_call return %d chid %d ssid %d\n",
     "SUA_CALL_PROCEEDING[%d][%d]\n"},
    {SUA_CALL_RINGING, "\r\n SUA_CALL_RINGING tessivo_process_call return %d chid %d ssid %d\n",
     "SUA_CALL_RINGING[%d][%d]\n"},
    {SUA_CALL_ANSWERED, "\r\n SUA_CALL_ANSWERED tessivo_process_call return %d chid %d ssid %d\n",
     "SUA_CALL_ANSWERED[%d][%d]\n"},
    {SUA_CALL_REDIRECTED,
     "\r\n SUA_CALL_REDIRECTED  tessivo_process_call return %d chid %d ssid %d\n",
     "SUA_CALL_REDIRECTED[%d][%d]\n"},
    {SUA_CALL_REQUESTFAILURE, kFailureResult, "SUA_CALL_REQUESTFAILURE[%d][%d]\n"},
    {SUA_CALL_SERVERFAILURE, kFailureResult, "SUA_CALL_SERVERFAILURE[%d][%d]\n"},
    {SUA_CALL_GLOBALFAILURE, kFailureResult, "SUA_CALL_GLOBALFAILURE[%d][%d]\n"},
    {SUA_CALL_CANCELLED, kEndedResult, "SUA_CALL_CANCELLED[%d][%d]\n"},
    {SUA_CALL_CLOSED, kEndedResult, "SUA_CALL_CLOSED[%d][%d]\n"},
    {SUA_CALL_MESSAGE_NEW,
     "\r\n SUA_CALL_MESSAGE_NEW tessivo_process_call return %d chid %d ssid %d\n",
     "SUA_CALL_MESSAGE_NEW[%d][%d]\n"},
    {SUA_CALL_MESSAGE_REQUESTFAILURE,
     "\r\n SUA_CALL_MESSAGE_REQUESTFAILURE tessivo_process_call return %d chid %d ssid %d\n",
     nullptr},
    {SUA_CALL_RELEASED, "\r\n SUA_CALL_RELEASED tessivo_process_call return %d chid %d ssid %d\n",
     "SUA_CALL_RELEASED[%d][%d]\n"},
    {SUA_MESSAGE_NEW, "\r\n SUA_MESSAGE_NEW tessivo_process_call return %d chid %d ssid %d\n",
     nullptr},
};

const CallEventLogs* logsOf(int type) {
    for (const CallEventLogs& logs : kCallEventLogs)
        if (logs.type == type) return &logs;
    return nullptr;
}

// Registration events name their line by registration id: the first line with a
// registering configuration of that id, or -1.
int lineOfRegistration(TessivoCore* ports, int rid) {
    // Lines are tried in index order, so when two hold the same id the lower one wins. The index
    // is returned, not the chid stored in the line.
    for (int chid = 0; chid < g_MaxVoIPPorts; ++chid) {
        const tessivo_proxy_config* cfg = tessivo_core_find_proxy_by_rid(&ports[chid], rid);
        if (cfg == nullptr) continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "find lc index %d cfg->rid is %d\n", chid, cfg->rid);
        QLX_SIP_LOG(QLX_LOG_INFO, "find lc->chid %d\n", ports[chid].chid);
        return chid;
    }
    return -1;
}

// Runs before any handler or filter, so events that are dropped later still leave their ids in the
// log.
void logEvent(const sua_event* event) {
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->type %d\n", event->type);
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->tid %d\n", event->tid);
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->rid %d\n", event->rid);
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->sid %d\n", event->sid);
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->nid %d\n", event->nid);
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->did %d\n", event->did);
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->cid %d\n", event->cid);
    QLX_SIP_LOG(QLX_LOG_INFO, "get ev->textinfo %s\n", event->textinfo);
}

// The status of the event's final answer; a failure without one (a transaction that
// timed out) counts as 408.
int responseStatus(const sua_event* event) {
    return event->response != nullptr ? event->response->status : 408;
}

void onInvite(TessivoCore* lc, int ssid, sua_event* event) {
    {
        // The inner block limits the lock to the 100 Trying; it is released before
        // tessivo_inc_new_call runs. A failed send is only logged, and the call is still taken up.
        SuaLock lock;
        const int sent = sua_call_send_trying(event->tid, event->request);
        if (sent != 0) QLX_SIP_LOG(QLX_LOG_INFO, "ret:%d, Send 100 Trying Fail!\n", sent);
    }
    tessivo_inc_new_call(lc, ssid, event);
}

// Ends the session's running media first, then either reports a failure or has the user-agent
// layer retry the request. Only 380 is a failure; a 302, for example, goes to the retry, and so
// does an event without a response, which counts as 408.
void onRedirected(TessivoCore* lc, int ssid, sua_event* event) {
    if (lc->stream_running[ssid]) media_stream_stop_with_dsp(lc, ssid);
    const int status = responseStatus(event);
    QLX_SIP_LOG(QLX_LOG_INFO, "SUA_CALL_REDIRECTED status code is %d\n", status);
    if (status == 380) {
        tessivo_call_failure(lc, ssid, 380, event);
        return;
    }
    // Taken only for the retry, after the 380 branch has returned, so tessivo_call_failure is not
    // called under this lock.
    SuaLock lock;
    sua_event_auto_retry(event);
}

// The events that go to one line's session once their call is found.
void onCallEvent(TessivoCore* ports, int chid, int ssid, sua_event* event) {
    TessivoCore* lc = &ports[chid];
    switch (event->type) {
        case SUA_CALL_INVITE:
            onInvite(lc, ssid, event);
            break;
        case SUA_CALL_REINVITE:
            tessivo_core_handle_reinvite(lc, chid, ssid, event);
            break;
        case SUA_CALL_NOANSWER:
        case SUA_CALL_TIMEOUT:
            // The event's response is not consulted here: both types report the fixed -110, which
            // cannot collide with a SIP status because those are positive.
            tessivo_call_failure(lc, ssid, -110, event);
            break;
        case SUA_CALL_PROCEEDING:
            tessivo_call_take_ids(lc, ssid, event);
            break;
        case SUA_CALL_RINGING:
            tessivo_call_ringing(lc, ssid, event);
            break;
        case SUA_CALL_REDIRECTED:
            onRedirected(lc, ssid, event);
            break;
        case SUA_CALL_REQUESTFAILURE:
        case SUA_CALL_SERVERFAILURE:
        case SUA_CALL_GLOBALFAILURE: {
            // A 486 answer is passed on as 486; a failure event without an answer is passed on as
            // 408.
            const int status = responseStatus(event);
            QLX_SIP_LOG(QLX_LOG_INFO, "status code is %d\n", status);
            tessivo_call_failure(lc, ssid, status, event);
            break;
        }
        case SUA_CALL_ACK:
            onAck(lc, ssid, event);
            break;
        case SUA_CALL_CANCELLED:
        case SUA_CALL_CLOSED:
            onCallEnded(lc, ssid, event);
            break;
        case SUA_CALL_MESSAGE_NEW:
            onRequestInCall(lc, ssid, event);
            break;
        case SUA_CALL_RELEASED:
            onReleased(lc, ssid, event);
            break;
        case SUA_MESSAGE_NEW:
            qlx_process_other_request(lc, ssid, event);
            break;
        // The types that tessivo_core_process_event sends here all have a case above. A type added
        // to its list needs one here as well, or its event is looked up and then silently ignored.
        default:
            break;
    }
}

}  // namespace

bool lookupCall(TessivoCore* ports, sua_event* event, int* chid, int* ssid) {
    *chid = -1;
    *ssid = -1;
    // Both outputs start at -1, so a line the lookup does not fill in is refused below. On a false
    // return they may still hold whatever the lookup wrote, and callers should not use them.
    const int found = tessivo_process_call(ports, chid, ssid, event);
    const CallEventLogs* logs = logsOf(event->type);
    // Logged ahead of the check, so a dropped event shows its return value and ids too.
    if (logs != nullptr) QLX_SIP_LOG(QLX_LOG_INFO, logs->result, found, *chid, *ssid);
    // A session of -1 passes while a line of -1 does not: an event may belong to a line without a
    // session, and its handler is then called with ssid -1.
    if (found != 0 || *chid < 0 || *ssid < -1) return false;
    if (logs != nullptr && logs->name != nullptr)
        QLX_SIP_LOG(QLX_LOG_INFO, logs->name, *chid, *ssid);
    return true;
}

}  // namespace phonecore::dispatch

// Passes an event through a chain of filters, each of which can end the handling: the null checks,
// the service events, the registration check, and last the call lookup made for most call types.
// `ports` is the array of all lines, indexed by chid, and must hold g_MaxVoIPPorts entries because
// the registration search walks that many.
void tessivo_core_process_event(TessivoCore* ports, sua_event* event) {
    using namespace phonecore::dispatch;
    // Has to come first, as the log below already reads the event.
    if (event == nullptr) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n tessivo_core_process_event ev->type is %d ev->rid %d\n",
                event->type, event->rid);
    if (ports == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "\r\n tessivo_core_process_event pApp is null\n");
        return;
    }
    logEvent(event);
    // Service events are offered ahead of the line checks; a nonzero result means the event is
    // finished and no call lookup is made.
    if (tessivo_dispatch_service_event(ports, event)) return;
    // Types 0 to 4 are treated as registration events and dropped when no line has their rid. The
    // line found is not kept: the search serves only as a filter, and an event that passes goes on
    // to the switch.
    if (event->type >= 0 && event->type <= 4 && lineOfRegistration(ports, event->rid) < 0) return;

    int chid = -1;
    int ssid = -1;
    switch (event->type) {
        // This type and the next skip the common lookup and hand over the whole array, so their
        // handlers have to find the line themselves.
        case SUA_CALL_ANSWERED:
            onAnswered(ports, event);
            return;
        case SUA_CALL_MESSAGE_REQUESTFAILURE:
            onRequestFailedInCall(ports, event);
            return;
        case SUA_MESSAGE_NEW:
            // Logged here because the type's row in kCallEventLogs has no name format; the event
            // then joins the common lookup.
            QLX_SIP_LOG(QLX_LOG_INFO, "SUA_MESSAGE_NEW\n");
            [[fallthrough]];
        case SUA_CALL_INVITE:
        case SUA_CALL_REINVITE:
        case SUA_CALL_NOANSWER:
        case SUA_CALL_TIMEOUT:
        case SUA_CALL_PROCEEDING:
        case SUA_CALL_RINGING:
        case SUA_CALL_REDIRECTED:
        case SUA_CALL_REQUESTFAILURE:
        case SUA_CALL_SERVERFAILURE:
        case SUA_CALL_GLOBALFAILURE:
        case SUA_CALL_ACK:
        case SUA_CALL_CANCELLED:
        case SUA_CALL_CLOSED:
        case SUA_CALL_MESSAGE_NEW:
        case SUA_CALL_RELEASED:
            // An event whose lookup fails is dropped here without reaching a handler.
            if (lookupCall(ports, event, &chid, &ssid)) onCallEvent(ports, chid, ssid, event);
            return;
        default:
            // No lookup has run on this path, so the line reads default[-1][-1].
            QLX_SIP_LOG(QLX_LOG_INFO, "default[%d][%d]\n", chid, ssid);
            return;
    }
}
