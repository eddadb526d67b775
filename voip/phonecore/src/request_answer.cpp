// Final answers without body to the request of an event, whichever list holds its
// transaction.
#include <cstring>

#include "incoming_internal.h"
#include "sipcore/message.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sipua/sua_message_api.h"
#include "sua_lock.h"

namespace phonecore {

void answerRequest(const sua_event* event, int status) {
    if (event == nullptr || event->request == nullptr) return;
    SuaLock lock;
    const char* method = event->request->method;
    if (method != nullptr && std::strcmp(method, "INVITE") == 0) {
        sua_call_post_answer(event->tid, status, nullptr);
        return;
    }
    sipc_message_record* answer = nullptr;
    // A request of a call (INVITE or inside a dialog) is answered through its call; any
    // other through the layer's list of lone transactions.
    if (sua_call_make_answer(event->tid, status, &answer) == 0 && answer != nullptr) {
        sua_call_post_answer(event->tid, status, answer);
        return;
    }
    sua_message_post_answer(event->tid, status, nullptr);
}

}  // namespace phonecore
