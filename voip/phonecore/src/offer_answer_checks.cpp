// The phone core's SDP callbacks: the audio payloads of an offer, the payloads taken from a
// remote offer and what a remote answer means for the call's streams.
#include "phonecore/offer_answer_checks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "phonecore/codec_table.h"
#include "phonecore/line_core.h"
#include "phonecore/local_profile.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/text.h"
#include "stream_address.h"

// Connects SDP negotiation to a call's stream parameters. The offer is written from the line's
// payload list; payloads of a remote offer or answer pass through tessivo_payload_is_supported,
// which sorts them into codecs (1), payloads without a codec (0) and refusals (-1). The first
// accepted codec fills the call's audio stream and sets ready, after which later payloads leave
// its codec and ports as they are. An image answer fills the image stream in the same way.
// GetRtpCfgFromSession then reads whichever stream is ready.
const sdp_handler tessivo_sdp_handler = {tessivo_accept_audio_offer, tessivo_write_audio_offer,
                                         tessivo_read_audio_answer, tessivo_read_image_answer};

namespace {

constexpr int kIlbcKey = 97;
// Not found through an rtpmap: iLBC first gets 97, and the fmtp checks raise it to 98 for 20 ms
// frames.
constexpr int kIlbc20Key = 98;
constexpr int kSpeexKey = 112;
constexpr int kPcmuWbKey = 124;
constexpr int kPcmaWbKey = 125;

// Codec keys of the SPEEX modes of a remote offer's fmtp.
struct SpeexMode {
    const char* fmtp;
    int key;
};
// Mode 3 has the same key as kSpeexKey, so an offer without a listed mode keeps 112 and is treated
// as mode 3. The keys do not follow the mode numbers, hence a table.
constexpr SpeexMode kSpeexModes[] = {
    {"mode=1", 113}, {"mode=2", 114}, {"mode=3", 112}, {"mode=4", 115},
    {"mode=5", 116}, {"mode=6", 117}, {"mode=7", 118}, {"mode=8", 119},
};

struct CallLine {
    tessivo_call* call;
    TessivoCore* lc;
    int session;  // 1 for the call of session 1, else 0
};

// lc is null when there is no call, so callers need to test lc alone before using either pointer.
CallLine callLine(sdp_context* ctx) {
    tessivo_call* call = sdp_context_get_call(ctx);
    TessivoCore* lc = call ? call->lc : nullptr;
    return {call, lc, lc && lc->call[1] == call ? 1 : 0};
}

int localPort(const CallLine& line) {
    // Steps of two leave the odd port to RTCP: with a base of 4000, session 0 uses 4000 and
    // session 1 uses 4002.
    return line.lc->rtp_base_port + 2 * line.session;
}

// Compares three letters without regard to case, so the rate and channel count after the name do
// not matter.
bool isRedundancy(const char* rtpmap) {
    return rtpmap && sipc_str_nicmp(rtpmap, "red", 3) == 0;
}

const char* orEmpty(const char* text) {
    return text ? text : "";
}

// The codec key of an accepted payload: its number when static, else its profile slot.
int codecKey(const sdp_media_payload* payload, const media_profile* profile) {
    // Numbers from 96 up are chosen by each side, so the number says nothing about the codec. The
    // profile slot found through the rtpmap gives the same key whatever number the far end picked.
    if (payload->pt < 96) return payload->pt;
    return media_profile_find_rtpmap(profile, payload->a_rtpmap);
}

// Steps shared by the offer and answer checks for a payload that carries no codec: 0 for
// telephone events, the voice-band-data check for the rest.
int takeWithoutCodec(const CallLine& line, const sdp_media_payload* payload) {
    if (!payload->a_gpmd) return 0;
    if (line.lc->vbd_codec == -1) return -1;
    // The check's 1 becomes 0 here, because voice-band data is noted in the stream but must not be
    // taken as its codec.
    return tessivo_vbd_payload_check(&line.call->audio, payload) == -1 ? -1 : 0;
}

// Redundancy taken from the far end; false when the line does not use it.
bool takeRedundancy(const CallLine& line, const sdp_media_payload* payload) {
    if (line.lc->red_pt == 0) return false;
    tessivo_stream_params& audio = line.call->audio;
    audio.red_enabled = 1;
    // Both directions use the far end's number for the redundancy payload itself; the callers set
    // the codec inside it from red_primary.
    audio.red_local_pt = audio.red_remote_pt = payload->pt;
    return true;
}

// The format of the local offer that carried `rtpmap`, with its fmtp; false when none did.
bool offeredFormat(const sdp_context* ctx, const char* rtpmap, int* pt, const char** fmtp) {
    // Searches each media line of the offer and returns the first format whose rtpmap is exactly
    // equal, case included. On success fmtp may still be null; on failure pt and fmtp are
    // unchanged.
    const sdp_message_record* offer = ctx->local_offer;
    if (!offer || !rtpmap) return false;
    for (int level = 0; sdp_message_beyond_media(offer, level) == 0; ++level) {
        for (int f = 0;; ++f) {
            const char* format = sdp_message_payload_at(offer, level, f);
            if (!format) break;
            const int number = atoi(format);
            const char* value = sdp_payload_attr_value(offer, level, "rtpmap", number);
            if (value && strcmp(value, rtpmap) == 0) {
                *pt = number;
                *fmtp = sdp_payload_attr_value(offer, level, "fmtp", number);
                return true;
            }
        }
    }
    return false;
}

void addOfferPayload(sdp_context* ctx, int pt, int port, const char* rtpmap, const char* fmtp,
                     const char* gpmd) {
    sdp_media_payload payload{};
    payload.pt = pt;
    payload.local_port = port;
    payload.a_rtpmap = rtpmap;
    // An empty text becomes null, so callers can pass their untouched buffer when a codec has no
    // parameters.
    payload.a_fmtp = fmtp && *fmtp ? fmtp : nullptr;
    payload.a_gpmd = gpmd;
    sdp_context_add_audio_payload(ctx, &payload);
}

}  // namespace

