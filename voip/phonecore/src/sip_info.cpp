// INFO inside a call: a DTMF key relayed as "application/dtmf-relay" is played on the
// line; every INFO is answered 200.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "answer_parts.h"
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

// The voice library's event numbers of the keys that are not digits.
struct KeyEvent {
    char key;
    int event;
};
constexpr KeyEvent kKeyEvents[] = {{'*', 10}, {'#', 11}};

// The event of a relayed key; -1 for a signal that is no key.
int keyEvent(const char* signal) {
    if (std::strlen(signal) != 1) return -1;
    if (std::isdigit(static_cast<unsigned char>(signal[0]))) return signal[0] - '0';
    for (const KeyEvent& key : kKeyEvents)
        if (key.key == signal[0]) return key.event;
    return -1;
}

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
    char* text = tessivo_dtmf_relay_normalize(body->data);
    if (text == nullptr) return;
    char signal[12] = {};
    char duration[12] = {};
    std::sscanf(text, "signal=%11s\r\nduration=%11s\r\n", signal, duration);
    sipc_mem_release(text);
    const int event = keyEvent(signal);
    if (event >= 0)
        vnh_SipInfoPlayTone(lc->chid, tessivo_dsp_session(ssid), event,
                            static_cast<int>(std::strtol(duration, nullptr, 10)));
}

}  // namespace

char* tessivo_dtmf_relay_normalize(const char* text) {
    if (text == nullptr) return nullptr;
    auto* copy = static_cast<char*>(sipc_mem_alloc(std::strlen(text) + 1));
    if (copy == nullptr) return nullptr;
    char* out = copy;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in == ' ') continue;
        *out++ = static_cast<char>(std::tolower(static_cast<unsigned char>(*in)));
    }
    *out = '\0';
    return copy;
}

void qlx_tessivo_process_sipinfo(TessivoCore* lc, int ssid, sua_event* event) {
    if (event->request != nullptr && isDtmfRelay(event->request))
        playRelayedKey(lc, ssid, event->request);
    phonecore::SuaLock lock;
    sipc_message_record* answer = nullptr;
    if (sua_call_make_answer(event->tid, 200, &answer) != 0 || answer == nullptr) return;
    phonecore::addAnswerParts(lc, ssid, answer, {true, false});
    sua_call_post_answer(event->tid, 200, answer);
}
