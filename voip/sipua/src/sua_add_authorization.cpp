// Credentials added to a request: the answers to the challenges of a 401 or 407, or the
// challenges recorded for the request's Call-ID answered again.
#include <cstdio>
#include <cstring>
#include <string>

#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sua_auth_text.h"

namespace {

// Adds Authorization and Proxy-Authorization headers to a request in one of two ways. With an
// answer at hand, each challenge in it is matched to stored credentials, recorded under the
// Call-ID where the request qualifies, and answered. Without one, the challenges recorded earlier
// in sua.nonce_store for the same Call-ID are answered again with a raised nonce count. Both ways
// end in appendHeader, and both stop at the first failure, leaving the headers added until then in
// the request.
constexpr const char* kTraceSource = "sua_auth";

// A new text made by a formatter, released at the end of the scope.
struct OwnedText {
    char* text = nullptr;
    // The struct owns its text, so a copy of it would release the same text twice; keep it as a
    // plain local.
    ~OwnedText() { sipc_mem_release(text); }
};

enum class Kind { kWww, kProxy };

const char* fromUser(const sipc_message_record* request) {
    // Relies on a non-null From, which sua_add_authorization checks before anything else runs.
    const char* user = request->from->url.user;
    return user != nullptr ? user : "";
}

// The user whose credentials answer a challenge: the From user, or for an anonymous call
// the authentication user name the phone core set on the request.
const char* credentialUser(const sipc_message_record* request) {
    const char* user = fromUser(request);
    // An anonymous caller has no From user that credentials could be stored under, so the lookup
    // needs the separate name. If that name is empty, the lookup goes on with "anonymous".
    if (std::strcmp(user, "anonymous") == 0 && request->auth_username[0] != '\0')
        return request->auth_username;
    return user;
}

// Requests whose challenges later requests of the Call-ID answer again.
bool recordsChallenges(const sipc_message_record* request) {
    static constexpr const char* kMethods[] = {"REGISTER", "INVITE", "SUBSCRIBE"};
    for (const char* method : kMethods)
        if (request->method != nullptr && std::strcmp(request->method, method) == 0) return true;
    sipc_param_record* tag = nullptr;
    // A tag in To marks a request inside a dialog, so a BYE with a To tag is recorded too, while
    // an OPTIONS without one is not.
    return request->to != nullptr && sipc_param_list_find(&request->to->params, "tag", &tag) == 0 &&
           tag != nullptr;
}

int appendHeader(sipc_message_record* request, Kind kind,
                 const sipc_www_authenticate_record* challenge, const sua_auth_info* credentials,
                 const char* uri, const char* cnonce, int nc) {
    sipc_authorization_record* record = nullptr;
    const int built =
        kind == Kind::kWww
            ? sua_build_authorization(challenge, uri, credentials->userid, credentials->passwd,
                                      credentials->ha1, &record, request->method, cnonce, nc)
            : sua_build_proxy_authorization(challenge, uri, credentials->userid,
                                            credentials->passwd, credentials->ha1, &record,
                                            request->method, cnonce, nc);
    if (built != 0) return built;
    sipc_list_head* list =
        kind == Kind::kWww ? &request->authorization_list : &request->proxy_authorization_list;
    // Once inserted, the record belongs to the request's list; only a failed insertion leaves it
    // to be destroyed here.
    if (sipc_list_insert_at(list, record, -1) < 0) {
        sipc_authorization_destroy(record);
        return -4;
    }
    sipc_message_mark_dirty(request);
    return 0;
}

// Answers every challenge of one header family of the answer.
int answerChallenges(sipc_message_record* request, const sipc_message_record* answer, Kind kind,
                     const char* uri, const char* call_id) {
    const sipc_list_head* list =
        kind == Kind::kWww ? &answer->www_authenticate_list : &answer->proxy_authenticate_list;
    // Only proxy challenges use the authentication user name of an anonymous call; a WWW challenge
    // is looked up by the From user. answerRecorded makes the same choice, so both ways find the
    // same credentials.
    const char* user = kind == Kind::kWww ? fromUser(request) : credentialUser(request);
    for (int pos = 0; sipc_list_past_end(list, pos) == 0; ++pos) {
        auto* challenge =
            static_cast<sipc_www_authenticate_record*>(sipc_list_element_at(list, pos));
        if (challenge == nullptr) continue;
        const sua_auth_info* credentials = sua_auth_info_find(user, challenge->realm);
        if (credentials == nullptr) {
            SIPC_TRACE(5, "authinfo: No authentication found for %s %s\n", user,
                       challenge->realm != nullptr ? challenge->realm : "");
            // One challenge without credentials ends the whole attempt, even if others could be
            // answered.
            return -6;
        }
        if (kind == Kind::kProxy) SIPC_TRACE(4, "authinfo: username %s\n", user);
        // A recorded challenge answers with its entry's client nonce; another draws one.
        char cnonce[sizeof(sua_nonce_entry::cnonce)];
        // Drawn before the store is asked, so that a request that is not recorded, or a store that
        // refuses the challenge, still has a client nonce to send.
        sua_auth_detail::drawClientNonce(cnonce, sizeof cnonce);
        if (recordsChallenges(request) && call_id != nullptr &&
            sua_nonce_store_add(call_id, challenge, kind == Kind::kWww ? 401 : 407) == 0) {
            // The entry's client nonce replaces the drawn one because answerRecorded later sends
            // the entry's value with the same server nonce.
            if (const sua_nonce_entry* entry = sua_nonce_store_find(call_id, challenge))
                sipc_str_copy_n(cnonce, entry->cnonce, sizeof cnonce - 1);
        }
        // The count is 1 because this is the first answer to a challenge that has just arrived.
        const int added = appendHeader(request, kind, challenge, credentials, uri, cnonce, 1);
        if (added != 0) return added;
    }
    return 0;
}

// Answers again the challenges recorded for the request's Call-ID.
int answerRecorded(sipc_message_record* request, const char* uri, const char* call_id) {
    if (call_id == nullptr) return 0;
    for (sua_nonce_entry& entry : sua.nonce_store) {
        // An empty call_id or a null challenge marks an entry that holds nothing to answer.
        if (entry.call_id[0] == '\0' || entry.challenge == nullptr ||
            sipc_str_icmp(entry.call_id, call_id) != 0)
            continue;
        const Kind kind = entry.answer_code == 401 ? Kind::kWww : Kind::kProxy;
        const char* user = kind == Kind::kWww ? fromUser(request) : credentialUser(request);
        const sua_auth_info* credentials = sua_auth_info_find(user, entry.challenge->realm);
        if (credentials == nullptr) {
            SIPC_TRACE(5, "authinfo: No authentication found for %s %s\n", user,
                       entry.challenge->realm != nullptr ? entry.challenge->realm : "");
            return -6;
        }
        // Raised before the header is built and kept in the store, so each further request using
        // this nonce carries a higher count: an entry at 1 is sent as 2, then as 3. A server may
        // take a repeated count for a replay.
        ++entry.nc;
        const int added =
            appendHeader(request, kind, entry.challenge, credentials, uri, entry.cnonce, entry.nc);
        if (added != 0) return added;
    }
    return 0;
}

}  // namespace

