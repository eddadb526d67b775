// Transfer and redirection: the Refer-To that replaces a session's dialog, the REFER
// sender and the 302 answer with a new Contact.
#include "phonecore/transfer.h"

#include <cstring>

#include "phonecore/call.h"
#include "phonecore/call_log.h"
#include "phonecore/session_slots.h"
#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/url.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sua_lock.h"
#include "uri_text.h"

namespace {

const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// The size must also hold the terminating zero: a value of 10 characters needs at least 11 bytes.
// On -1 the buffer is unchanged, and an empty value, the builder's sign of failure, is also -1.
int copyOut(const std::string& value, char* buffer, size_t size) {
    if (value.empty() || buffer == nullptr || value.size() >= size) return -1;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 0;
}

}  // namespace

// Builds <sip:user@host:port?Replaces=...> for the dialog in slot ssid. Both slots 0 and 1 must
// hold a call, since one party is asked to take the place of this line in the call with the other.
// An empty string means failure.
std::string tessivo_refer_to_replacing(TessivoCore* lc, int ssid) {
    if (lc == nullptr || !tessivo_valid_slot(ssid) || lc->call[0] == nullptr ||
        lc->call[1] == nullptr || lc->call[ssid] == nullptr)
        return {};
    const tessivo_call* call = lc->call[ssid];
    std::string target;
    std::string replaces;
    {
        // The dialog belongs to the user-agent layer, so everything needed from it is copied into
        // strings before the lock is released.
        phonecore::SuaLock lock;
        sua_call_rec* userCall = nullptr;
        sua_dialog_rec* dialog = nullptr;
        if (sua_call_dialog_lookup(call->did, &userCall, &dialog) != 0 || dialog == nullptr ||
            dialog->dialog == nullptr)
            return {};
        const sipc_dialog_record* protocol = dialog->dialog;
        if (const sipc_name_addr* remote = protocol->remote_target) {
            const sipc_url& uri = remote->url;
            target = "sip:";
            if (uri.user[0] != '\0') target += std::string(uri.user) + "@";
            target += phonecore::uriHost(uri.host);
            if (uri.port != 0) target += ":" + std::to_string(uri.port);
        }
        // The tags are named as the receiver of the Replaces sees them: its own tag, remote to
        // this line, is the to-tag, and this line's tag is the from-tag.
        replaces = std::string(orEmpty(protocol->call_id)) +
                   ";to-tag=" + orEmpty(protocol->remote_tag) +
                   ";from-tag=" + orEmpty(protocol->local_tag);
    }
    // Without a remote target in the dialog, the address logged for the call serves instead.
    if (target.empty() && call->log != nullptr) target = orEmpty(call->log->to);
    if (target.empty()) return {};
    // The value stands inside a URI, where its semicolons and equals signs would otherwise be read
    // as part of the URI's own syntax.
    char* escaped = sipc_url_escape_header(replaces.c_str());
    if (escaped == nullptr) return {};
    std::string value = "<" + target + "?Replaces=" + escaped + ">";
    sipc_mem_release(escaped);
    return value;
}

int qlx_tessivo_build_refer_to_ssid1(TessivoCore* lc, char* buffer, size_t size) {
    return copyOut(tessivo_refer_to_replacing(lc, 1), buffer, size);
}

int qlx_tessivo_build_refer_to_ssid0(TessivoCore* lc, char* buffer, size_t size) {
    return copyOut(tessivo_refer_to_replacing(lc, 0), buffer, size);
}

void qlx_tessivo_send_refer(TessivoCore* lc, int ssid, const char* refer_to) {
    if (lc == nullptr || !tessivo_valid_slot(ssid) || lc->call[ssid] == nullptr) return;
    qlx_sua_transfer_send_refer(lc->call[ssid]->did, refer_to);
}

void qlx_tessivo_redirect_call(TessivoCore* lc, int ssid, const char* contact, int /*unused*/) {
    if (lc == nullptr || !tessivo_valid_slot(ssid) || lc->call[ssid] == nullptr) return;
    const int tid = lc->call[ssid]->tid;
    // Held to the end, so that making, completing and posting the answer are one step for the
    // user-agent layer.
    phonecore::SuaLock lock;
    sipc_message_record* answer = nullptr;
    if (sua_call_make_answer(tid, 302, &answer) != 0 || answer == nullptr) {
        sipc_message_destroy(answer);
        // The 302 is still posted below, but with a null message, so the destroyed record must not
        // be passed on.
        answer = nullptr;
    } else if (contact != nullptr) {
        sipc_message_add_contact(answer, contact);
    }
    sua_call_post_answer(tid, 302, answer);
}
