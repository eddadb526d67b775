// INFO inside a call: a DTMF key relayed as "application/dtmf-relay" is played on the
// line; every INFO is answered 200.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "answer_parts.h"
#include "phonecore/dtmf_relay.h"
#include "phonecore/in_dialog.h"
#include "phonecore/line_core.h"
#include "phonecore/media.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_events.h"
#include "sua_lock.h"
#include "voiceapi.h"

namespace {

// Only the subtype is compared, in exact case; the main type is not looked at. A request without a
// content type is not a relay.
bool isDtmfRelay(const sipc_message_record* request) {
    const sipc_content_type_record* type = sipc_message_content_type_header(request);
    return type != nullptr && type->subtype != nullptr &&
           std::strcmp(type->subtype, "dtmf-relay") == 0;
}

void playRelayedKey(TessivoCore* lc, int ssid, const sipc_message_record* request) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n receive dtmf-relay\n");
    sipc_body_record* body = nullptr;
    if (sipc_message_body_at(request, 0, &body) < 0 || body == nullptr || body->data == nullptr)
        return;
    // These starting values are never played: the tone is requested only when relayedKey reports
    // success.
    int event = -1;
    int duration = 0;
    if (phonecore::relayedKey(body->data, body->length, &event, &duration))
        vnh_SipInfoPlayTone(lc->chid, tessivo_dsp_session(ssid), event, duration);
}

}  // namespace

// Playing the key and answering are independent, so an INFO with another type or an unreadable key
// still goes on to the 200.
void qlx_tessivo_process_sipinfo(TessivoCore* lc, int ssid, sua_event* event) {
    if (event->request != nullptr && isDtmfRelay(event->request))
        playRelayedKey(lc, ssid, event->request);
    // Taken only after the key was played, and held until the function returns, so building and
    // posting the answer happen under one lock.
    phonecore::SuaLock lock;
    sipc_message_record* answer = nullptr;
    // When no answer can be built, nothing is posted from here.
    if (sua_call_make_answer(event->tid, 200, &answer) != 0 || answer == nullptr) return;
    phonecore::addAnswerParts(lc, ssid, answer, {true, false});
    sua_call_post_answer(event->tid, 200, answer);
}
