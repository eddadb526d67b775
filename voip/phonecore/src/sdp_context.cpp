// The per-call SDP context: its life, the session template of offers and answers, and the
// local offer that the write-offer callback fills.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sdp_context_internal.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"

namespace {

// Builds descriptions and keeps them in a per-call context that owns its records and texts.
// sdp_context_make_offer starts from sessionTemplate, opens a window in which the write callback
// may call sdp_context_add_audio_payload, then closes it and serializes the result. Adding a
// payload goes through appendMedia, when a new line is needed, and addPayload. The same serializer
// feeds sdp_message_set_as_body, which attaches a description to a SIP message.
constexpr const char* kTraceSource = "sdphandler";

// A copy from the allocation hooks, or null for no text.
char* copyText(const char* text) {
    return text ? sipc_str_duplicate(text) : nullptr;
}

char* formatted(const char* format, long value) {
    // Room for any 64-bit decimal with its sign and terminator; `format` must consume exactly one
    // long.
    char text[32];
    snprintf(text, sizeof text, format, value);
    return sipc_str_duplicate(text);
}

}  // namespace

namespace phonecore::sdp {

void replaceRecord(sdp_message_record** slot, sdp_message_record* record) {
    // The comparison protects a record that is stored into the slot already holding it, which
    // would otherwise be destroyed and then kept.
    if (*slot != record) sdp_message_destroy(*slot);
    *slot = record;
}

void replaceText(char** slot, char* text) {
    if (*slot != text) sipc_mem_release(*slot);
    *slot = text;
}

sdp_message_record* sessionTemplate(sdp_context* ctx) {
    sdp_message_record* sdp = nullptr;
    if (sdp_message_create(&sdp) != 0) return nullptr;
    const char* address = ctx->local_address ? ctx->local_address : "";
    // A colon occurs in IPv6 addresses but not in dotted IPv4 ones, so it selects the address type
    // for both the o= and the c= line. A missing address becomes an empty text and counts as IP4.
    const bool ipv6 = strchr(address, ':') != nullptr;
    // Raised before use so that each new description carries a higher version than the last, which
    // is how SDP peers notice a change. Version 7 is written as 0000000007.
    ctx->session_version += 1;
    sdp_message_version_set(sdp, copyText("0"));
    sdp_message_origin_set(sdp, copyText(ctx->user_name), copyText(ipv6 ? "123456" : "0000000001"),
                           formatted("%.10ld", ctx->session_version), copyText("IN"),
                           copyText(ipv6 ? "IP6" : "IP4"), copyText(address));
    sdp_message_session_name_set(sdp, copyText("A conversation"));
    sdp_message_connection_add(sdp, -1, copyText("IN"), copyText(ipv6 ? "IP6" : "IP4"),
                               copyText(address), nullptr, nullptr);
    sdp_message_time_add(sdp, copyText("0"), copyText("0"));
    return sdp;
}

int appendMedia(sdp_message_record* sdp, const char* media, int port, const char* protocol) {
    int index = 0;
    while (sdp_message_beyond_media(sdp, index) == 0) ++index;
    if (sdp_message_media_add(sdp, copyText(media), formatted("%ld", port), nullptr,
                              copyText(protocol)) != 0)
        return -1;
    return index;
}

void addPayload(sdp_message_record* sdp, int level, const sdp_media_payload& payload) {
    sdp_message_payload_add(sdp, level, formatted("%ld", payload.pt));
    const char* names[] = {"rtpmap", "fmtp", "gpmd"};
    // Must stay in the same order as `names`, since the loop pairs them by index. A null value
    // writes no attribute; pt 18 with fmtp "annexb=no" writes the value "18 annexb=no".
    const char* values[] = {payload.a_rtpmap, payload.a_fmtp, payload.a_gpmd};
    for (int i = 0; i < 3; ++i) {
        if (!values[i]) continue;
        sdp_message_attribute_add(sdp, level, copyText(names[i]),
                                  ug_strdup_printf("%i %s", payload.pt, values[i]));
    }
    // The first payload with a nonzero bandwidth sets the line's limit; later payloads on that
    // line leave it alone.
    if (payload.bandwidth != 0 && !sdp_message_bandwidth_at(sdp, level, 0))
        sdp_message_bandwidth_add(sdp, level, copyText("AS"), formatted("%ld", payload.bandwidth));
}

char* serialize(const sdp_message_record* sdp) {
    char* text = nullptr;
    if (sdp_message_to_str(sdp, &text) != 0) return nullptr;
    return text;
}

}  // namespace phonecore::sdp

