// Reading the remote answer to the local offer, from a response or an ACK: each payload of
// the answer goes to the read callbacks, which fill the call's streams.
#include <stdlib.h>
#include <string.h>

#include "phonecore/call.h"
#include "phonecore/codec_records.h"
#include "phonecore/line_core.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sdp_context_internal.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/text.h"
#include "sipua/sua_events.h"
#include "sipua/sua_sdp.h"

using namespace phonecore::sdp;

namespace {

// Turns a remote answer into stream state on the call. The two entry points at the end take the
// description from an event or an ACK message and pass it to sdp_context_read_answer, which stores
// it in the context, clears the call's ready flags and walks the media lines. For each usable
// format, readLine fills a payload record and hands it to the audio or image callback. The final
// status is computed from the ready flags, so they must be cleared before the walk and read after
// it.
int portOf(const sdp_message_record* sdp, int level) {
    const char* port = sdp ? sdp_message_media_port_get(sdp, level) : nullptr;
    return port ? atoi(port) : 0;
}

// The port of the answer's last image line; 0 when it has none.
int lastImagePort(const sdp_message_record* sdp) {
    // Each image line overwrites the port, so image lines with ports 5000 and then 0 give 0, and a
    // response then has no image payload read, not even from the first of them.
    int port = 0;
    for (int level = 0; sdp_message_beyond_media(sdp, level) == 0; ++level) {
        const char* media = sdp_message_media_type_get(sdp, level);
        if (media && strncmp(media, "image", 5) == 0) port = portOf(sdp, level);
    }
    return port;
}

void readLine(sdp_context* ctx, const sdp_message_record* remote, int level, bool isResponse,
              int imagePort) {
    // One record serves all formats of the line: the fields set here stay fixed, while pt and the
    // attributes are rewritten before each callback.
    sdp_media_payload payload{};
    payload.media_index = level;
    payload.protocol = sdp_message_media_proto_get(remote, level);
    payload.remote_port = portOf(remote, level);
    if (!ctx->local_offer) QLX_SIP_LOG(QLX_LOG_INFO, "\n offer NULL");
    // The offer is read at the same index because an SDP answer keeps the order of the offer's
    // media lines. Without an offer, portOf returns 0 and reading goes on.
    payload.local_port = portOf(ctx->local_offer, level);
    payload.address = mediaAddress(remote, level);
    if (const char* bandwidth = sdp_message_bandwidth_value_get(remote, level, 0))
        payload.bandwidth = atoi(bandwidth);
    // A line answered with port 0 is a stream the far end refused: nothing to use.
    if (payload.remote_port == 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "media %d refused by the answer\n", level);
        return;
    }
    const char* media = sdp_message_media_type_get(remote, level);
    const sdp_handler* callbacks = ctx->callbacks;
    const bool audio = media && strncmp(media, "audio", 5) == 0;
    const bool image = media && strncmp(media, "image", 5) == 0;
    for (int f = 0;; ++f) {
        const char* format = sdp_message_payload_at(remote, level, f);
        if (!format) break;
        if (audio && callbacks && callbacks->read_audio_answer) {
            char* end = nullptr;
            const long pt = strtol(format, &end, 10);
            // Drops an empty format, one with trailing characters such as "8x", and a number
            // outside 0 to 65535, then goes on with the next format.
            if (end == format || *end != '\0' || pt < 0 || pt > 0xFFFF) continue;
            payload.pt = static_cast<int>(pt);
            // All three lookups run for each format, so a missing attribute becomes null instead
            // of keeping the previous format's text.
            payload.a_rtpmap = sdp_payload_attr_value(remote, level, "rtpmap", payload.pt);
            payload.a_fmtp = sdp_payload_attr_value(remote, level, "fmtp", payload.pt);
            payload.a_gpmd = sdp_payload_attr_value(remote, level, "gpmd", payload.pt);
            QLX_SIP_LOG(QLX_LOG_INFO, "answer payload %d %s\n", payload.pt,
                        payload.a_rtpmap ? payload.a_rtpmap : "");
            callbacks->read_audio_answer(ctx, &payload);
        } else if (image && callbacks && callbacks->read_image_answer &&
                   (!isResponse || imagePort != 0)) {
            if (sipc_str_icmp(format, "t38") != 0) {
                QLX_SIP_LOG(QLX_LOG_WARNING, "+++++debug: unknown image type %s +++++\n", format);
                continue;
            }
            // An image format is a name and not a number, so CODEC_KEY_T38 stands in as the
            // payload type. An rtpmap or fmtp attribute is found only if its value starts with
            // that same number.
            payload.pt = CODEC_KEY_T38;
            payload.a_rtpmap = sdp_payload_attr_value(remote, level, "rtpmap", CODEC_KEY_T38);
            payload.a_fmtp = sdp_payload_attr_value(remote, level, "fmtp", CODEC_KEY_T38);
            callbacks->read_image_answer(ctx, &payload);
        }
    }
}

}  // namespace

// The context takes over `remote` and destroys the record it held before, so callers must not
// release it afterwards. Only a response changes ctx->status; an ACK leaves it as it was.
void sdp_context_read_answer(sdp_context* ctx, sdp_message_record* remote, int is_response) {
    if (!ctx->callbacks) QLX_SIP_LOG(QLX_LOG_INFO, "\r\n sdph is null!\n");
    replaceRecord(&ctx->remote_sdp, remote);
    tessivo_call* call = ctx->call;
    if (call) {
        // Without this reset, flags left by an earlier answer could turn a fully refused one into
        // a 200.
        call->audio.ready = 0;
        call->image.ready = 0;
        call->audio.vbd_enabled = 0;
        call->audio.red_enabled = 0;
    }
    // Found before the walk, since the first image line already needs to know the port of the last
    // one.
    const int imagePort = is_response ? lastImagePort(remote) : 0;
    for (int level = 0; sdp_message_beyond_media(remote, level) == 0; ++level)
        readLine(ctx, remote, level, is_response != 0, imagePort);
    // Only an answer that left a stream ready to start is a success.
    if (is_response) ctx->status = call && (call->audio.ready || call->image.ready) ? 200 : 488;
    if (call && call->lc) {
        // This runs after the callbacks, so the line's configured type replaces whatever they
        // stored in these two fields.
        call->audio.dtmf_local_pt = call->lc->dtmf_pt;
        call->audio.dtmf_remote_pt = call->lc->dtmf_pt;
    }
}

void qlx_sdp_context_read_answer_by_ev(sdp_context* ctx, sua_event* event) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n in qlx_sdp_context_read_answer_by_ev \n");
    sdp_message_record* remote = event ? sua_sdp_of_message(event->response) : nullptr;
    // Without a description the function returns early, so the status, the ready flags and the
    // stored remote description all keep their earlier values.
    if (!remote) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n this response no include SDP ,return \n");
        return;
    }
    sdp_context_read_answer(ctx, remote, 1);
}

void qlx_sdp_context_read_answer_by_sdp(sdp_context* ctx, sipc_message_record* message) {
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n in qlx_sdp_context_read_answer_by_ev_ack \n");
    sdp_message_record* remote = sua_sdp_of_message(message);
    if (!remote) {
        QLX_SIP_LOG(QLX_LOG_INFO, "\r\n this ack no include SDP ,return \n");
        return;
    }
    sdp_context_read_answer(ctx, remote, 0);
}