int sua_add_authorization(sipc_message_record* request, const sipc_message_record* answer) {
    if (request == nullptr || request->from == nullptr) {
        SIPC_TRACE(5, "authinfo: Invalid message\n");
        return -2;
    }
    OwnedText uri;
    OwnedText call_id;
    if (sipc_url_format(&request->req_uri, &uri.text) != 0) return -5;
    // Without a Call-ID the text stays null: answerRecorded then adds nothing and reports success,
    // and answerChallenges answers without recording.
    if (request->call_id != nullptr) sipc_call_id_format(request->call_id, &call_id.text);
    if (answer == nullptr) return answerRecorded(request, uri.text, call_id.text);
    if (sipc_list_count(&answer->www_authenticate_list) <= 0 &&
        sipc_list_count(&answer->proxy_authenticate_list) <= 0) {
        SIPC_TRACE(2, "authinfo: No WWW-Authenticate or Proxy-Authenticate\n");
        return -5;
    }
    int result = answerChallenges(request, answer, Kind::kWww, uri.text, call_id.text);
    // Proxy challenges are tried only after the WWW ones succeeded; an answer carrying both kinds
    // gets both headers.
    if (result == 0)
        result = answerChallenges(request, answer, Kind::kProxy, uri.text, call_id.text);
    return result;
}
