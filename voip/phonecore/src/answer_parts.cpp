// The header values of the phone core's answers inside calls.
#include "answer_parts.h"

#include "callmgr/flash_config.h"
#include "phonecore/call.h"
#include "phonecore/line_core.h"
#include "phonecore/proxy_config.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"

namespace phonecore {

namespace flash = callmgr::flash;

std::string supportedText(const TessivoCore* lc) {
    std::string text = "eventlist, replaces, tdialog";
    if (flash::read(flash::SessionUpdateTimer, lc->chid, lc->proxy_index) != 0) text += ", timer";
    if ((flash::rfcFlags() & 0x1u) == 0) text += ", 100rel";
    return text;
}

void addAllowHeaders(sipc_message_record* answer) {
    sipc_message_add_header(answer, "Allow-Events", kAllowEvents);
    sipc_message_add_allow(answer, kAllow);
}

void replaceContacts(sipc_message_record* message, const char* contact) {
    // An empty contact would leave the message without any: keep what it has.
    if (message == nullptr || contact == nullptr || contact[0] == '\0') return;
    while (sipc_list_count(&message->contact_list) > 0) {
        auto* old = static_cast<sipc_name_addr*>(sipc_list_element_at(&message->contact_list, 0));
        sipc_list_delete_at(&message->contact_list, 0);
        sipc_contact_destroy(old);
    }
    sipc_message_add_contact(message, contact);
    sipc_message_mark_dirty(message);
}

void addAnswerParts(TessivoCore* lc, int ssid, sipc_message_record* answer, AnswerParts parts) {
    const tessivo_call* call = lc->call[ssid];
    if (parts.contact && call != nullptr && call->proxy != nullptr)
        replaceContacts(answer, call->proxy->contact);
    if (parts.supported) sipc_message_add_header(answer, "Supported", supportedText(lc).c_str());
    addAllowHeaders(answer);
    answer->line = lc->chid;
}

}  // namespace phonecore