int tessivo_write_audio_offer(sdp_context* ctx) {
    const CallLine line = callLine(ctx);
    if (!line.lc) return 0;
    TessivoCore* lc = line.lc;
    const int port = localPort(line);
    for (int pos = 0; sipc_list_past_end(&lc->payloads, pos) == 0; ++pos) {
        auto* local = static_cast<payload_desc*>(sipc_list_element_at(&lc->payloads, pos));
        // Both marks come from the setup in local_profile.cpp, so that has to run before an offer
        // is written.
        if (!payload_fits_bandwidth(local) || !payload_is_enabled(local)) continue;
        char rtpmap[64];
        char fmtp[48] = "";
        if (sipc_str_icmp(local->mime_name, "red") == 0) {
            if (lc->red_pt == 0) continue;
            snprintf(rtpmap, sizeof rtpmap, "%s/%i/1", local->mime_name, local->rate_hz);
            // Names the primary payload twice, such as 18/18, which is the form that
            // tessivo_payload_is_supported accepts from a far end.
            snprintf(fmtp, sizeof fmtp, "%d/%d", lc->red_primary_pt, lc->red_primary_pt);
        } else {
            snprintf(rtpmap, sizeof rtpmap, "%s/%i", local->mime_name, local->rate_hz);
        }
        if (sipc_str_icmp(local->mime_name, "iLBC") == 0 && lc->ilbc_mode20 == 1) {
            snprintf(fmtp, sizeof fmtp, "mode=20");
        } else if (sipc_str_icmp(local->mime_name, "SPEEX") == 0 && lc->speex_mode <= 7) {
            // speex_mode counts from 0 and the fmtp from 1, so 2 is written as mode=3.
            snprintf(fmtp, sizeof fmtp, "mode=%d", lc->speex_mode + 1);
        } else if (sipc_str_icmp(local->mime_name, "PCMU-WB") == 0 ||
                   sipc_str_icmp(local->mime_name, "PCMA-WB") == 0) {
            snprintf(fmtp, sizeof fmtp, "%s", tessivo_mode_set_format(lc->wb_mode_set));
        }
        int pt = media_profile_find_rtpmap(lc->local_profile, rtpmap);
        // The profile slot is the starting number, replaced by the one that dynamic_pt_get holds
        // for it unless that is -1. A codec without a slot is dropped by the test below.
        if (const int current = dynamic_pt_get(pt); current != -1) pt = current;
        if (pt < 0) continue;
        addOfferPayload(ctx, pt, port, rtpmap, fmtp, nullptr);
    }
    // Telephone events are offered in DTMF mode 0 alone.
    if (lc->dtmf_mode == 0)
        addOfferPayload(ctx, lc->dtmf_pt, port, "telephone-event/8000", "0-15", nullptr);
    if (lc->vbd_pt != 0) {
        // Codec 8 is offered as PCMA; any other value of vbd_codec is offered as PCMU.
        addOfferPayload(ctx, lc->vbd_pt, port, lc->vbd_codec == 8 ? "PCMA/8000" : "PCMU/8000",
                        nullptr, "vbd=yes");
    }
    sdp_message_attribute_add(ctx->local_offer, 0, sipc_str_duplicate("sendrecv"), nullptr);
    return 0;
}

