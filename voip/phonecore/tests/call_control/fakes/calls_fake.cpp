// Call records and the line's default proxy, as the call-control tests need them until the
// line core's own are linked: a call with its SDP context and log entry, freed whole; the
// previous call kept per slot; no STUN; challenges not answered.
#include <stdlib.h>
#include <string.h>

#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "phonecore/authentication.h"
#include "phonecore/call_log.h"
#include "phonecore/calls.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/enum_lookup.h"
#include "phonecore/offer_answer_checks.h"
#include "phonecore/proxies.h"
#include "phonecore/sdp_offer_answer.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"

namespace {

// Builds, retires and frees call records on the heap, and gives fixed answers for STUN,
// authentication and ENUM. A new record owns its SDP context and its log entry, and ending a call
// puts the record in the slot's previous_call instead of freeing it. tessivo_call_free undoes what
// tessivo_call_new_outgoing allocated.
char* copyText(const char* text) {
    return strdup(text != nullptr ? text : "");
}

const char* userOf(sipc_name_addr* record) {
    return record != nullptr ? record->url.user : "";
}

}  // namespace

tessivo_call* tessivo_call_new_outgoing(TessivoCore* lc, sipc_name_addr* from, sipc_name_addr* to) {
    auto* call = static_cast<tessivo_call*>(calloc(1, sizeof(tessivo_call)));
    call->lc = lc;
    call->cid = -1;
    call->did = -1;
    call->dir = CALL_OUTGOING;
    // The NAT address needs both the flag and a non-null address; otherwise the bound address is
    // used.
    const char* address =
        lc->use_nat_address && lc->nat_address ? lc->nat_address : lc->bound_voip_ipaddress;
    call->sdpctx = sdp_handler_create_context(&tessivo_sdp_handler, address, userOf(from));
    sdp_context_set_call(call->sdpctx, call);
    call->start_time = time(nullptr);
    qlx_timer_now(&call->setup_start);
    call->log = static_cast<tessivo_call_log*>(calloc(1, sizeof(tessivo_call_log)));
    call->log->lc = lc;
    call->log->from = copyText(userOf(from));
    call->log->to = copyText(userOf(to));
    // Borrowed from the log entry, which owns both strings: they live as long as the log and must
    // not be freed through the call.
    call->from = call->log->from;
    call->to = call->log->to;
    return call;
}

void tessivo_call_free(tessivo_call* call) {
    if (call == nullptr) return;
    sdp_context_release(call->sdpctx);
    if (call->log != nullptr) {
        // The strings go before the entry that holds their pointers; call->from and call->to
        // dangle from here on.
        free(call->log->from);
        free(call->log->to);
        free(call->log);
    }
    free(call);
}

void tessivo_core_end_call(TessivoCore* lc, int ssid) {
    // Each slot keeps one ended call, so the older record is freed before its pointer is
    // overwritten. An empty slot leaves previous_call null.
    tessivo_call_free(lc->previous_call[ssid]);
    lc->previous_call[ssid] = lc->call[ssid];
    if (lc->call[ssid] != nullptr) lc->call[ssid]->state = LCStateEnded;
}

int tessivo_core_default_proxy_index(TessivoCore* lc, tessivo_proxy_config** cfg) {
    *cfg = lc->default_proxy;
    // Index 0 stands for the single default proxy; without one the result is -1 and *cfg is null.
    return lc->default_proxy != nullptr ? 0 : -1;
}

int tessivo_core_set_use_info_for_stun(TessivoCore*) {
    return 0;
}

int tessivo_call_authentication_required(TessivoCore*, tessivo_call* call, sua_event*) {
    // Marks the call as failed authentication and returns -1, without retrying.
    call->auth_failed = 1;
    return -1;
}

// No ENUM lookups: targets are never ENUM numbers.
int tessivo_enum_domain_of_uri(const char*, char** domain) {
    if (domain != nullptr) *domain = nullptr;
    return 0;
}
int enum_lookup(const char*, enum_answer_list** list) {
    *list = nullptr;
    return -1;
}
void enum_result_release(enum_answer_list*) {}
