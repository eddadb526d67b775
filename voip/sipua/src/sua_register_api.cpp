// The REGISTER interface: registrations made, refreshed, sent, found and deleted.
#include "sipua/sua_register_api.h"

#include <cstdio>
#include <cstring>

#include "sipcore/message.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_services.h"
#include "sua_internal.h"
#include "sua_resend.h"

namespace {

// Registrations live in the sua.registrations list and are known to callers by their id. Making
// one adds a record and builds its first REGISTER, refreshing sets a new period and builds again,
// and posting turns the message into a client transaction that the record keeps as
// last_transaction. A later build copies that transaction's request and uses its last response to
// choose the expiry and to add credentials. While the last transaction is unfinished, build,
// refresh and post answer -3, so a record follows one exchange at a time.
constexpr const char* kTraceSource = "sua_register";

// Completed is enough: a non-INVITE client transaction in that state already has its final answer,
// even though it has not terminated yet.
bool completed(const sipc_transaction_record* transaction) {
    return transaction->state == NICT_COMPLETED || transaction->state == NICT_TERMINATED;
}

// The 423 rule: the REGISTER asks for the registrar's Min-Expires, which becomes the
// period. Only a positive number is taken.
int takeMinExpires(sua_reg_rec* registration, sipc_message_record* copy,
                   const sipc_message_record* answer) {
    const char* minimum = sua_header_value(answer, "min-expires");
    const int seconds = sua_positive_number(minimum);
    if (seconds < 0 || sua_header_value(copy, "expires") == nullptr) {
        SIPC_TRACE(2, "sua: missing Min-Expires or Expires in REGISTER\n");
        return -5;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", seconds);
    const int set = sua_set_header_value(copy, "expires", text);
    // The record follows only after the header was set, so the two agree. With a Min-Expires of
    // 1800 both end at 1800.
    if (set == 0) registration->period = seconds;
    return set;
}

// Frees the copies of a build that failed; the error.
int failed(int status, sipc_message_record* copy, sipc_message_record* answer) {
    sipc_message_destroy(copy);
    sipc_message_destroy(answer);
    return status;
}

}  // namespace

// Without an earlier transaction the REGISTER is built from the record; otherwise the last request
// is copied and brought up to date. The caller's pointer stays null on every error, since it is
// filled only when the message is complete.
int sua_register_build(sua_reg_rec* registration, sipc_message_record** reg) {
    *reg = nullptr;
    if (registration == nullptr) return -2;
    sipc_transaction_record* last = registration->last_transaction;
    if (last == nullptr)
        return sua_build_register(registration, reg, sua.transport, registration->out_socket);
    if (!completed(last)) return -3;
    if (last->request == nullptr) return -3;
    sipc_message_record* copy = nullptr;
    int status = sua_resend_copy(last->request, &copy);
    if (status != 0) return status;
    copy->out_socket = registration->out_socket;
    sipc_message_record* answer = nullptr;
    if (last->last_response != nullptr &&
        (status = sipc_message_copy(last->last_response, &answer)) != 0)
        return failed(status, copy, nullptr);
    // From here the old transaction belongs to the layer, which frees it by its own rule. Request
    // and response were copied above so that nothing below has to read it.
    registration->last_transaction = nullptr;
    sua_transaction_to_layer(last);

    if ((status = sua_resend_prepare(copy)) != 0) return failed(status, copy, answer);
    // After a 423 the registrar's minimum wins; in other cases the record's period is written,
    // which is how a refresh reaches the copied request. A period of 0 sends an Expires of 0 and
    // so ends the registration.
    if (answer != nullptr && answer->status == 423) {
        if ((status = takeMinExpires(registration, copy, answer)) != 0)
            return failed(status, copy, answer);
    } else if (sua_header_value(copy, "expires") != nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", registration->period);
        if ((status = sua_set_header_value(copy, "expires", text)) != 0)
            return failed(status, copy, answer);
    }
    sipc_message_mark_dirty(copy);
    if (answer != nullptr) {
        // A registration without credentials for the challenge still sends, and the
        // registrar's answer reports the failure.
        sua_resend_add_credentials(copy, answer);
        sipc_message_destroy(answer);
    }
    *reg = copy;
    return 0;
}

int sua_register_make_first_qvalue(const char* from, const char* proxy, const char* contact,
                                   int expires, const char* qvalue, const char* route,
                                   sipc_message_record** reg, int socket) {
    *reg = nullptr;
    if (from == nullptr || proxy == nullptr || from[0] == '\0' || proxy[0] == '\0') return -2;
    sua_reg_rec* registration = nullptr;
    const int made = sua_reg_init(&registration, from, proxy, contact, route, socket);
    if (made != 0) {
        SIPC_TRACE(2, "sua: cannot register! ");
        return made;
    }
    sua_list_push_front(&sua.registrations, registration);
    // Zero or less becomes 0, and a positive value below SUA_REGISTER_SHORTEST is raised to it.
    registration->period =
        expires <= 0 ? 0 : (expires < SUA_REGISTER_SHORTEST ? SUA_REGISTER_SHORTEST : expires);
    if (qvalue != nullptr) sipc_str_copy_n(registration->qvalue, qvalue, SUA_LINE_KEY_SIZE - 1);
    const int built = sua_register_build(registration, reg);
    if (built != 0) {
        SIPC_TRACE(2, "sua: cannot build REGISTER!\n");
        *reg = nullptr;
        return built;
    }
    // Success gives the registration's id and not 0; the caller passes it as rid to the refresh,
    // post and delete calls.
    return registration->id;
}

int sua_register_make_first(const char* from, const char* proxy, const char* contact, int expires,
                            const char* route, sipc_message_record** reg, int socket) {
    return sua_register_make_first_qvalue(from, proxy, contact, expires, nullptr, route, reg,
                                          socket);
}

int sua_register_make_refresh(int rid, int expires, sipc_message_record** reg, int /*unused*/) {
    *reg = nullptr;
    if (rid <= 0) return -2;
    sua_reg_rec* registration = sua_register_lookup(rid);
    if (registration == nullptr) return -6;
    // Zero passes unchanged because it asks for the registration to end. Other values are brought
    // into range, so a negative one becomes the shortest period here, while the first registration
    // turns it into 0.
    if (expires != 0)
        expires = expires > SUA_REGISTER_LONGEST
                      ? SUA_REGISTER_LONGEST
                      : (expires < SUA_REGISTER_SHORTEST ? SUA_REGISTER_SHORTEST : expires);
    registration->period = expires;
    if (registration->last_transaction != nullptr && !completed(registration->last_transaction))
        return -3;
    const int built = sua_register_build(registration, reg);
    if (built != 0) {
        SIPC_TRACE(2, "sua: cannot build REGISTER!");
        *reg = nullptr;
    }
    return built;
}

// The message is taken over whatever the result: error exits destroy it, so the caller must not
// use reg afterwards.
int sua_register_post(int rid, sipc_message_record* reg) {
    if (rid <= 0) {
        sipc_message_destroy(reg);
        return -2;
    }
    sua_reg_rec* registration = sua_register_lookup(rid);
    if (registration == nullptr) {
        sipc_message_destroy(reg);
        return -6;
    }
    if (registration->last_transaction != nullptr && !completed(registration->last_transaction)) {
        sipc_message_destroy(reg);
        return -3;
    }
    if (reg == nullptr) {
        const int built = sua_register_build(registration, &reg);
        if (built != 0) {
            SIPC_TRACE(2, "sua: cannot build REGISTER!");
            return built;
        }
    }
    sipc_transaction_record* transaction = nullptr;
    const int made = sua_transaction_create(&transaction, SIPC_KIND_NICT, sua.sipc, reg);
    if (made != 0) {
        sipc_message_destroy(reg);
        return made;
    }
    // Storing the transaction makes further requests answer -3 until it completes, and gives the
    // next build its request and response to copy.
    registration->last_transaction = transaction;
    sipc_message_mark_dirty(reg);
    if (sua_transaction_queue_message(transaction, reg) != 0) sipc_message_destroy(reg);
    sua_wakeup();
    return 0;
}

sua_reg_rec* sua_register_lookup(int rid) {
    sua_reg_rec* registration = nullptr;
    return sua_reg_find_id(&registration, rid) == 0 ? registration : nullptr;
}

int sua_register_delete(int rid) {
    if (rid < 1) return -2;
    sua_reg_rec* registration = sua_register_lookup(rid);
    if (registration == nullptr) return -6;
    // The record leaves the list before it is freed, so that no walk of the list can reach
    // released memory.
    sua_list_unlink(&sua.registrations, registration);
    sua_reg_free(registration);
    return 0;
}
