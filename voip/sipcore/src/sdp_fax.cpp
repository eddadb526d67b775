// The fax rewrite: the first media becomes a T.38 fax media, or turns back into G.711 audio.
#include <utility>

#include "sdp_detail.h"
#include "sipcore/sdp_negotiation.h"
#include "sipcore/text.h"

namespace {

using namespace sdp_detail;

struct NamedValue {
    const char* name;
    const char* value;
};

// The T.38 attributes of the fax media, in the order they are written.
constexpr NamedValue kT38Attributes[] = {
    {"T38FaxVersion", "0"},
    {"T38maxBitRate", "14400"},
    {"T38FaxFillBitRemoval", "0"},
    {"T38FaxTranscodingMMR", "0"},
    {"T38FaxTranscodingJBIG", "0"},
    {"T38FaxRateManagement", "transferredTCF"},
    {"T38FaxMaxBuffer", "72"},
    {"T38FaxMaxDatagram", "316"},
    {"T38FaxUdpEC", "t38UDPRedundancy"},
};
// What every rewritten first media ends with.
constexpr NamedValue kFaxTail[] = {{"Fax", nullptr}, {"sendrecv", nullptr}};

constexpr int kPortMax = 65535;

bool addText(sipc_list_head* list, const char* text) {
    OwnedText copy(duplicate(text));
    if (copy == nullptr || append(list, copy.get()) != 0) return false;
    copy.release();
    return true;
}

bool addAttribute(sipc_list_head* list, NamedValue attribute) {
    Owned<sdp_attribute_record> record(allocZeroed<sdp_attribute_record>());
    if (record == nullptr) return false;
    record->name = duplicate(attribute.name);
    if (attribute.value != nullptr) record->value = duplicate(attribute.value);
    if (record->name == nullptr || (attribute.value != nullptr && record->value == nullptr) ||
        append(list, record.get()) != 0)
        return false;
    record.release();
    return true;
}

template <std::size_t N>
bool addAttributes(sipc_list_head* list, const NamedValue (&attributes)[N]) {
    for (const NamedValue& attribute : attributes)
        if (!addAttribute(list, attribute)) return false;
    return true;
}

// A new media with the given m= fields and the port text (taken over), or null.
Owned<sdp_media_record> newMedia(const char* kind, OwnedText port, const char* protocol) {
    Owned<sdp_media_record> media(allocZeroed<sdp_media_record>());
    if (media == nullptr) return nullptr;
    media->port = port.release();
    media->media = duplicate(kind);
    media->protocol = duplicate(protocol);
    if (media->media == nullptr || media->protocol == nullptr) return nullptr;
    return media;
}

// Puts media first in place of the current first media, which is destroyed.
int replaceFirstMedia(sdp_message_record* sdp, Owned<sdp_media_record> media) {
    bool hadMedia = sdp->media.count > 0;
    if (sipc_list_insert_at(&sdp->media, media.get(), 0) < 0) return -4;
    media.release();
    if (hadMedia) {
        sdp_media_destroy(mediaAt(sdp, 1));
        sipc_list_delete_at(&sdp->media, 1);
    }
    return 0;
}

int toFax(sdp_message_record* sdp, int port) {
    OwnedText portText(sipc_str_from_int(port));
    if (portText == nullptr) return -4;
    Owned<sdp_media_record> media = newMedia("image", std::move(portText), "udptl");
    if (media == nullptr || !addText(&media->payloads, "t38") ||
        !addAttributes(&media->attributes, kT38Attributes) ||
        !addAttributes(&media->attributes, kFaxTail))
        return -4;
    return replaceFirstMedia(sdp, std::move(media));
}

// The payload and attribute lists of a G.711 audio media, built aside so that a failure
// leaves the description as it was.
struct AudioLines {
    sipc_list_head payloads{};
    sipc_list_head attributes{};
    ~AudioLines() {
        sipc_list_clear_free(&payloads);
        sipc_list_clear_with(&attributes, [](void* a) {
            sdp_attribute_destroy(static_cast<sdp_attribute_record*>(a));
        });
    }
    void moveInto(sdp_media_record* media) {
        std::swap(media->payloads, payloads);
        std::swap(media->attributes, attributes);
    }
};

int toAudio(sdp_message_record* sdp, bool pcma) {
    sdp_media_record* first = mediaAt(sdp, 0);
    if (first == nullptr) return -1;
    AudioLines lines;
    if (!addText(&lines.payloads, pcma ? "8" : "0") ||
        !addAttribute(&lines.attributes, {"rtpmap", pcma ? "8 PCMA/8000" : "0 PCMU/8000"}) ||
        !addAttributes(&lines.attributes, kFaxTail))
        return -4;
    bool image = first->protocol != nullptr && first->media != nullptr &&
                 sipc_str_icmp(first->media, "image") == 0;
    if (!image) {
        lines.moveInto(first);  // the old payloads and attributes go with `lines`
        return 0;
    }
    OwnedText port(first->port != nullptr ? duplicate(first->port) : nullptr);
    if (first->port != nullptr && port == nullptr) return -4;
    Owned<sdp_media_record> audio = newMedia("audio", std::move(port), "RTP/AVP");
    if (audio == nullptr) return -4;
    lines.moveInto(audio.get());
    return replaceFirstMedia(sdp, std::move(audio));
}

}  // namespace

int sipc_negotiation_sdp_message_put_on_fax(sdp_message_record* sdp, int fax_port, int pcma) {
    if (sdp == nullptr || fax_port < 0 || fax_port > kPortMax) return -2;
    return fax_port != 0 ? toFax(sdp, fax_port) : toAudio(sdp, pcma != 0);
}
