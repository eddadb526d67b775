// The parts of the phone core's answers inside calls.
#include "answer_parts.h"

#include "phonecore/call.h"
#include "phonecore/call_headers.h"
#include "phonecore/line_core.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"

namespace phonecore {

void addAnswerParts(TessivoCore* lc, int ssid, sipc_message_record* answer, AnswerParts parts) {
    const tessivo_call* call = lc->call[ssid];
    // An empty call slot skips only the contact, because the remaining parts need just the line.
    if (parts.contact && call != nullptr) tessivo_replace_contact(answer, call->proxy);
    // The value is a temporary string that lives until this statement ends, so its pointer must
    // not be kept for later use.
    if (parts.supported)
        sipc_message_add_header(answer, "Supported", tessivo_supported_value(lc).c_str());
    tessivo_add_allow_headers(answer);
    answer->line = lc->chid;
}

}  // namespace phonecore
