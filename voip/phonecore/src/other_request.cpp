// Requests outside any call: OPTIONS, the network's service NOTIFYs, MESSAGE, and a 501
// for anything else.
#include <cstdio>
#include <cstring>
#include <string>

#include "incoming_internal.h"
#include "phonecore/call_headers.h"
#include "phonecore/in_dialog.h"
#include "phonecore/line_core.h"
#include "phonecore/uglib.h"
#include "request_source.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/message.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"
#include "sipua/sua_events.h"
#include "sipua/sua_message_api.h"
#include "sua_lock.h"

namespace {

// Status 0 marks a request, so a response never matches, whatever method it carries. The name must
// match exactly, including case.
bool isMethod(const sipc_message_record* request, const char* method) {
    return request->status == 0 && request->method != nullptr &&
           std::strcmp(request->method, method) == 0;
}

void answerOptions(const sua_event* event) {
    phonecore::SuaLock lock;
    sipc_message_record* answer = nullptr;
    if (sua_options_make_answer(event->tid, 200, &answer) != 0 || answer == nullptr) return;
    tessivo_add_allow_headers(answer);
    sipc_message_add_accept(answer, "application/sdp");
    sua_options_post_answer(event->tid, 200, answer);
}

// Only the line's registrar or outbound proxy may change its services by NOTIFY; from
// anyone else the NOTIFY is accepted and its body ignored.
void onServiceNotify(TessivoCore* lc, int ssid, sua_event* event) {
    // The source is worked out from the request itself and decides only whether the body is
    // processed; the 200 below is sent either way.
    const std::string source = phonecore::requestSource(event->request);
    if (phonecore::isLineServer(lc, source)) {
        qlx_tessivo_notify_rec(lc, ssid, event);
    } else {
        QLX_SIP_LOG(QLX_LOG_WARNING, "NOTIFY from %s, not a server of line %d: body ignored\n",
                    source.c_str(), lc->chid);
    }
    // Taken only now, so qlx_tessivo_notify_rec runs without this lock being held here.
    phonecore::SuaLock lock;
    sua_message_post_answer(event->tid, 200, nullptr);
}

void onMessage(const sua_event* event) {
    sipc_body_record* body = nullptr;
    // Only the first body is looked at. It is printed by its length, so the text needs no
    // terminator, and a MESSAGE without a body is still answered with 200.
    if (sipc_message_body_at(event->request, 0, &body) >= 0 && body != nullptr && body->data)
        QLX_SIP_LOG(QLX_LOG_INFO, "MESSAGE: %.*s\n", static_cast<int>(body->length), body->data);
    phonecore::SuaLock lock;
    sua_message_post_answer(event->tid, 200, nullptr);
}

void onUnsupported(const sua_event* event) {
    // The formatter allocates this text, so it is released below after printing; it stays null if
    // nothing was produced.
    char* text = nullptr;
    std::size_t length = 0;
    if (sipc_message_format(event->request, &text, &length) == 0 && text != nullptr)
        std::printf("Unsupported request received:\n%.*s", static_cast<int>(length), text);
    sipc_mem_release(text);
    QLX_SIP_LOG(QLX_LOG_INFO,
                "qlx_process_other_request: receive not other request, need check \n");
    // Unanswered, the sender would resend it for 32 s.
    if (event->request->status == 0) phonecore::answerRequest(event, 501);
}

}  // namespace

// Picks the handler by method. A response fails all three tests and ends in onUnsupported, which
// prints it but sends no 501, since its status is not 0. A request with any other method, or none,
// gets the 501.
void qlx_process_other_request(TessivoCore* lc, int ssid, sua_event* event) {
    if (event == nullptr || event->request == nullptr) return;
    const sipc_message_record* request = event->request;
    if (isMethod(request, "OPTIONS")) {
        answerOptions(event);
    } else if (isMethod(request, "NOTIFY")) {
        onServiceNotify(lc, ssid, event);
    } else if (isMethod(request, "MESSAGE")) {
        onMessage(event);
    } else {
        onUnsupported(event);
    }
}