// Returns 1 for a usable codec, 0 for telephone events and voice-band data, and -1 for a refusal.
// For redundancy it also sets red_primary, which the callers use as the codec.
int tessivo_payload_is_supported(sdp_media_payload* payload, media_profile* profile) {
    if (payload->pt < 0 || payload->pt >= MEDIA_PROFILE_SLOTS) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "invalid payload type %d\n", payload->pt);
        return -1;
    }
    int slot = -1;
    if (payload->a_rtpmap) {
        slot = media_profile_find_rtpmap(profile, payload->a_rtpmap);
        // A static number must agree with its name: type 0 labelled PCMA/8000 finds slot 8 and is
        // refused.
        if (payload->pt < 96 && slot != payload->pt) {
            QLX_SIP_LOG(QLX_LOG_WARNING, "invalid static payload type (%s)\n", payload->a_rtpmap);
            return -1;
        }
    } else {
        if (payload->pt >= 96) {
            QLX_SIP_LOG(QLX_LOG_WARNING, "no rtpmap in dynamic payload type\n");
            return -1;
        }
        QLX_SIP_LOG(QLX_LOG_WARNING, "payload has no rtpmap.\n");
        // Without an rtpmap a static number is itself the profile slot; a dynamic one was refused
        // above because nothing would identify its codec.
        slot = payload->pt;
    }
    const payload_desc* record =
        slot >= 0 && slot < MEDIA_PROFILE_SLOTS && profile ? profile->payload[slot] : nullptr;
    if (!record) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "strange error !!\n");
        return -1;
    }
    // This and the voice-band-data test come before the enabled and bandwidth checks, so neither
    // kind is refused by those marks.
    if (strcmp(record->mime_name, "telephone-event") == 0) return 0;
    if (payload->a_gpmd && strstr(payload->a_gpmd, "vbd=yes")) return 0;
    if (isRedundancy(payload->a_rtpmap)) {
        // Only redundancy of one G.711 or G.729 payload with itself ("0/0").
        payload->red_primary = -1;
        if (!payload->a_fmtp) return -1;
        const char* p = payload->a_fmtp;
        char* end = nullptr;
        const long first = strtol(p, &end, 10);
        if (end == p) return -1;
        // Each further number has to repeat the first: 8/8 passes and 0/8 is refused. The list may
        // end at a space, and what follows it is not read.
        while (*end == '/') {
            p = end + 1;
            const long next = strtol(p, &end, 10);
            if (end == p || next != first) return -1;
        }
        if (*end != '\0' && *end != ' ') return -1;
        if (first != 0 && first != 8 && first != 18) return -1;
        payload->red_primary = static_cast<int>(first);
        return 1;
    }
    const char* name = payload->a_rtpmap ? payload->a_rtpmap : record->mime_name;
    if (!payload_fits_bandwidth(record)) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "payload %s is not usable\n", name);
        return -1;
    }
    if (!payload_is_enabled(record)) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "payload %s is not enabled.\n", name);
        return -1;
    }
    return 1;
}

// Returns 1 both when it records voice-band data and when the payload is not of that kind; -1
// means voice-band data with a codec other than PCMU or PCMA at 8000 Hz.
int tessivo_vbd_payload_check(tessivo_stream_params* audio, const sdp_media_payload* payload) {
    if (!payload->a_gpmd || !strstr(payload->a_gpmd, "vbd=yes") || !payload->a_rtpmap) return 1;
    int codec = 0;
    if (strstr(payload->a_rtpmap, "PCMU/8000"))
        codec = 0;
    else if (strstr(payload->a_rtpmap, "PCMA/8000"))
        codec = 8;
    else
        return -1;
    audio->vbd_enabled = 1;
    audio->vbd_codec = codec;
    audio->vbd_local_pt = audio->vbd_remote_pt = payload->pt;
    return 1;
}

