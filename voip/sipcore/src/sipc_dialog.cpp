// SIP dialogs: building, updating, matching and releasing them.
#include "sipcore/dialog.h"

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"

namespace {

// Builds SIP dialogs from messages, keeps their remote target, route set, CSeq and tags up to
// date, and tests whether a message belongs to one. The public constructors share one builder and
// differ in which header names the local side; each then sets the side and CSeq numbers itself.
// Matching compares the Call-ID first, then the tags, and falls back to the URIs only when the
// tags cannot decide. The dialog owns copies of what it stores and gives them up in
// sipc_dialog_destroy. No lock is taken, so callers must serialise access to a dialog.
constexpr const char* kTraceSource = "sipc_dialog";

// Null can mean that the parameter is missing or that it stands there without a value.
const char* urlParamValue(const sipc_url& url, const char* name) {
    sipc_param_record* param = nullptr;
    return sipc_param_list_find(&url.params, name, &param) == 0 ? param->value : nullptr;
}

void clearRoutes(sipc_list_head* routes) {
    while (routes->count > 0) {
        // The element is destroyed before its node is deleted, because the node holds the only
        // pointer to it used here.
        sipc_name_addr_destroy(static_cast<sipc_name_addr*>(sipc_list_element_at(routes, 0)));
        sipc_list_delete_at(routes, 0);
    }
}

// Copies every Record-Route of the message into routes, in order or reversed.
int copyRecordRoutes(sipc_list_head* routes, const sipc_message_record* message, bool inOrder) {
    for (int pos = 0; sipc_list_past_end(&message->record_route_list, pos) == 0; ++pos) {
        auto* route =
            static_cast<sipc_name_addr*>(sipc_list_element_at(&message->record_route_list, pos));
        sipc_name_addr* copy = nullptr;
        const int status = sipc_name_addr_copy(route, &copy);
        // Copies already inserted stay in routes, so on an error the caller has to clear or
        // destroy the list.
        if (status != 0) return status;
        // Inserting at 0 puts each copy before the previous one, so A, B, C becomes C, B, A; -1
        // appends and keeps A, B, C.
        if (sipc_list_insert_at(routes, copy, inOrder ? -1 : 0) < 0) {
            // The list did not take the copy, so it must be released here.
            sipc_name_addr_destroy(copy);
            return -4;
        }
    }
    return 0;
}

// A copy of the message's first Contact in *target (null, traced, when it has none).
int copyFirstContact(sipc_name_addr** target, const sipc_message_record* message,
                     const char* missingTrace) {
    sipc_name_addr* contact = nullptr;
    // A missing Contact is tolerated: the result is 0 and *target keeps the null it had in the new
    // dialog.
    if (sipc_message_contact_at(message, 0, &contact) < 0 || contact == nullptr) {
        SIPC_TRACE(2, "%s", missingTrace);
        return 0;
    }
    return sipc_name_addr_copy(contact, target);
}

int cseqNumber(const sipc_message_record* message) {
    // A missing CSeq gives -1, the same value the dialog uses for a number not yet known.
    return message->cseq != nullptr ? sipc_str_to_int(message->cseq->number) : -1;
}

// Fills a new dialog; the first error ends it (the caller destroys the partial dialog).
int fillDialog(sipc_dialog_record* dialog, const sipc_message_record* request,
               const sipc_message_record* message, const sipc_name_addr* local,
               const sipc_name_addr* remote, const sipc_message_record* contactSource) {
    int status = sipc_call_id_format(message->call_id, &dialog->call_id);
    if (status != 0) return status;
    // The local tag is mandatory, since matching later requires it. A missing remote tag is
    // accepted and leaves remote_tag null, in which case matching compares URIs.
    const char* localTag = sipc_name_addr_tag(local);
    if (localTag == nullptr) return -1;
    dialog->local_tag = sipc_str_duplicate(localTag);
    if (dialog->local_tag == nullptr) return -4;
    if (const char* remoteTag = sipc_name_addr_tag(remote)) {
        dialog->remote_tag = sipc_str_duplicate(remoteTag);
        if (dialog->remote_tag == nullptr) return -4;
    }
    if (request != nullptr) {
        if (const char* line = urlParamValue(request->req_uri, "line")) {
            dialog->line = sipc_str_duplicate(line);
            if (dialog->line == nullptr) return -4;
        }
    }
    // With a request at hand the order is kept; a caller building from a response gets it
    // reversed. RFC 3261 asks for this because proxies add their Record-Route at the top, so the
    // caller's nearest proxy comes last.
    status = copyRecordRoutes(&dialog->route_set, message, request != nullptr);
    if (status != 0) return status;
    // Stored as the local number whichever side sent the message; the public constructors correct
    // or copy it afterwards.
    dialog->local_cseq = cseqNumber(message);
    status = sipc_name_addr_copy(remote, &dialog->remote_uri);
    if (status == 0) status = sipc_name_addr_copy(local, &dialog->local_uri);
    if (status == 0)
        status = copyFirstContact(&dialog->remote_target, contactSource,
                                  "Remote UA is not compliant: missing a contact in remote "
                                  "message!\n");
    return status;
}

// The constructor the three public ones share: `message` fixes Call-ID, CSeq and the
// Record-Routes; `request` (or none) gives the line and keeps the routes in order.
int sipc_dialog_build(sipc_dialog_record** out, const sipc_message_record* request,
                      const sipc_message_record* message, const sipc_name_addr* local,
                      const sipc_name_addr* remote, const sipc_message_record* contactSource) {
    *out = nullptr;
    if (message == nullptr) return -2;
    // A message without CSeq, From or To is reported as -5, apart from the -2 for no message at
    // all.
    if (message->cseq == nullptr || local == nullptr || remote == nullptr) return -5;
    auto* dialog = static_cast<sipc_dialog_record*>(sipc_mem_alloc(sizeof(sipc_dialog_record)));
    if (dialog == nullptr) return -4;
    *dialog = sipc_dialog_record{};
    // A 183 gives an early dialog and a 200 a confirmed one. A request has status 0 and so starts
    // as early, unless its constructor overrides the state.
    dialog->state =
        message->status >= 200 && message->status <= 299 ? DIALOG_CONFIRMED : DIALOG_EARLY;
    const int status = fillDialog(dialog, request, message, local, remote, contactSource);
    if (status != 0) {
        SIPC_TRACE(1, "Could not establish dialog!\n");
        // Works on a partly filled dialog because the record was value-initialised and unset
        // members are null. *out has not been set yet, so the caller sees null.
        sipc_dialog_destroy(dialog);
        return status;
    }
    dialog->secure = -1;
    *out = dialog;
    return 0;
}

}  // namespace

