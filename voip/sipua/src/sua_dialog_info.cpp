// The "dialog" event package (RFC 4235): the dialog-info NOTIFY listing the dialogs of
// every call, and the automatic answer to a new incoming subscription.
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "onu/xml_escape.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/dialog.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipcore/url.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_insubscription_api.h"
#include "sipua/sua_records.h"
#include "sua_internal.h"

namespace {

// Reports the dialogs of all calls as an XML body in a NOTIFY, and answers new subscriptions that
// ask for such reports. The automatic answer checks the event package, accepts with 202 and then
// sends the first NOTIFY. That NOTIFY is made first, because its From URL supplies the entity
// named in the body. The body is built by walking the global call list, with text from the dialogs
// escaped and the total size kept under a fixed limit.
constexpr const char* kTraceSource = "sua_insubscription_api";
constexpr const char* kClosing = "</dialog-info>\r\n";

// Text made safe for an XML attribute or element.
std::string escaped(std::string_view text) {
    std::string out;
    // The reserved size is only a lower bound, as escaping can lengthen the text.
    out.reserve(text.size());
    onu::appendXmlEscaped(out, text, onu::kXmlEscapeQuote | onu::kXmlEscapeApostrophe);
    return out;
}

// An empty result stands for a URL that could not be formatted. The formatted text is copied and
// then released here, so callers own nothing.
std::string uriText(const sipc_url& url) {
    char* text = nullptr;
    if (sipc_url_format(&url, &text) != 0 || text == nullptr) return {};
    std::string out(text);
    sipc_mem_release(text);
    return out;
}

std::string dialogPart(const sipc_dialog_record& dialog, const std::string& remote) {
    // The Call-ID serves as both id and call-id. It comes from the peer or the network, so a quote
    // in it would end the attribute if it were not escaped.
    const std::string callId = escaped(dialog.call_id != nullptr ? dialog.call_id : "");
    std::string part;
    part += "\t<dialog id=\"" + callId + "\" call-id=\"" + callId + "\"\r\n";
    part += "\t\tlocal-tag=\"" + escaped(dialog.local_tag != nullptr ? dialog.local_tag : "") +
            "\" remote-tag=\"" + escaped(dialog.remote_tag != nullptr ? dialog.remote_tag : "") +
            "\"\r\n";
    part += std::string("\t\tdirection=\"") +
            (dialog.side == SIPC_DIALOG_CALLER ? "initiator" : "recipient") + "\">\r\n";
    // Every state other than confirmed is reported as early.
    part += std::string("\t\t<state>") +
            (dialog.state == DIALOG_CONFIRMED ? "confirmed" : "early") + "</state>\r\n";
    part += "\t\t<remote>\r\n";
    part += "\t\t\t<identity>" + escaped(remote) + "</identity>\r\n";
    part += "\t\t</remote>\r\n";
    part += "\t</dialog>\r\n";
    return part;
}

// The body: the head, every dialog part that still fits, and the closing line, which
// always fits. Empty when not even head and closing line fit.
std::string dialogInfo(const std::string& entity) {
    std::string body = "<?xml version=\"1.0\"?>\r\n";
    body += "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\"\r\n";
    body += "\tversion=\"2\" state=\"full\"\r\n";
    body += "\tentity=\"" + escaped(entity) + "\">\r\n";
    // The closing line takes 16 bytes, and each size check counts them in, so appending it at the
    // end cannot pass the limit.
    const std::size_t closing = std::strlen(kClosing);
    if (body.size() + closing > SUA_DIALOG_INFO_MAX) return {};
    for (const sua_call_rec* call = sua.calls; call != nullptr; call = call->next) {
        for (const sua_dialog_rec* dialog = call->dialogs; dialog != nullptr;
             dialog = dialog->next) {
            if (dialog->dialog == nullptr || dialog->dialog->remote_uri == nullptr) continue;
            const std::string remote = uriText(dialog->dialog->remote_uri->url);
            if (remote.empty()) continue;
            const std::string part = dialogPart(*dialog->dialog, remote);
            // A part that does not fit is left out whole, and the walk goes on because a shorter
            // one may still fit. With 300 bytes to spare, a part of 320 is dropped and a following
            // one of 290 is added.
            if (body.size() + part.size() + closing <= SUA_DIALOG_INFO_MAX) body += part;
        }
    }
    body += kClosing;
    return body;
}

// The event package of an Event value: its first token, without parameters.
std::string packageOf(const char* value) {
    std::string_view text(value);
    // Without a semicolon the whole text is kept. For "dialog ;id=7" the cut leaves "dialog " and
    // the trimming below gives "dialog".
    text = text.substr(0, text.find(';'));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return std::string(text);
}

}  // namespace

int sua_insubscription_notify_dialog_info(int did, int status, int reason) {
    if (did < 1) return -2;
    sipc_message_record* notify = nullptr;
    int result = sua_insubscription_make_notify(did, status, reason, &notify);
    if (result != 0) return result;
    const std::string entity = notify->from != nullptr ? uriText(notify->from->url) : std::string();
    const std::string body = entity.empty() ? std::string() : dialogInfo(entity);
    // The body is empty when the From URL gave no entity or the head alone is too long; the NOTIFY
    // is still owned here and must be destroyed.
    if (body.empty()) {
        sipc_message_destroy(notify);
        return -5;
    }
    // A NOTIFY names its event package; a watcher refuses one without.
    if ((result = sipc_message_add_header(notify, "Event", "dialog")) != 0 ||
        (result = sipc_message_add_content_type(notify, "application/dialog-info+xml")) != 0 ||
        (result = sipc_message_add_body(notify, body.data(), body.size())) != 0) {
        sipc_message_destroy(notify);
        return result;
    }
    // From here on the NOTIFY is left to the post function and is not touched again.
    return sua_insubscription_post_request(did, notify);
}

int sua_insubscription_auto_answer_dialog(const sua_event* event) {
    if (event == nullptr || event->did <= 0 || event->nid <= 0 || event->request == nullptr)
        return -2;
    sua_in_subscription* subscription = nullptr;
    sua_dialog_rec* dialog = nullptr;
    // The lookup only proves that the subscription exists; the two records found are not used
    // further.
    if (sua_in_subscription_dialog_lookup(event->did, &subscription, &dialog) != 0) {
        SIPC_TRACE(2, "sua: No incoming subscription here?\n");
        return -6;
    }
    const char* package = sua_header_value(event->request, "event");
    // This check stands before the one of the event type, so a request without an event package
    // gets 400 even when it is no new subscription.
    if (package == nullptr || package[0] == '\0') {
        sua_insubscription_post_answer(event->tid, 400, nullptr);
        return 0;
    }
    if (event->type != SUA_IN_SUBSCRIPTION_NEW) return 0;
    if (strcasecmp(packageOf(package).c_str(), "dialog") != 0) {
        // 489 is the SIP status for an event package that is not supported.
        sua_insubscription_post_answer(event->tid, 489, nullptr);
        return 0;
    }
    sipc_message_record* accepted = nullptr;
    if (sua_insubscription_make_answer(event->tid, 202, &accepted) != 0 ||
        sua_insubscription_post_answer(event->tid, 202, accepted) != 0) {
        sua_insubscription_post_answer(event->tid, 400, nullptr);
        return 0;
    }
    // The NOTIFY follows the 202, and its result is dropped because the subscription has already
    // been answered.
    sua_insubscription_notify_dialog_info(event->did, SS_ACTIVE, SR_PROBATION);
    return 0;
}