using namespace phonecore::sdp;

// The handler is kept by pointer, so it must outlive the context. A null or empty local address is
// accepted and stored as null.
sdp_context* sdp_handler_create_context(const sdp_handler* handler, const char* local_address,
                                        const char* user_name) {
    auto* ctx = static_cast<sdp_context*>(sipc_mem_alloc(sizeof(sdp_context)));
    if (ctx) {
        *ctx = sdp_context{};
        ctx->callbacks = handler;
        ctx->local_address =
            local_address && *local_address ? sipc_str_duplicate(local_address) : nullptr;
        // "-" is what SDP puts in the o= line when there is no user name.
        ctx->user_name = sipc_str_duplicate(user_name && *user_name ? user_name : "-");
        // An address that was given but could not be copied is a failure; an address that was not
        // given is not.
        if (ctx->user_name && (ctx->local_address || !local_address || !*local_address)) return ctx;
        sdp_context_release(ctx);
    }
    qlx_sip_log("sdphandler", __LINE__, __func__, QLX_LOG_WARNING, "create_context is NULL !!\n");
    return nullptr;
}

// The callbacks and the call are only borrowed and stay untouched; everything else the context
// points to here is released with it.
void sdp_context_release(sdp_context* ctx) {
    if (!ctx) return;
    sipc_mem_release(ctx->local_address);
    sipc_mem_release(ctx->rtp_localip);
    sipc_mem_release(ctx->user_name);
    sdp_message_destroy(ctx->local_offer);
    sdp_message_destroy(ctx->remote_sdp);
    sdp_message_destroy(ctx->local_answer);
    sipc_mem_release(ctx->local_offer_text);
    sipc_mem_release(ctx->local_answer_text);
    sipc_mem_release(ctx);
}

void sdp_context_set_call(sdp_context* ctx, tessivo_call* call) {
    ctx->call = call;
}

tessivo_call* sdp_context_get_call(sdp_context* ctx) {
    return ctx->call;
}

int sdp_context_status(const sdp_context* ctx) {
    return ctx->status;
}

sdp_message_record* sdp_context_template(sdp_context* ctx) {
    return sessionTemplate(ctx);
}

void sdp_media_payload_clear(sdp_media_payload* payload) {
    *payload = sdp_media_payload{};
}

// The returned text belongs to the context and lasts until the next offer or the context's
// release. It is null when the template or the serialization fails.
const char* sdp_context_make_offer(sdp_context* ctx) {
    replaceRecord(&ctx->local_offer, sessionTemplate(ctx));
    // Dropped before the early return, so a failed offer does not leave the previous offer's text
    // behind.
    replaceText(&ctx->local_offer_text, nullptr);
    if (!ctx->local_offer) return nullptr;
    ctx->writing_offer = 1;
    if (ctx->callbacks && ctx->callbacks->write_audio_offer) ctx->callbacks->write_audio_offer(ctx);
    ctx->writing_offer = 0;
    // Serialized only after the callback, so that the text includes the payloads it added.
    replaceText(&ctx->local_offer_text, serialize(ctx->local_offer));
    return ctx->local_offer_text;
}

void sdp_context_add_audio_payload(sdp_context* ctx, const sdp_media_payload* payload) {
    if (!ctx->writing_offer) {
        SIPC_TRACE(2,
                   "You must not call sdp_context_add_*_payload outside the write_offer "
                   "callback\n");
        exit(EXIT_FAILURE);  // a programming error: there is no offer being written
    }
    const char* protocol = payload->protocol && *payload->protocol ? payload->protocol : "RTP/AVP";
    int level = payload->media_index;
    if (level < 0 || sdp_message_beyond_media(ctx->local_offer, level) != 0)
        level = appendMedia(ctx->local_offer, "audio", payload->local_port, protocol);
    // The line could not be added, so this payload is dropped and the offer stays as it was.
    if (level < 0) return;
    addPayload(ctx->local_offer, level, *payload);
}

int sdp_message_set_as_body(sipc_message_record* message, sdp_message_record* sdp) {
    char* text = serialize(sdp);
    if (!text) return -1;
    const int length = static_cast<int>(strlen(text));
    // Each step runs only if the one before succeeded, and the first nonzero result is returned.
    // Steps already done are not undone, so after a failure the message may hold a body without
    // its headers.
    int result = sipc_message_add_body(message, text, strlen(text));
    if (result == 0) result = sipc_message_add_content_type(message, "application/sdp");
    if (result == 0) result = sipc_message_add_content_length_int(message, length);
    sipc_mem_release(text);
    return result;
}