int sipc_dialog_new_as_caller(sipc_dialog_record** dialog, const sipc_message_record* response) {
    *dialog = nullptr;
    if (response == nullptr) return -2;
    // The caller wrote the From of the response, so From is the local side and To the remote one.
    // The remote CSeq then becomes -1, since no request from the peer is known yet.
    const int status =
        sipc_dialog_build(dialog, nullptr, response, response->from, response->to, response);
    if (status != 0) return status;
    (*dialog)->side = SIPC_DIALOG_CALLER;
    (*dialog)->remote_cseq = -1;
    return 0;
}

int sipc_dialog_new_as_caller_from_request(sipc_dialog_record** dialog,
                                           const sipc_message_record* request, int local_cseq) {
    *dialog = nullptr;
    if (request == nullptr || request->cseq == nullptr) return -2;
    // The peer sent this request, so To is the local side and From the remote one, although the
    // dialog is marked as caller. The CSeq of the request is the peer's, hence the separate
    // local_cseq argument.
    const int status =
        sipc_dialog_build(dialog, request, request, request->to, request->from, request);
    if (status != 0) return status;
    (*dialog)->state = DIALOG_CONFIRMED;
    (*dialog)->local_cseq = local_cseq;
    (*dialog)->side = SIPC_DIALOG_CALLER;
    (*dialog)->remote_cseq = cseqNumber(request);
    return 0;
}

