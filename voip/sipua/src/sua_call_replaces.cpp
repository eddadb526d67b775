// Replaces (RFC 3891): finding the call a Replaces value names, and the URI that names
// one of our dialogs for a transfer target.
#include <cstdio>
#include <cstring>
#include <string>

#include "sipcore/alloc.h"
#include "sipcore/dialog.h"
#include "sipcore/list.h"
#include "sipcore/name_addr.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sua_dialog_lookup.h"

namespace {

// Translates between Replaces values and the dialogs held in sua.calls, in both directions. One
// function takes a value apart into call id and two tags and searches the calls for the dialog
// they name; the other writes such a value from a dialog and hangs it as a header on the remote
// party's URI. Neither changes a call or a dialog.
constexpr const char* kTraceSource = "sua_call_api";
// Size of the whole Replaces text with its terminator, so up to 255 characters fit.
constexpr int kReplacesMax = 256;

// The text of a parameter up to the next ';' (the whole rest without one).
std::string parameterValue(const std::string& value, const char* name) {
    const std::size_t at = value.find(name);
    if (at == std::string::npos) return {};
    const std::size_t start = at + std::strlen(name);
    // In "abc;to-tag=1;from-tag=2" the name "to-tag=" is found at 4, the text starts at 11 and the
    // next ';' is at 12, which gives "1". Without a further ';' the length is huge and substr()
    // stops at the end of the string.
    return value.substr(start, value.find(';', start) - start);
}

}  // namespace

// Returns the id of the call, not of the dialog. Errors are -5 for a value without both tags, -6
// when no dialog fits, -3 for a confirmed dialog when the value says early-only, and -2 for an
// early dialog in which we are the callee. The first dialog that fits decides; the search does not
// go on after a refusal.
int sua_call_match_replaces(const char* replaces) {
    if (replaces == nullptr) return -5;
    const std::string value(replaces);
    if (value.find("to-tag=") == std::string::npos || value.find("from-tag=") == std::string::npos)
        return -5;
    const bool earlyOnly = value.find("early-only") != std::string::npos;
    const std::string callId = value.substr(0, value.find(';'));
    const std::string toTag = parameterValue(value, "to-tag=");
    const std::string fromTag = parameterValue(value, "from-tag=");
    for (sua_call_rec* call = sua.calls; call != nullptr; call = call->next) {
        for (sua_dialog_rec* dialog = call->dialogs; dialog != nullptr; dialog = dialog->next) {
            const sipc_dialog_record* protocol = dialog->dialog;
            if (protocol == nullptr || !sipc_str_same(protocol->call_id, callId.c_str())) continue;
            // Both readings of the tags are accepted: to-tag as the remote and from-tag as the
            // local one, or the other way round.
            const bool matches = (sipc_str_same(protocol->remote_tag, toTag.c_str()) &&
                                  sipc_str_same(protocol->local_tag, fromTag.c_str())) ||
                                 (sipc_str_same(protocol->local_tag, toTag.c_str()) &&
                                  sipc_str_same(protocol->remote_tag, fromTag.c_str()));
            if (!matches) continue;
            if (protocol->state == DIALOG_CONFIRMED && earlyOnly) return -3;
            if (protocol->state == DIALOG_EARLY && protocol->side == SIPC_DIALOG_CALLEE) return -2;
            return call->id;
        }
    }
    return -6;
}

int sua_call_get_replaces_uri(int did, char* buffer, int size) {
    if (did <= 0 || buffer == nullptr || size <= 0) return -2;
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_invite(did, &call, &dialog) == nullptr) return -6;
    if (dialog->dialog->remote_uri == nullptr) {
        SIPC_TRACE(2, "sua: No call here?\n");
        return -6;
    }
    const sipc_dialog_record* protocol = dialog->dialog;
    // The tags are written as the remote party sees them, since the request will reach that side:
    // our remote tag is its own, hence to-tag. A missing tag is left empty.
    char header[kReplacesMax];
    std::snprintf(header, sizeof header, "%s;to-tag=%s;from-tag=%s", protocol->call_id,
                  protocol->remote_tag != nullptr ? protocol->remote_tag : "",
                  protocol->local_tag != nullptr ? protocol->local_tag : "");
    // A private copy takes the extra header, so the dialog's remote URI stays as it is.
    sipc_url uri{};
    sipc_url_reset(&uri);
    int status = sipc_url_copy(&protocol->remote_uri->url, &uri);
    if (status == 0)
        status = sipc_param_list_append(&uri.headers, sipc_str_duplicate("Replaces"),
                                        sipc_str_duplicate(header));
    char* text = nullptr;
    if (status == 0) status = sipc_url_format(&uri, &text);
    // One byte of the buffer is kept for the terminator.
    if (status == 0) sipc_str_copy_n(buffer, text, static_cast<std::size_t>(size) - 1);
    sipc_mem_release(text);
    sipc_url_clear(&uri);
    return status;
}
