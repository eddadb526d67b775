// Call records of a line's sessions: made for an incoming or outgoing call with their SDP
// context and call-log entry, kept as the session's previous call once ended, freed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "phonecore/calls.h"
#include "phonecore/offer_answer_checks.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/name_addr.h"
#include "sipcore/text.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"

namespace {

// Longest user name passed on to the SDP context of an incoming call. A longer one is cut to its
// first 63 characters.
constexpr std::size_t kUserNameMax = 63;
// Size of the outgoing call's address buffer. qlx_get_localip_for_voip gets the buffer without a
// size, so it must have room for the longest address text that call writes.
constexpr int kAddressSize = 128;

// Returns a zeroed record, so pointers such as from, to and log start as null. A failed allocation
// ends the process, which is why the callers don't test the result.
tessivo_call* allocateCall() {
    auto* call = static_cast<tessivo_call*>(std::calloc(1, sizeof(tessivo_call)));
    if (call == nullptr) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "no memory for a call\n");
        std::exit(EXIT_FAILURE);
    }
    return call;
}

// The user part of a URI as a new text (empty without record).
char* userOf(sipc_name_addr* party) {
    // The result is a separate copy that the caller must release. It can be null when the
    // duplication fails.
    return sipc_str_duplicate(party != nullptr ? sipc_name_addr_url_get(party)->user : "");
}

// Shared last step of both constructors. It needs call->sdpctx to be set, so they check the
// context for null first. The log entry is made at the end, when direction, ids, state and start
// time are already in the record it is given.
void finishCall(tessivo_call* call, sipc_name_addr* from, sipc_name_addr* to) {
    sdp_context_set_call(call->sdpctx, call);
    call->state = LCStateInit;
    call->start_time = std::time(nullptr);
    // The set-up delay is measured on the timer table's monotonic clock.
    qlx_timer_now(&call->setup_start);
    char* fromUser = userOf(from);
    char* toUser = userOf(to);
    // A failed copy of a user name is logged as an empty text instead of passing null on.
    call->log = tessivo_call_log_new(call, fromUser != nullptr ? fromUser : "",
                                     toUser != nullptr ? toUser : "");
    sipc_mem_release(fromUser);
    sipc_mem_release(toUser);
}

}  // namespace

// Builds the record of an incoming call. The user name for the SDP context comes from parsing
// to_text, while from and to serve the call log. Returns null when no SDP context can be made.
tessivo_call* tessivo_call_new_incoming(TessivoCore* lc, int /*unused*/, const char* /*from_text*/,
                                        const char* to_text, sipc_name_addr* from,
                                        sipc_name_addr* to, int cid, int did) {
    tessivo_call* call = allocateCall();
    char userName[kUserNameMax + 1] = "";
    sipc_name_addr* parsed = nullptr;
    // A missing or unparsable To text is no error: userName stays empty and the call is still
    // made.
    if (to_text != nullptr && sipc_name_addr_create(&parsed) == 0 &&
        sipc_name_addr_parse_text(parsed, to_text) == 0) {
        std::snprintf(userName, sizeof userName, "%s", sipc_name_addr_url_get(parsed)->user);
    }
    sipc_name_addr_destroy(parsed);
    call->dir = CALL_INCOMING;
    call->cid = cid;
    call->did = did;
    call->lc = lc;
    call->sdpctx = sdp_handler_create_context(&tessivo_sdp_handler, nullptr, userName);
    if (call->sdpctx == nullptr) {
        // A plain free is enough here, because the record owns neither an SDP context nor a log
        // entry yet.
        std::free(call);
        return nullptr;
    }
    finishCall(call, from, to);
    return call;
}

// Builds the record of an outgoing call. The SDP address is the line's NAT address when one is in
// use, otherwise the address of its current VoIP interface. Returns null without an SDP context.
tessivo_call* tessivo_call_new_outgoing(TessivoCore* lc, sipc_name_addr* from, sipc_name_addr* to) {
    tessivo_call* call = allocateCall();
    // No user-agent ids exist yet. With -1, tessivo_core_free_previous_call skips its dialog
    // lookup, which needs a did above 0.
    call->cid = -1;
    call->did = -1;
    call->lc = lc;
    call->dir = CALL_OUTGOING;
    char address[kAddressSize] = "";
    if (lc->use_nat_address != 0 && lc->nat_address != nullptr)
        std::snprintf(address, sizeof address, "%s", lc->nat_address);
    else
        qlx_get_localip_for_voip(lc->current_voip_interface, address);
    call->sdpctx = sdp_handler_create_context(
        &tessivo_sdp_handler, address, from != nullptr ? sipc_name_addr_url_get(from)->user : "");
    if (call->sdpctx == nullptr) {
        std::free(call);
        return nullptr;
    }
    finishCall(call, from, to);
    return call;
}

// Releases the record with its SDP context and parties, but not the log entry. A call that has not
// reached LCStateEnded gets its log entry completed first; for an ended one tessivo_core_end_call
// has already done that.
void tessivo_call_free(tessivo_call* call) {
    if (call == nullptr) return;
    if (call->state != LCStateEnded) tessivo_call_log_completed(call->log, call);
    sdp_context_release(call->sdpctx);
    sipc_mem_release(call->from);
    sipc_mem_release(call->to);
    std::free(call);
}

// Ends the slot's call but keeps its record as previous_call, readable until the next call of the
// slot ends or the line core is released.
void tessivo_core_end_call(TessivoCore* lc, int ssid) {
    if (lc == nullptr || ssid < 0 || ssid >= TESSIVO_CALL_SLOTS) return;
    tessivo_call* call = lc->call[ssid];
    if (call == nullptr) return;
    tessivo_call_log_completed(call->log, call);
    // The older record must go before the pointer is overwritten, or it would leak along with its
    // dialog.
    tessivo_core_free_previous_call(lc, ssid);
    lc->previous_call[ssid] = call;
    // Set after the log is completed. LCStateEnded is what keeps tessivo_call_free from completing
    // the same entry again.
    SetCallState(lc->chid, ssid, &call->state, LCStateEnded);
}

// Destroys the SIP dialog that the slot's ended call may still have, then the record itself. An
// empty slot or an ssid out of range is ignored.
void tessivo_core_free_previous_call(TessivoCore* lc, int ssid) {
    if (lc == nullptr || ssid < 0 || ssid >= TESSIVO_CALL_SLOTS) return;
    tessivo_call* previous = lc->previous_call[ssid];
    if (previous == nullptr) return;
    sua_lock_context();
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    // The lookup and the destruction share one hold of the user-agent lock, so the records found
    // stay valid between the two.
    if (previous->did > 0 && sua_call_dialog_lookup(previous->did, &call, &dialog) == 0 &&
        dialog != nullptr && dialog->dialog != nullptr) {
        sipc_dialog_destroy(dialog->dialog);
        // The user agent's dialog record outlives this step, so its pointer is cleared to keep it
        // from naming a destroyed dialog.
        dialog->dialog = nullptr;
    }
    sua_unlock_context();
    tessivo_call_free(previous);
    lc->previous_call[ssid] = nullptr;
}