int sipc_dialog_new_as_callee(sipc_dialog_record** dialog, const sipc_message_record* request,
                              const sipc_message_record* response) {
    *dialog = nullptr;
    if (request == nullptr || response == nullptr) return -2;
    if (response->cseq == nullptr) return -5;
    // Tags and Record-Routes come from the response, which carries the To tag given by this side,
    // while the Contact comes from the request, because only there is it the peer's. The response
    // repeats the request's CSeq, so the number read from it is also the peer's.
    const int status =
        sipc_dialog_build(dialog, request, response, response->to, response->from, request);
    if (status != 0) return status;
    (*dialog)->remote_cseq = (*dialog)->local_cseq;
    (*dialog)->side = SIPC_DIALOG_CALLEE;
    return 0;
}

void sipc_dialog_state_set(sipc_dialog_record* dialog, sipc_tx_state state) {
    if (dialog != nullptr) dialog->state = state;
}

int sipc_dialog_take_remote_contact(sipc_dialog_record* dialog,
                                    const sipc_message_record* request) {
    if (dialog == nullptr || request == nullptr) return -2;
    sipc_name_addr* contact = nullptr;
    if (sipc_message_contact_at(request, 0, &contact) < 0 || contact == nullptr) {
        SIPC_TRACE(2, "missing a contact in invite!\n");
        // The previous target stays in use; a request without Contact is no error.
        return 0;
    }
    sipc_name_addr* copy = nullptr;
    // The copy is made before the old target is released, so a failed copy leaves the dialog with
    // a valid target.
    const int status = sipc_name_addr_copy(contact, &copy);
    if (status != 0) return status;
    sipc_name_addr_destroy(dialog->remote_target);
    dialog->remote_target = copy;
    return 0;
}

int sipc_dialog_take_remote_cseq(sipc_dialog_record* dialog, const sipc_message_record* request) {
    // The number is checked as well, so a request lacking it cannot overwrite the known remote
    // CSeq.
    if (dialog == nullptr || request == nullptr || request->cseq == nullptr ||
        request->cseq->number == nullptr)
        return -2;
    dialog->remote_cseq = sipc_str_to_int(request->cseq->number);
    return 0;
}

int sipc_dialog_refresh_from_response(sipc_dialog_record* dialog,
                                      const sipc_message_record* response) {
    if (dialog == nullptr || response == nullptr) return -2;
    sipc_name_addr* contact = nullptr;
    // A response without Contact is only traced and keeps the current target; the route set and
    // state below are still updated.
    if (sipc_message_contact_at(response, 0, &contact) >= 0 && contact != nullptr) {
        sipc_name_addr* copy = nullptr;
        const int status = sipc_name_addr_copy(contact, &copy);
        if (status != 0) return status;
        sipc_name_addr_destroy(dialog->remote_target);
        dialog->remote_target = copy;
    } else {
        SIPC_TRACE(2, "missing a contact in response!\n");
    }
    // The route set is frozen once the dialog is confirmed.
    if (dialog->state == DIALOG_EARLY) {
        // The new routes replace the earlier ones instead of adding to them. If copying fails, the
        // function returns before the state change, and the route set holds only what was copied
        // so far.
        clearRoutes(&dialog->route_set);
        const int status = copyRecordRoutes(&dialog->route_set, response, false);
        if (status != 0) return status;
    }
    // Must come after the route update: the 2xx that confirms an early dialog still has to replace
    // its route set, and setting the state first would keep the routes of an earlier provisional
    // response.
    if (response->status >= 200 && response->status <= 299) dialog->state = DIALOG_CONFIRMED;
    return 0;
}

