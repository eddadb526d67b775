// Requests a call sends inside one of its dialogs.
#include <cstring>

#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_services.h"
#include "sipua/sua_utils.h"
#include "sua_call_watch.h"

// Puts a request on its way inside a dialog: it becomes a client transaction at the front of the
// dialog's list, is queued there, and the worker is then woken. The function takes over the
// request and destroys it on each failure it reports, so a caller must not use it afterwards. The
// BYE sender builds its message and ends in this same path.
int sua_dialog_send_request(sua_call_rec* call, sua_dialog_rec* dialog,
                            sipc_message_record* request) {
    if (call == nullptr || dialog == nullptr || request == nullptr || request->method == nullptr) {
        sipc_message_destroy(request);
        return -2;
    }
    // SIP gives INVITE a client transaction type of its own; the match is exact because method
    // names are case sensitive.
    const int kind = std::strcmp(request->method, "INVITE") == 0 ? SIPC_KIND_ICT : SIPC_KIND_NICT;
    sipc_transaction_record* transaction = nullptr;
    int status = sua_transaction_create(&transaction, kind, sua.sipc, request);
    if (status != 0) {
        sipc_message_destroy(request);
        return status;
    }
    sipc_transaction_set_user_data(transaction,
                                   sua_transaction_owner_new(call, dialog, nullptr, nullptr));
    if (sipc_list_insert_at(&dialog->client_transactions, transaction, 0) < 0)
        sua_transaction_to_layer(transaction);
    sua_call_watch_periodic(call);
    status = sua_transaction_queue_message(transaction, request);
    if (status != 0) sipc_message_destroy(request);
    sua_wakeup();
    return status;
}

int sua_dialog_send_bye(sua_call_rec* call, sua_dialog_rec* dialog) {
    if (call == nullptr || dialog == nullptr || dialog->dialog == nullptr) return -3;
    const sipc_transaction_record* invite = sua_find_last_invite(call, dialog);
    // The BYE takes the socket and transport of the last INVITE; without one it uses the first
    // listening socket and UDP.
    const int socket = invite != nullptr ? invite->send_socket : sua.listen_socket[0];
    const char* transport = invite != nullptr ? sua_via_transport(invite->request) : nullptr;
    sipc_message_record* bye = nullptr;
    const int built =
        sua_build_bye(&bye, dialog->dialog, transport != nullptr ? transport : "UDP", socket);
    if (built != 0) return built;
    return sua_dialog_send_request(call, dialog, bye);
}
