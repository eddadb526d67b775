// Fuzz target: a received answer read by the automatic retries. The input is parsed as a
// SIP answer and given, as the failed transaction's last answer, to the retry of an
// outgoing INVITE (3xx Contacts and Diversion, 401/407 challenges with MD5 and AKA
// nonces, 422 Min-SE and Session-Expires), to the next REGISTER of a registration (423
// Min-Expires, challenges) and to the credentials of a request; the input's text is also
// matched as a Replaces value. A fresh layer per input; nothing leaves (the transport's
// send operation is replaced).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_layer.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_register_api.h"
#include "sipua/sua_services.h"
#include "sipua/sua_tl.h"

namespace {

// Makes the transaction look answered by a copy of the answer.
void answered(sipc_transaction_record* transaction, const sipc_message_record* answer,
              sipc_tx_state state) {
    if (transaction == nullptr) return;
    sipc_message_record* copy = nullptr;
    if (sipc_message_copy(answer, &copy) != 0) return;
    sipc_message_destroy(transaction->last_response);
    transaction->last_response = copy;
    transaction->state = state;
}

void retryCall(int socket, const sipc_message_record* answer) {
    sipc_message_record* invite = nullptr;
    if (sua_call_make_invite(&invite, "<sip:callee@127.0.0.9>", "<sip:1001@127.0.0.2>", "", "",
                             socket) != 0)
        return;
    sipc_message_record* challenged = nullptr;
    if (sipc_message_copy(invite, &challenged) == 0) {
        sua_add_authorization(challenged, answer);
        sipc_message_destroy(challenged);
    }
    const int cid = sua_call_start_invite(invite);
    sua_call_rec* call = nullptr;
    if (cid <= 0 || sua_call_lookup(cid, &call) != 0) return;
    // The INVITE's first event runs, so that the transaction holds its request.
    sua_transaction_run_now(call->invite_client);
    answered(call->invite_client, answer, ICT_COMPLETED);
    sua_call_retry_request(call, nullptr, call->invite_client);
}

void retryRegistration(int socket, const sipc_message_record* answer) {
    sipc_message_record* reg = nullptr;
    const int rid =
        sua_register_make_first("<sip:1001@127.0.0.2>", "sip:127.0.0.9", "", 600, "", &reg, socket);
    if (rid <= 0 || sua_register_post(rid, reg) != 0) return;
    sua_reg_rec* registration = sua_register_lookup(rid);
    sua_transaction_run_now(registration->last_transaction);
    answered(registration->last_transaction, answer, NICT_COMPLETED);
    sua_register_post(rid, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sua_fuzz::setUp("sua-retry-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    sipc_message_record* answer = nullptr;
    if (sipc_message_create(&answer) != 0) return 0;
    if (sipc_message_parse_text(answer, input.data(), input.size()) != 0 || answer->status == 0) {
        sipc_message_destroy(answer);
        return 0;
    }
    if (sua_init() != 0) {
        sipc_message_destroy(answer);
        return 0;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) == 0) {
        close(pair[1]);
        sua_tl_udp.set_socket(pair[0], 0);
        sua.sua_tl = &sua_tl_udp;
        sua_set_itf_count(1);
        char gateway[] = "127.0.0.2";
        sua_lock_context();
        sua_option_apply(8, gateway, 0);
        sua_add_authentication_info("1001", "1001", "secret", "", "");
        retryCall(pair[0], answer);
        retryRegistration(pair[0], answer);
        sua_call_match_replaces(input.c_str());
        sua_unlock_context();
        while (sua_event* event = sua_event_fetch(0, 0)) sua_event_release(event);
    }
    sipc_message_destroy(answer);
    sua_quit();
    return 0;
}
