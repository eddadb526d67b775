// Answers to 401 and 407 challenges: the account of the proxy block in use is brought
// into the user-agent layer for every realm of the challenge; the layer resends.
#include "phonecore/authentication.h"

#include <cstdio>
#include <string>

#include "callmgr/flash_config.h"
#include "phonecore/call.h"
#include "phonecore/credentials.h"
#include "phonecore/proxies.h"
#include "phonecore/uglib.h"
#include "sipcore/auth.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_events.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

constexpr const char* kFile = "authentication";

void assertionFailed(int line, const char* what) {
    std::fprintf(stderr, "%s:%i- assertion%sfailed\n", kFile, line, what);
}

// The realm without its surrounding quotes.
std::string realmOf(const sipc_www_authenticate_record* challenge) {
    std::string realm = challenge->realm != nullptr ? challenge->realm : "";
    if (realm.size() >= 2 && realm.front() == '"' && realm.back() == '"')
        realm = realm.substr(1, realm.size() - 2);
    return realm;
}

using ChallengeAt = int (*)(const sipc_message_record*, int, sipc_www_authenticate_record**);

// Calls `each` with every challenge of both kinds, WWW-Authenticate first; stops at the
// first `each` that returns false. False when one did.
template <typename Each>
bool everyChallenge(const sipc_message_record* response, Each each) {
    for (ChallengeAt at : {ChallengeAt{sipc_message_www_authenticate_at},
                           ChallengeAt{sipc_message_proxy_authenticate_at}}) {
        sipc_www_authenticate_record* challenge = nullptr;
        for (int pos = 0; at(response, pos, &challenge) >= 0 && challenge != nullptr; ++pos) {
            if (!each(challenge)) return false;
            challenge = nullptr;
        }
    }
    return true;
}

bool transactionDone(const sipc_transaction_record* transaction) {
    return transaction->state == NICT_COMPLETED || transaction->state == NICT_TERMINATED;
}

void setRegisterAuthFailed(tessivo_proxy_config* cfg, bool failed) {
    QLX_SIP_LOG(QLX_LOG_INFO, "register_authentication   auth_failed = %s\n",
                failed ? "TRUE" : "FALSE");
    cfg->auth_failed = failed ? 1 : 0;
}

}  // namespace

int tessivo_core_update_auth_info(int chid, tessivo_proxy_config* cfg, const char* name,
                                  const char* realm) {
    sua_lock_context();
    const bool found = sua_auth_info_find(name, realm) != nullptr;
    sua_unlock_context();
    if (found) return 1;
    if (cfg == nullptr) {
        qlx_sip_log(kFile, __LINE__, __func__, QLX_LOG_WARNING,
                    "no existed authinfo for realm! please register first.\n");
        return 0;
    }
    tessivo_store_proxy_credentials(chid, cfg->index, realm);
    return 1;
}

int tessivo_process_authentication(TessivoCore* lc, sipc_message_record* /*request*/,
                                   sipc_message_record* response, tessivo_proxy_config* cfg) {
    if (lc == nullptr || response == nullptr || cfg == nullptr) return 0;
    const bool allNamed = everyChallenge(response, [](const sipc_www_authenticate_record* c) {
        if (!realmOf(c).empty()) return true;
        QLX_SIP_LOG(QLX_LOG_WARNING, "No realm in the server response.\n");
        return false;
    });
    if (!allNamed) return 0;
    // The layer finds credentials by the From user, which is the block's `user`: look
    // them up by that name, so that an account whose auth_id differs finds its entry.
    const std::string user(flash::readText(flash::user, lc->chid, cfg->index));
    return everyChallenge(response,
                          [&](const sipc_www_authenticate_record* c) {
                              return tessivo_core_update_auth_info(lc->chid, cfg, user.c_str(),
                                                                   realmOf(c).c_str()) == 1;
                          })
               ? 1
               : 0;
}

void tessivo_register_authentication_required(TessivoCore* lc, sua_event* event) {
    sua_lock_context();
    sua_reg_rec* registration = nullptr;
    if (sua_reg_find_id(&registration, event->rid) != 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "\r\n sua_reg_find_id fail\n");
        registration = nullptr;
    }
    const sipc_transaction_record* last =
        registration != nullptr ? registration->last_transaction : nullptr;
    // The layer's periodic pass may already have sent the REGISTER again.
    const bool resent = last != nullptr && !transactionDone(last);
    const bool retriesLeft =
        registration != nullptr && registration->retries < SUA_MAX_AUTO_RETRIES;
    const bool hasResponse = last != nullptr && last->last_response != nullptr;
    const bool hasRequest = last != nullptr && last->request != nullptr;
    sua_unlock_context();

    if (registration == nullptr) return assertionFailed(__LINE__, "reg!=NULL");
    if (!resent && !hasResponse) return assertionFailed(__LINE__, "resp!=NULL");
    tessivo_proxy_config* cfg = tessivo_core_find_proxy_by_rid(lc, event->rid);
    if (cfg == nullptr) return assertionFailed(__LINE__, "cfg!=NULL");
    if (!resent && !hasRequest) return assertionFailed(__LINE__, "req!=NULL");

    if (tessivo_process_authentication(lc, event->request, event->response, cfg) == 0) {
        cfg->auth_failed = 1;
        return;
    }
    // The user-agent layer resends a challenged REGISTER itself in its periodic pass (at
    // most SUA_MAX_AUTO_RETRIES times since the last success); resending it here too
    // would put two REGISTERs on the wire for one challenge.
    setRegisterAuthFailed(cfg, !resent && !retriesLeft);
}

int tessivo_call_authentication_required(TessivoCore* lc, tessivo_call* call, sua_event* event) {
    if (call == nullptr || call->proxy == nullptr) {
        std::fprintf(stderr, "%s:%i- assertion #expr failed\n", kFile, __LINE__);
        return -1;
    }
    if (tessivo_process_authentication(lc, event->request, event->response, call->proxy) == 0) {
        call->auth_failed = 1;
        return -1;
    }
    sua_lock_context();
    const int retried = sua_event_auto_retry(event);
    sua_unlock_context();
    // A refused retry leaves the call without an answer: report it, so the call fails. Not
    // finding the challenged transaction (-6) is no refusal: the layer's periodic pass has
    // already resent the request with credentials in a new transaction, and the call goes on.
    if (retried < 0 && retried != -6) {
        call->auth_failed = 1;
        return -1;
    }
    return 0;
}
