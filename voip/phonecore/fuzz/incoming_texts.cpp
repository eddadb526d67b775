// Fuzz target: the texts of incoming requests the phone core reads itself. An input is a
// From header value, a line feed, then a body: the caller ID derived from that From (for
// FSK and DTMF caller ID, with and without a user in the request URI), the body read as
// a service NOTIFY and as a "application/dtmf-relay" INFO.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phonecore/caller_id.h"
#include "phonecore/dtmf_relay.h"
#include "phonecore/line_core.h"
#include "phonecore/service_notify.h"
#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"

namespace {

void callerIds(const std::string& from) {
    for (const char* target : {"sip:1001@192.0.2.1", "sip:192.0.2.1"}) {
        sipc_message_record* invite = nullptr;
        if (sipc_message_create(&invite) != 0) return;
        if (sipc_url_parse_text(&invite->req_uri, target) == 0 &&
            sipc_message_add_from(invite, from.c_str()) == 0) {
            char* fromText = nullptr;
            sipc_name_addr_format(invite->from, &fromText);
            for (uint16_t mode : {0x0001, 0x0004}) {
                TessivoCore lc{};
                lc.caller_id_mode = mode;
                phonecore::deriveCallerId(&lc, invite, fromText);
            }
            sipc_mem_release(fromText);
        }
        sipc_message_destroy(invite);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string from(input.substr(0, split));
    const std::string_view body = split == std::string_view::npos ? "" : input.substr(split + 1);
    callerIds(from);
    phonecore::parseServiceNotify(body);
    int event = 0;
    int duration = 0;
    phonecore::relayedKey(body.data(), body.size(), &event, &duration);
    return 0;
}