int sipc_dialog_take_remote_tag(sipc_dialog_record* dialog, const sipc_message_record* response) {
    if (dialog == nullptr || response == nullptr || response->to == nullptr) return -2;
    // The tag is set once; a second attempt gets -3 and leaves it unchanged, even if the response
    // carries the same tag.
    if (dialog->remote_tag != nullptr) {
        SIPC_TRACE(2, "This dialog already have a remote tag: it can't be changed!\n");
        return -3;
    }
    const char* tag = sipc_name_addr_tag(response->to);
    if (tag == nullptr) {
        SIPC_TRACE(2, "Remote UA is not compliant: missing a tag in response!\n");
        // Not an error: remote_tag stays null, so a later response can still supply it.
        return 0;
    }
    dialog->remote_tag = sipc_str_duplicate(tag);
    return dialog->remote_tag != nullptr ? 0 : -4;
}

namespace {

// 0 when the Call-ID of the message is the dialog's, -1 when not, or the format error.
int sameCallId(const sipc_dialog_record* dialog, const sipc_message_record* message) {
    char* text = nullptr;
    const int status = sipc_call_id_format(message->call_id, &text);
    if (status != 0) return status;
    // Exact comparison of two texts made by the same formatter. Callers check beforehand that
    // dialog->call_id is not null.
    const bool same = std::strcmp(text, dialog->call_id) == 0;
    sipc_mem_release(text);
    return same ? 0 : -1;
}

// The peer's tag against the dialog's remote tag: 0 or -1 when that decides, -5 when the
// dialog has a remote tag and the header none, 1 when the URIs must decide (traced with
// `missing` when the dialog learnt no remote tag).
int peerTagRule(const sipc_name_addr* header, const char* remoteTag, const char* missing) {
    // With a tag on both sides, equality decides. A tag only in the header gives 1, a tag only in
    // the dialog gives -5, and no tag on either side gives 1 without a trace.
    if (sipc_name_addr_tag_param(header) != nullptr) {
        if (remoteTag != nullptr)
            return sipc_str_same(sipc_name_addr_tag(header), remoteTag) ? 0 : -1;
        SIPC_TRACE(2, "%s", missing);
        return 1;
    }
    return remoteTag != nullptr ? -5 : 1;
}

// Both name-addresses compare equal (URI user and host, tags when both carry one).
int sameParties(const sipc_name_addr* a, const sipc_name_addr* b, const sipc_name_addr* c,
                const sipc_name_addr* d) {
    // Both pairs must agree; any nonzero comparison result becomes -1.
    return sipc_name_addr_compare(a, b) == 0 && sipc_name_addr_compare(c, d) == 0 ? 0 : -1;
}

// Whether the request's To tag may be missing: only an initial INVITE arriving again
// carries none; every request inside a dialog carries the tag this side gave it.
enum class ToTag { required, absentAllowed };

// A request against the dialog (callee-side view). The dialog is named by its Call-ID and
// both tags (RFC 3261 section 12.2.2): the To tag must be ours and the From tag the
// peer's, so that knowing the Call-ID and the peer's tag alone does not reach the dialog.
int matchRequest(const sipc_dialog_record* dialog, const sipc_message_record* request,
                 ToTag toTag) {
    if (dialog == nullptr || dialog->call_id == nullptr || request == nullptr ||
        request->call_id == nullptr || request->from == nullptr || request->to == nullptr)
        return -2;
    const int callId = sameCallId(dialog, request);
    // Only a plain mismatch stays -1; other formatting errors are reported as -2, like unusable
    // input.
    if (callId != 0) return callId == -1 ? -1 : -2;
    if (dialog->local_tag == nullptr) return -5;
    // The line parameter can only rule a dialog out: it is compared when both sides have one, and
    // a request without it goes on to the tags.
    if (dialog->line != nullptr) {
        const char* line = urlParamValue(request->req_uri, "line");
        if (line != nullptr && std::strcmp(line, dialog->line) != 0) return -1;
    }
    const char* ours = sipc_name_addr_tag(request->to);
    // A To tag that is present must equal ours in either mode; the mode matters only when it is
    // missing. With local tag "abc", a request with "xyz" fails even under absentAllowed, while
    // one without a tag passes there and fails under required.
    if (ours != nullptr ? std::strcmp(ours, dialog->local_tag) != 0 : toTag == ToTag::required)
        return -1;
    const int byTag = peerTagRule(request->from, dialog->remote_tag,
                                  "Remote UA is not compliant: missing a tag in To feilds!\n");
    // Anything but 1 is final: 0 accepts the request without looking at the URIs.
    if (byTag != 1) return byTag;
    return sameParties(dialog->remote_uri, request->from, dialog->local_uri, request->to);
}

}  // namespace