// Returns 1 to take a payload as a codec, 0 for one without a codec and -1 to refuse it.
int tessivo_accept_audio_offer(sdp_context* ctx, sdp_media_payload* payload) {
    const CallLine line = callLine(ctx);
    if (!line.lc) return -1;
    TessivoCore* lc = line.lc;
    const int supported = tessivo_payload_is_supported(payload, lc->local_profile);
    if (supported == -1) {
        QLX_SIP_LOG(QLX_LOG_INFO, "Refusing audio codec %i (%s)\n", payload->pt,
                    orEmpty(payload->a_rtpmap));
        return -1;
    }
    if (supported == 0) return takeWithoutCodec(line, payload);
    tessivo_stream_params& audio = line.call->audio;
    // Once a codec is chosen, further codecs on the same media line are still accepted but do not
    // change the stream; those on another media line are refused.
    if (audio.ready) return payload->media_index == audio.media_index ? 1 : -1;

    const bool red = isRedundancy(payload->a_rtpmap);
    if (red && !takeRedundancy(line, payload)) return -1;
    payload->local_port = audio.local_port = localPort(line);
    audio.remote_port = payload->remote_port;
    audio.media_index = payload->media_index;
    // The offer's number is used in both directions, unlike in an answer, where the two can
    // differ.
    audio.pt = audio.remote_pt = payload->pt;
    audio.codec_key = red ? payload->red_primary : codecKey(payload, lc->local_profile);
    // The stream carries the primary codec's number, while the redundancy number stays in
    // red_local_pt and red_remote_pt.
    if (red) audio.pt = audio.remote_pt = payload->red_primary;

    const char* fmtp = payload->a_fmtp;
    if (audio.codec_key == kIlbcKey && fmtp && strcmp(fmtp, "mode=20") == 0) {
        audio.codec_key = kIlbc20Key;
    } else if (audio.codec_key == kSpeexKey && fmtp) {
        for (const SpeexMode& mode : kSpeexModes) {
            if (strcmp(fmtp, mode.fmtp) == 0) audio.codec_key = mode.key;
        }
    } else if (audio.codec_key == kPcmuWbKey || audio.codec_key == kPcmaWbKey) {
        // The answer echoes the mode set both sides use.
        tessivo_mode_set_parse(fmtp, lc->wb_mode_set, audio.wb_option);
        // The text lies in the static buffer of tessivo_mode_set_format, so a_fmtp is valid until
        // that function is called again.
        const char* echoed = tessivo_mode_set_format(audio.wb_option);
        payload->a_fmtp = *echoed ? echoed : nullptr;
    }
    phonecore::setStreamAddress(&audio, payload->address);
    audio.ready = 1;
    return 1;
}

// Returns 0 even for an unsupported payload, which just leaves the stream unfilled; -1 is kept for
// redundancy, voice-band data or a dynamic type that the line cannot match.
int tessivo_read_audio_answer(sdp_context* ctx, sdp_media_payload* payload) {
    const CallLine line = callLine(ctx);
    if (!line.lc) return -1;
    TessivoCore* lc = line.lc;
    const int supported = tessivo_payload_is_supported(payload, lc->local_profile);
    if (supported == -1) {
        QLX_SIP_LOG(QLX_LOG_WARNING,
                    "This remote sip phone did not answer properly to my sdp offer!\n");
        return 0;
    }
    if (supported == 0) return takeWithoutCodec(line, payload);
    tessivo_stream_params& audio = line.call->audio;
    if (audio.ready) return 0;

    const bool red = isRedundancy(payload->a_rtpmap);
    if (red && !takeRedundancy(line, payload)) return -1;
    int pt = payload->pt;
    const char* offeredFmtp = nullptr;
    // The far end may answer with its own dynamic number, so the local one is looked up in the
    // offer by rtpmap. Offered as 97 and answered as 105, a codec gets pt 97 and remote_pt 105.
    // Static types keep one number for both.
    if (pt >= 96 && !offeredFormat(ctx, payload->a_rtpmap, &pt, &offeredFmtp)) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "unknonw rtpmap = %s\n", orEmpty(payload->a_rtpmap));
        return -1;
    }
    audio.local_port = localPort(line);
    audio.remote_port = payload->remote_port;
    audio.media_index = payload->media_index;
    audio.pt = pt;
    audio.remote_pt = payload->pt;
    audio.codec_key = codecKey(payload, lc->local_profile);
    // Redundancy replaces all three values with the primary codec, since its own rtpmap does not
    // name one.
    if (red) audio.pt = audio.remote_pt = audio.codec_key = payload->red_primary;
    if (audio.codec_key == kPcmuWbKey || audio.codec_key == kPcmaWbKey) {
        // An answer without a mode set falls back to the line's own modes.
        tessivo_mode_set_parse(payload->a_fmtp, lc->wb_mode_set, audio.wb_option);
    } else if (audio.codec_key == kIlbcKey && offeredFmtp && payload->a_fmtp &&
               strcmp(offeredFmtp, "mode=20") == 0 && strcmp(payload->a_fmtp, "mode=20") == 0) {
        audio.codec_key = kIlbc20Key;
    }
    phonecore::setStreamAddress(&audio, payload->address);
    audio.ready = 1;
    return 0;
}

int tessivo_read_image_answer(sdp_context* ctx, sdp_media_payload* payload) {
    const CallLine line = callLine(ctx);
    if (!line.lc) return 0;
    tessivo_stream_params& image = line.call->image;
    if (image.ready) return 0;
    // T.38 has no RTP payload type, so one marker fills all three fields; GetRtpCfgFromSession
    // tests codec_key against it to leave out redundancy.
    image.pt = image.remote_pt = image.codec_key = CODEC_KEY_T38;
    image.remote_port = payload->remote_port;
    image.media_index = payload->media_index;
    // Fax has its own local port, not one derived from the RTP base port and session.
    image.local_port = line.lc->t38_port;
    phonecore::setStreamAddress(&image, payload->address);
    image.ready = 1;
    return 0;
}
