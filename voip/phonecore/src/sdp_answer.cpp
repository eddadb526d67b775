// The answer to a remote offer: each media line of the offer gets one answer line, taken
// (an audio line through the accept callback, an image line for T.38 when it is on) or
// rejected with port 0.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "phonecore/call.h"
#include "phonecore/codec_records.h"
#include "phonecore/line_core.h"
#include "phonecore/local_profile.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sdp_context_internal.h"
#include "sipcore/alloc.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipua/sua_events.h"
#include "sipua/sua_sdp.h"
#include "sipua/sua_services.h"
#include "stream_address.h"

using namespace phonecore::sdp;

namespace {

constexpr const char* kTraceSource = "sdphandler";

// The line is reached through the call, so a context without a call has no line either. A non-null
// result therefore also proves that ctx->call is set.
TessivoCore* lineOf(const sdp_context* ctx) {
    return ctx->call ? ctx->call->lc : nullptr;
}

// A format of an m= line as a payload type; false for a format that is no number.
bool formatNumber(const char* format, int* pt) {
    // strtol alone would accept leading blanks or a sign, so the first character has to be a
    // digit. This turns away an empty format, "t38" and "-1", and keeps the result from being
    // negative.
    if (!format || *format < '0' || *format > '9') return false;
    char* end = nullptr;
    const long value = strtol(format, &end, 10);
    // Trailing text as in "8a" fails here. A number too large for long comes back as LONG_MAX and
    // fails the range test too. `*pt` is left untouched on each failure.
    if (*end != '\0' || value > 0xFFFF) return false;
    *pt = static_cast<int>(value);
    return true;
}

// Compares five characters, the length of both "audio" and "image", so a word of another length
// would need a different count.
bool mediaIs(const char* media, const char* word) {
    return media && strncmp(media, word, 5) == 0;
}

// The answer's direction for an offered one: the mirror image.
int mirrored(int offered) {
    switch (offered) {
        case SDP_SENDONLY:
            return SDP_RECVONLY;
        case SDP_RECVONLY:
            return SDP_SENDONLY;
        case SDP_INACTIVE:
            return SDP_INACTIVE;
    }
    // Covers SDP_SENDRECV and any value not listed above. Callers replace the negative "no
    // direction given" result of levelDirection before they come here.
    return SDP_SENDRECV;
}

const char* directionWord(int direction) {
    // The direction is used directly as the index, so the order of the words is tied to the values
    // of the SDP_ constants. The values passed in come from mirrored(), which returns only those
    // four.
    static const char* const kWords[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
    return kWords[direction];
}

// Replaces every direction attribute of the level by `direction`.
void setDirection(sdp_message_record* sdp, int level, int direction) {
    // Old attributes go first, because an image line has the offer's attributes copied into it,
    // direction included. Without the deletion the answer could carry both the offered and the
    // mirrored direction.
    for (const char* word : {"sendrecv", "sendonly", "recvonly", "inactive"})
        sdp_message_attribute_delete_named(sdp, level, word);
    sdp_message_attribute_add(sdp, level, sipc_str_duplicate(directionWord(direction)), nullptr);
}

// A rejected line for offer line `level`: port 0, the offer's media, protocol and first
// format, so that the answer still lines up with the offer.
void addRejectedLine(sdp_message_record* answer, const sdp_message_record* offer, int level) {
    const char* media = sdp_message_media_type_get(offer, level);
    const char* protocol = sdp_message_media_proto_get(offer, level);
    const int index =
        appendMedia(answer, media ? media : "audio", 0, protocol ? protocol : "RTP/AVP");
    if (index < 0) return;
    const char* format = sdp_message_payload_at(offer, level, 0);
    // An m= line needs at least one format, hence the "0" when the offer line has none.
    sdp_message_payload_add(answer, index, sipc_str_duplicate(format ? format : "0"));
}

// The payload record of offer line `level` before its formats are looked at.
sdp_media_payload offeredLine(const sdp_message_record* offer, int level) {
    sdp_media_payload payload{};
    payload.media_index = level;
    payload.protocol = sdp_message_media_proto_get(offer, level);
    const char* port = sdp_message_media_port_get(offer, level);
    // atoi stops at the first non-digit, so a port with a count such as "49170/2" gives 49170. A
    // missing port gives 0.
    payload.remote_port = port ? atoi(port) : 0;
    payload.address = mediaAddress(offer, level);
    if (const char* bandwidth = sdp_message_bandwidth_value_get(offer, level, 0))
        payload.bandwidth = atoi(bandwidth);
    return payload;
}

// Offers the line's codecs, in order, to the offer line's formats; true on a match, with
// the matched payload in `payload` and `accepted` telling whether the line counts.
bool matchAudio(sdp_context* ctx, const sdp_message_record* offer, int level,
                sdp_media_payload* payload, bool* accepted) {
    TessivoCore* lc = lineOf(ctx);
    if (!lc) return false;
    printf("find first codec");
    // Kept as the clean starting point for each attempt. Otherwise the rtpmap or fmtp of a
    // candidate that the callback refused would stay in the payload when the next format is tried.
    const sdp_media_payload line = *payload;
    // The line's own codecs form the outer loop, so their order decides and not the order in the
    // offer. With local PCMU before PCMA and an offer of "8 0", payload type 0 (PCMU) is tried
    // first, although the far end listed 8 first.
    for (int pos = 0; sipc_list_past_end(&lc->payloads, pos) == 0; ++pos) {
        auto* local = static_cast<payload_desc*>(sipc_list_element_at(&lc->payloads, pos));
        if (!payload_is_enabled(local) || !payload_fits_bandwidth(local)) continue;
        char localText[64];
        snprintf(localText, sizeof localText, "%s/%i", local->mime_name, local->rate_hz);
        for (int f = 0;; ++f) {
            const char* format = sdp_message_payload_at(offer, level, f);
            if (!format) break;
            int pt = 0;
            if (!formatNumber(format, &pt)) continue;
            *payload = line;
            payload->pt = pt;
            const char* rtpmap = sdp_payload_attr_value(offer, level, "rtpmap", pt);
            if (rtpmap) {
                QLX_SIP_LOG(QLX_LOG_INFO,
                            "Compare index %d payload.a_rtpmap is %s payload.pt is %d\n", level,
                            rtpmap, pt);
                // Only the length of the local text is compared, ignoring case, so an offered
                // "pcma/8000/1" matches the local "PCMA/8000".
                if (sipc_str_nicmp(rtpmap, localText, strlen(localText)) != 0) continue;
                payload->a_rtpmap = rtpmap;
                payload->a_fmtp = sdp_payload_attr_value(offer, level, "fmtp", pt);
                payload->a_gpmd = sdp_payload_attr_value(offer, level, "gpmd", pt);
                printf("payload %d %s \n", pt, rtpmap);
            } else {
                // A format without rtpmap is looked up by number in the line's profile, as static
                // payload types may be offered that way. The bound matters because formatNumber
                // lets values up to 65535 through, far more than a payload type needs.
                const payload_desc* known = pt < MEDIA_PROFILE_SLOTS && lc->local_profile
                                                ? lc->local_profile->payload[pt]
                                                : nullptr;
                if (!known || known->kind != local->kind) continue;
                char knownText[64];
                snprintf(knownText, sizeof knownText, "%s/%i", known->mime_name, known->rate_hz);
                if (sipc_str_icmp(knownText, localText) != 0) continue;
            }
            const int result = ctx->callbacks->accept_audio_offer(ctx, payload);
            // A result of -1 or a missing local port sends the search on to the next format, then
            // to the next codec. With any other result the line is answered with that port, but
            // only a result of 1 makes it count as accepted. If no line counts, the whole offer
            // still ends in 415.
            if (result != -1 && payload->local_port > 0) {
                *accepted = result == 1;
                return true;
            }
        }
    }
    return false;
}

// The offered telephone-event payload type of an audio line; -1 when it offers none.
int offeredTelephoneEvent(const sdp_message_record* offer, int level) {
    for (int f = 0;; ++f) {
        int pt = 0;
        const char* format = sdp_message_payload_at(offer, level, f);
        if (!format) return -1;
        if (!formatNumber(format, &pt)) continue;
        const char* rtpmap = sdp_payload_attr_value(offer, level, "rtpmap", pt);
        // The 20 characters are the full length of "telephone-event/8000", so a suffix such as
        // "/1" is tolerated.
        if (rtpmap && sipc_str_nicmp(rtpmap, "telephone-event/8000", 20) == 0) return pt;
    }
}

// Adds the telephone-event payload to the answer's audio line: the type the offer used for
// it, else the line's own.
void answerTelephoneEvent(sdp_context* ctx, sdp_message_record* answer) {
    TessivoCore* lc = lineOf(ctx);
    tessivo_stream_params& audio = ctx->call->audio;
    int pt = lc->dtmf_pt;
    // Nothing is added to the answer when dtmf_mode is 2, the line has no payload type for it, or
    // no audio stream is ready. The line's own type is still recorded below in those cases.
    if (lc->dtmf_mode != 2 && lc->dtmf_pt != 0 && audio.ready) {
        const int offered = offeredTelephoneEvent(ctx->remote_sdp, audio.media_index);
        if (offered >= 0) pt = offered;
        sdp_media_payload event{};
        event.pt = pt;
        event.a_rtpmap = "telephone-event/8000";
        event.a_fmtp = "0-15";
        // media_index is used as a level of the offer and as a line of the answer. That holds only
        // while every offer line has added its one answer line in the same order.
        addPayload(answer, audio.media_index, event);
    }
    // Both directions use one number: with dtmf_pt 101 and an offer of 96, both become 96; when
    // the offer has none, both stay 101.
    audio.dtmf_local_pt = pt;
    audio.dtmf_remote_pt = pt;
}

}  // namespace

// Works in two passes: the first adds the answer's media lines, the second sets their directions
// once it is known that something was accepted. The returned text belongs to the context and is
// replaced by the next call. On nullptr, ctx->status tells why: 488 for an image format other than
// T.38, else 415.
const char* sdp_context_get_answer(sdp_context* ctx, sdp_message_record* remote) {
    replaceRecord(&ctx->remote_sdp, remote);
    TessivoCore* lc = lineOf(ctx);
    // Cleared so that a stream from an earlier negotiation does not pass for one agreed now;
    // answerTelephoneEvent relies on audio.ready.
    if (ctx->call) {
        ctx->call->audio.ready = 0;
        ctx->call->image.ready = 0;
    }
    if (ctx->local_address) {
        SIPC_TRACE(4, "Using firewall address in sdp.");
    } else if (lc) {
        char address[128] = {};
        if (qlx_get_localip_for_voip(lc->current_voip_interface, address) == 0)
            ctx->local_address = sipc_str_duplicate(address);
    }
    sdp_message_record* answer = sessionTemplate(ctx);
    if (!answer) {
        ctx->status = 415;
        return nullptr;
    }

    bool anyAccepted = false;
    // A null offer skips the loop, so nothing is accepted and the result is 415.
    for (int level = 0; remote && sdp_message_beyond_media(remote, level) == 0; ++level) {
        sdp_media_payload payload = offeredLine(remote, level);
        const char* media = sdp_message_media_type_get(remote, level);
        if (mediaIs(media, "audio")) {
            // Set before matchAudio, whose accept callback is handed this context. Each later
            // audio or T.38 line overwrites it.
            ctx->remote_direction = _sdp_message_get_mline_dir(remote, level);
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n [audio] check _sdp_message_get_mline_dir=%d \n",
                        ctx->remote_direction);
            bool accepted = false;
            if (ctx->callbacks && ctx->callbacks->accept_audio_offer &&
                matchAudio(ctx, remote, level, &payload, &accepted)) {
                const int index = appendMedia(answer, media, payload.local_port,
                                              sdp_message_media_proto_get(remote, level));
                if (index >= 0) addPayload(answer, index, payload);
                anyAccepted = anyAccepted || accepted;
                continue;
            }
        } else if (mediaIs(media, "image") && lc && lc->t38_enabled && ctx->call) {
            ctx->remote_direction = _sdp_message_get_mline_dir(remote, level);
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n [image] check _sdp_message_get_mline_dir=%d \n",
                        ctx->remote_direction);
            const char* format = sdp_message_payload_at(remote, level, 0);
            // An unknown image format fails the whole offer, even if an audio line was already
            // matched. The answer is destroyed here because the context does not hold it yet.
            if (!format || sipc_str_icmp(format, "t38") != 0) {
                ctx->status = 488;
                sdp_message_destroy(answer);
                QLX_SIP_LOG(QLX_LOG_WARNING, "+++++debug: unknown image type %s +++++\n",
                            format ? format : "");
                return nullptr;
            }
            tessivo_stream_params& image = ctx->call->image;
            if (lc->t38_port > 0) image.local_port = lc->t38_port;
            image.remote_port = payload.remote_port;
            image.media_index = level;
            image.pt = image.remote_pt = image.codec_key = CODEC_KEY_T38;
            phonecore::setStreamAddress(&image, payload.address);
            image.ready = 1;
            const int index = appendMedia(answer, media, image.local_port,
                                          sdp_message_media_proto_get(remote, level));
            if (index >= 0) {
                sdp_message_payload_add(answer, index, sipc_str_duplicate("t38"));
                // The offer's attributes are echoed as they are, including the T.38 parameters. A
                // direction among them is corrected in the second pass.
                for (int pos = 0;; ++pos) {
                    const sdp_attribute_record* attribute =
                        sdp_message_attribute_at(remote, level, pos);
                    if (!attribute) break;
                    sdp_message_attribute_add(
                        answer, index, sipc_str_duplicate(attribute->name),
                        attribute->value ? sipc_str_duplicate(attribute->value) : nullptr);
                }
            }
            anyAccepted = true;
            continue;
        }
        addRejectedLine(answer, remote, level);
    }

    // From here the context holds the answer, so the failure below must not destroy it. The old
    // text is dropped first, so that a refused offer does not leave the previous answer's text
    // behind.
    replaceRecord(&ctx->local_answer, answer);
    replaceText(&ctx->local_answer_text, nullptr);
    if (!anyAccepted) {
        ctx->status = 415;
        return nullptr;
    }
    // An accepted line implies that both the call and its line exist, since each branch that
    // accepts has checked them. answerTelephoneEvent uses both without testing again.
    answerTelephoneEvent(ctx, answer);
    ctx->status = 200;

    // Level -1 is the session part. A negative result means it states no direction, which SDP
    // treats as sendrecv.
    const int sessionOffered = levelDirection(remote, -1);
    setDirection(answer, -1, mirrored(sessionOffered < 0 ? SDP_SENDRECV : sessionOffered));
    for (int level = 0; sdp_message_beyond_media(answer, level) == 0; ++level) {
        const char* port = sdp_message_media_port_get(answer, level);
        if (!port || strcmp(port, "0") == 0) continue;  // rejected
        int offered = levelDirection(remote, level);
        // A media line without its own direction inherits the session's. For a hold offered as
        // session-level sendonly with a bare audio line, the session and the audio line are both
        // answered recvonly.
        if (offered < 0) offered = sessionOffered < 0 ? SDP_SENDRECV : sessionOffered;
        setDirection(answer, level, mirrored(offered));
    }
    replaceText(&ctx->local_answer_text, serialize(answer));
    return ctx->local_answer_text;
}

const char* qlx_sdp_context_get_answer_by_ev(sdp_context* ctx, sua_event* event) {
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_sdp_context_get_answer_by_ev\n");
    // A missing event or body gives a null offer, which is still passed on: it replaces the stored
    // offer and ends with status 415.
    sdp_message_record* remote = event ? sua_sdp_of_message(event->request) : nullptr;
    if (!remote) QLX_SIP_LOG(QLX_LOG_INFO, "no SDP message  \n");
    return sdp_context_get_answer(ctx, remote);
}