int sipc_dialog_matches_request(const sipc_dialog_record* dialog,
                                const sipc_message_record* request) {
    // A request without a To tag, such as a first INVITE arriving again, does not match here;
    // sipc_dialog_is_invite_retransmission covers that case.
    return matchRequest(dialog, request, ToTag::required);
}

int sipc_dialog_matches_response(const sipc_dialog_record* dialog,
                                 const sipc_message_record* response) {
    SIPC_TRACE(3, "Using this method is discouraged. See source code explanations!\n");
    if (dialog == nullptr || dialog->call_id == nullptr || response == nullptr ||
        response->call_id == nullptr || response->from == nullptr || response->to == nullptr)
        return -2;
    const int callId = sameCallId(dialog, response);
    if (callId != 0) return callId == -1 ? -1 : -2;
    // A response returns the From of the request, so here From must hold our own tag and To the
    // peer's, the reverse of matchRequest.
    if (sipc_name_addr_tag_param(response->from) == nullptr || dialog->local_tag == nullptr)
        return -5;
    if (!sipc_str_same(sipc_name_addr_tag(response->from), dialog->local_tag)) return -1;
    const int byTag = peerTagRule(response->to, dialog->remote_tag,
                                  "Remote UA is not compliant: missing a tag in To fields!\n");
    if (byTag != 1) return byTag;
    return sameParties(dialog->local_uri, response->from, dialog->remote_uri, response->to);
}

int sipc_dialog_is_invite_retransmission(const sipc_dialog_record* dialog,
                                         const sipc_message_record* request) {
    if (dialog == nullptr || request == nullptr || request->cseq == nullptr ||
        request->cseq->method == nullptr || request->cseq->number == nullptr)
        return -2;
    // A nonzero status marks a response, which cannot be a repeated request.
    if (request->status != 0 || std::strcmp(request->cseq->method, "INVITE") != 0) return -1;
    const int matches = matchRequest(dialog, request, ToTag::absentAllowed);
    if (matches == -2) return -2;
    // Mismatch and missing tag (-1 and -5) both mean "not a retransmission"; only unusable input
    // keeps its own code.
    if (matches != 0) return -1;
    // With a remote CSeq of 7, an INVITE numbered 7 is a repeat and gives 0, while one numbered 8
    // is a new INVITE and gives -1.
    return sipc_str_to_int(request->cseq->number) == dialog->remote_cseq ? 0 : -1;
}

// Also used for dialogs whose construction failed halfway, so the release calls may receive null
// members. The record itself goes last because the lines above still read from it.
void sipc_dialog_destroy(sipc_dialog_record* dialog) {
    if (dialog == nullptr) return;
    sipc_name_addr_destroy(dialog->remote_target);
    sipc_name_addr_destroy(dialog->local_uri);
    sipc_name_addr_destroy(dialog->remote_uri);
    clearRoutes(&dialog->route_set);
    sipc_mem_release(dialog->line);
    sipc_mem_release(dialog->remote_tag);
    sipc_mem_release(dialog->local_tag);
    sipc_mem_release(dialog->call_id);
    sipc_mem_release(dialog);
}
