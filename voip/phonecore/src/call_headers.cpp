// Supported, Allow-Events and Allow of the phone core's call messages, and the Contact
// taken from a proxy configuration.
#include "phonecore/call_headers.h"

#include "callmgr/flash_config.h"
#include "phonecore/proxy_config.h"
#include "sipcore/generic_header.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"

namespace {

// rfc_flags bit that leaves "100rel" out of Supported.
constexpr uint32_t kNo100rel = 0x1;

void releaseContact(void* contact) {
    sipc_contact_destroy(static_cast<sipc_name_addr*>(contact));
}

}  // namespace

// A null core gives 0, the same value that keeps "timer" out of Supported.
int tessivo_session_update_timer(const TessivoCore* lc) {
    if (lc == nullptr) return 0;
    return static_cast<int>(
        callmgr::flash::read(callmgr::flash::SessionUpdateTimer, lc->chid, lc->proxy_index));
}

// Example: with a nonzero update timer and kNo100rel set, the value is "eventlist, replaces,
// tdialog, timer".
std::string tessivo_supported_value(const TessivoCore* lc) {
    std::string value = "eventlist, replaces, tdialog";
    if (tessivo_session_update_timer(lc) != 0) value += ", timer";
    if ((callmgr::flash::rfcFlags() & kNo100rel) == 0) value += ", 100rel";
    return value;
}

// Stops at the first failure and returns its code; a header added before that stays in the
// message.
int tessivo_add_allow_headers(sipc_message_record* message) {
    const int added = sipc_message_add_header(message, "Allow-Events", TESSIVO_ALLOW_EVENTS);
    return added != 0 ? added : sipc_message_add_allow(message, TESSIVO_ALLOW);
}

int tessivo_add_call_headers(sipc_message_record* message, const TessivoCore* lc) {
    const int added =
        sipc_message_add_header(message, "Supported", tessivo_supported_value(lc).c_str());
    return added != 0 ? added : tessivo_add_allow_headers(message);
}

// Returns 1 when the contact was replaced, 0 when there is nothing to replace it with, and
// otherwise an error code. The new contact is parsed before the old list is cleared, so text that
// does not parse leaves the message's own contacts in place.
int tessivo_replace_contact(sipc_message_record* message, const tessivo_proxy_config* cfg) {
    if (message == nullptr || cfg == nullptr || cfg->contact[0] == '\0') return 0;
    sipc_name_addr* contact = nullptr;
    if (sipc_contact_create(&contact) != 0) return -4;
    const int parsed = sipc_contact_parse_text(contact, cfg->contact);
    if (parsed != 0) {
        sipc_contact_destroy(contact);
        return parsed;
    }
    sipc_list_clear_with(&message->contact_list, releaseContact);
    // Position -1 appends. From here the list owns the contact and releaseContact frees it on a
    // later replacement; until then each error path must destroy it here.
    if (sipc_list_insert_at(&message->contact_list, contact, -1) < 0) {
        sipc_contact_destroy(contact);
        return -4;
    }
    sipc_message_mark_dirty(message);
    return 1;
}
