// The far end's offer inside a call, by re-INVITE or UPDATE: the answer through the call's
// SDP context, the far end's hold and resume, and the call state the ACK (or, for
// UPDATE, the answer itself) completes.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "answer_parts.h"
#include "callmgr/line_state.h"
#include "phonecore/call.h"
#include "phonecore/in_dialog.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/message.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/sdp_message.h"
#include "sipcore/sdp_negotiation.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_sdp.h"
#include "sua_lock.h"

namespace {

using phonecore::SuaLock;

// What differs between the answer to a re-INVITE and to an UPDATE.
struct OfferKind {
    // Selects behaviour as well as log texts: an UPDATE without SDP gets a plain 200, a changed
    // stream leaves a connected call in LCStateConnected, and answerOffer itself restarts the
    // media once the answer has been handled.
    bool update;
    const char* noSdp;
    const char* negotiation;
    const char* refused;
    // Takes three ints, in this order: the event's type, cid and did.
    const char* noAnswer;
    const char* direction;
    const char* audioChanged;
    const char* imageChanged;
    const char* resumed;
    // Takes chid, ssid and the state the call had before the hold is recorded.
    const char* held;
    const char* state;
};

constexpr OfferKind kReinvite = {
    false,
    "reinvite no sdp \n",
    "+++++DEBUG:tessivo_core_handle_reinvite:negoc_status%d+++++\n",
    "+++++DEBUG:tessivo_core_handle_reinvite:status%d+++++\n",
    "get sdp answer failed [%d] [%d] [%d]\n",
    "ctx->remotedir is %d\n",
    "\r\n audio codec change ",
    "\r\n t38 codec change ",
    "SUA_CALL_REINVITE[%d][%d]\n",
    "SUA_CALL_REINVITE for CALL_HOLD[%d][%d]: state = %d\n",
    "\r\ntessivo a tessivo_core_handle_reinvite chid[%d],ssid[ssid], status %d\n",
};

constexpr OfferKind kUpdate = {
    true,
    "update no sdp \n",
    "+++++DEBUG:tessivo_core_handle_update:negoc_status%d+++++\n",
    "+++++DEBUG:tessivo_core_handle_update:status%d+++++\n",
    "tessivo_core_handle_update get sdp answer failed [%d] [%d] [%d]\n",
    "tessivo_core_handle_update ctx->remotedir is %d\n",
    "\r\ntessivo_core_handle_update audio codec change ",
    "\r\ntessivo_core_handle_update t38 codec change ",
    "tessivo_core_handle_update[%d][%d]\n",
    "tessivo_core_handle_update for CALL_HOLD[%d][%d]: state = %d\n",
    "\r\ntessivo a tessivo_core_handle_update chid[%d],ssid[%d], status %d\n",
};

// Sends a final answer without body (built here: the layer builds only INVITE answers).
void answerStatus(const sua_event* event, int status) {
    // Must run with SuaLock held, as at each call in answerOffer. If the layer cannot build the
    // answer, nothing is posted.
    sipc_message_record* answer = nullptr;
    if (sua_call_make_answer(event->tid, status, &answer) == 0 && answer != nullptr)
        sua_call_post_answer(event->tid, status, answer);
}

// Puts an SDP text into the answer; false when any part fails.
bool addSdpBody(sipc_message_record* answer, const char* sdp) {
    // A failed offer or answer text arrives here as null, so callers need to check only this
    // function's result.
    if (sdp == nullptr) return false;
    const std::size_t length = std::strlen(sdp);
    // Sixteen bytes hold any 32-bit int: at most 11 characters with the sign, plus the terminator.
    // An SDP of 230 bytes gives "230".
    char count[16];
    std::snprintf(count, sizeof count, "%i", static_cast<int>(length));
    // Stops at the first failure and leaves the parts already added in place, so on false the
    // caller has to destroy the answer, not post it.
    return sipc_message_add_body(answer, sdp, length) == 0 &&
           sipc_message_add_content_type(answer, "application/sdp") == 0 &&
           sipc_message_add_content_length(answer, count) == 0;
}

// An offer without SDP: a re-INVITE is answered with a new offer of ours (its answer
// comes in the ACK), an UPDATE with a plain 200.
void answerWithoutSdp(TessivoCore* lc, int chid, int ssid, tessivo_call* call,
                      const sua_event* event, const OfferKind& kind) {
    QLX_SIP_LOG(QLX_LOG_INFO, "%s", kind.noSdp);
    // Held until return, so the answer is built, filled and posted under one lock.
    SuaLock lock;
    sipc_message_record* answer = nullptr;
    if (sua_call_make_answer(event->tid, 200, &answer) != 0 || answer == nullptr) return;
    // The first flag is true just where the answer will carry SDP: here for a re-INVITE, and in
    // answerOffer for both methods.
    phonecore::addAnswerParts(lc, ssid, answer, {!kind.update, true});
    if (!kind.update) {
        QLX_SIP_LOG(QLX_LOG_INFO, "response 200k offer for re-invite chid %d ssid %d\n", chid,
                    ssid);
        // A null offer needs no branch of its own: addSdpBody rejects it and the request ends in
        // the 400 below.
        const char* offer =
            call->sdpctx != nullptr ? sdp_context_make_offer(call->sdpctx) : nullptr;
        if (!addSdpBody(answer, offer)) {
            // This answer was never handed to the layer, so it is released here before the 400 is
            // posted without a message.
            sipc_message_destroy(answer);
            sua_call_post_answer(event->tid, 400, nullptr);
            return;
        }
    }
    sua_call_post_answer(event->tid, 200, answer);
}

// Sets the answer's direction at every level but keeps its connection addresses: a side
// that holds the call (sendonly) goes on sending, music on hold for one, and needs the
// line's real address for it (an answer keeps "0.0.0.0" for the unit's own hold offers).
void answerDirection(sdp_message_record* answer, int direction) {
    if (answer == nullptr) return;
    // The addresses are kept as string copies because the direction change below may replace the
    // originals. The connection pointers are used again afterwards, so the records themselves must
    // stay in place in between.
    std::vector<std::pair<sdp_connection_record*, std::string>> kept;
    // Level -1 is the session part and 0 onward are the media lines: an answer with two media is
    // visited as -1, 0, 1. Only the first connection of a level is kept.
    for (int level = -1; sdp_message_beyond_media(answer, level) == 0; ++level) {
        sdp_connection_record* connection = sdp_message_connection_at(answer, level, 0);
        if (connection != nullptr && connection->address != nullptr)
            kept.emplace_back(connection, connection->address);
    }
    (void)sipc_negotiation_sdp_message_put_on_hold(answer, direction);
    // Puts back just the addresses the direction change altered; an unchanged one keeps its
    // string.
    for (const auto& [connection, address] : kept) {
        if (std::strcmp(connection->address, address.c_str()) == 0) continue;
        // The copy is made before the old string is released, so a failed allocation leaves the
        // record with a valid address. It comes from the sipcore allocator because
        // sipc_mem_release frees these strings.
        char* copy = sipc_str_duplicate(address.c_str());
        if (copy == nullptr) continue;
        sipc_mem_release(connection->address);
        connection->address = copy;
    }
}

bool sameStream(const tessivo_stream_params& a, const tessivo_stream_params& b) {
    // Compares the whole structure byte by byte, so a difference in any field, not just the codec,
    // counts as a change.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The local answer follows the far end's direction; the call state records a hold or an
// offer that needs the media restarted. A recvonly offer is answered sendonly.
void applyDirection(int chid, int ssid, tessivo_call* call, sdp_context* ctx, bool changed,
                    const OfferKind& kind) {
    // Read from the context, so the negotiation of this offer has to come first. The function
    // edits ctx->local_answer in place, and the caller must turn it into text afterwards for the
    // new direction to be sent.
    const int direction = ctx->remote_direction;
    if (direction == SDP_SENDRECV) {
        QLX_SIP_LOG(QLX_LOG_INFO, kind.resumed, chid, ssid);
        if (!kind.update)
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n 001 should change tessivo to LCStateUpdate ???\n");
        (void)sipc_negotiation_sdp_message_put_on_hold(ctx->local_answer, SDP_SENDRECV);
        // The update is already recorded, so a repeated sendrecv offer sets no state again.
        if (call->state == LCStateRemoteUpdate) return;
        // A connected call goes to LCStateUpdateAnswered2 for a re-INVITE that changed a stream,
        // and otherwise is set to LCStateConnected again. From any other state,
        // LCStateHeldByRemote for example, sendrecv leads to LCStateRemoteUpdate.
        int next = LCStateRemoteUpdate;
        if (call->state == LCStateConnected)
            next = changed && !kind.update ? LCStateUpdateAnswered2 : LCStateConnected;
        SetCallState(chid, ssid, &call->state, next);
        QLX_SIP_LOG(QLX_LOG_INFO, kind.state, chid, ssid, call->state);
        return;
    }
    // Any other direction value leaves both the answer and the call state as they are.
    if (direction != SDP_SENDONLY && direction != SDP_RECVONLY && direction != SDP_INACTIVE) return;
    QLX_SIP_LOG(QLX_LOG_INFO, kind.held, chid, ssid, call->state);
    // The answer mirrors the offer: what the far end only sends we only receive, and the reverse;
    // inactive stays inactive.
    const int answer = direction == SDP_SENDONLY   ? SDP_RECVONLY
                       : direction == SDP_RECVONLY ? SDP_SENDONLY
                                                   : SDP_INACTIVE;
    answerDirection(ctx->local_answer, answer);
    // A repeated hold offer still gets its direction answered but sets no state, so
    // LCStateHeldByRemoteAcked does not fall back to LCStateHeldByRemote.
    if (call->state != LCStateHeldByRemote && call->state != LCStateHeldByRemoteAcked)
        SetCallState(chid, ssid, &call->state, LCStateHeldByRemote);
}

// Handles one offer in a fixed order: check for SDP, copy the stream parameters, negotiate, apply
// the direction, write the answer text, post it, and for a changed UPDATE restart the media. Each
// step uses what the one before it left in the call or its context.
void answerOffer(TessivoCore* lc, int chid, int ssid, sua_event* event, const OfferKind& kind) {
    tessivo_call* call = lc->call[ssid];
    if (call == nullptr || call->sdpctx == nullptr || event->request == nullptr) return;
    sdp_context* ctx = call->sdpctx;
    sdp_message_record* offered = nullptr;
    {
        // The scope ends before answerWithoutSdp, which takes the lock itself.
        SuaLock lock;
        offered = sua_sdp_of_message(event->request);
    }
    if (offered == nullptr) {
        answerWithoutSdp(lc, chid, ssid, call, event, kind);
        return;
    }
    // Parsed only to learn whether the request carries SDP; the negotiation below works from the
    // event itself.
    sdp_message_destroy(offered);

    // Copies by value, taken before the negotiation can rewrite call->audio and call->image. Taken
    // after it, they would equal the new values and no change would ever be seen.
    const tessivo_stream_params audio = call->audio;
    const tessivo_stream_params image = call->image;
    const char* answerText = qlx_sdp_context_get_answer_by_ev(ctx, event);
    const int status = sdp_context_status(ctx);
    QLX_SIP_LOG(QLX_LOG_INFO, kind.negotiation, ctx->status);
    // A refused offer (488 Not Acceptable Here, 415 Unsupported Media Type) is answered with that
    // same code. Returning here skips applyDirection, so no hold or resume is recorded for it.
    if (status == 488 || status == 415) {
        SuaLock lock;
        answerStatus(event, status);
        QLX_SIP_LOG(QLX_LOG_INFO, kind.refused, status);
        return;
    }
    // The returned text is only tested for null. What gets sent is written anew below, because
    // applyDirection still edits local_answer.
    if (answerText == nullptr || ctx->local_answer == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, kind.noAnswer, event->type, event->cid, event->did);
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, kind.direction, ctx->remote_direction);
    bool changed = false;
    if (!sameStream(audio, call->audio)) {
        std::printf("%s", kind.audioChanged);
        changed = true;
    }
    if (!sameStream(image, call->image)) {
        std::printf("%s", kind.imageChanged);
        changed = true;
    }
    applyDirection(chid, ssid, call, ctx, changed, kind);

    char* text = nullptr;
    // The old text is released only once the new one exists. The context then owns the new string.
    if (sdp_message_to_str(ctx->local_answer, &text) == 0) {
        sipc_mem_release(ctx->local_answer_text);
        ctx->local_answer_text = text;
    }
    call->tid = event->tid;
    {
        SuaLock lock;
        sipc_message_record* answer = nullptr;
        if (sua_call_make_answer(event->tid, 200, &answer) != 0 || answer == nullptr) {
            answerStatus(event, 400);
        } else {
            phonecore::addAnswerParts(lc, ssid, answer, {true, true});
            if (addSdpBody(answer, ctx->local_answer_text)) {
                sua_call_post_answer(event->tid, 200, answer);
            } else {
                // An answer that is not posted still belongs to this function, so it is destroyed
                // before the plain 400 goes out.
                sipc_message_destroy(answer);
                answerStatus(event, 400);
            }
        }
    }
    // Runs after the answer step and outside the lock's scope. For a re-INVITE a change shows only
    // in the call state set by applyDirection.
    if (kind.update && changed) {
        QLX_SIP_LOG(QLX_LOG_INFO,
                    "\r\ntessivo_core_handle_update audio codec change start media streams\n");
        tessivo_core_start_media(lc, ssid, call);
    }
}

}  // namespace

void tessivo_core_handle_reinvite(TessivoCore* lc, int chid, int ssid, sua_event* event) {
    answerOffer(lc, chid, ssid, event, kReinvite);
}

void tessivo_core_handle_update(TessivoCore* lc, int chid, int ssid, sua_event* event) {
    answerOffer(lc, chid, ssid, event, kUpdate);
}
