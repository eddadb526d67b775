// SDP accessors of the m= line: media, port, protocol and payloads, by media position.
#include "sdp_detail.h"
#include "sipcore/sdp_accessors.h"

namespace {

using namespace sdp_detail;

// Reads and changes the m= lines of a description, with each media addressed by its position in
// the list. A media has to be added before its port can be changed or payloads attached, since
// these calls look it up first. Setters report a failed lookup as -2 and getters as null. Texts
// returned are the stored ones, not copies.
char* mediaField(const sdp_message_record* sdp, int pos, char* sdp_media_record::*field) {
    sdp_media_record* media = mediaAt(sdp, pos);
    return media != nullptr ? media->*field : nullptr;
}

}  // namespace

// Appends the media at the end, so earlier positions stay valid. The four pointers are stored as
// given; on -2 or -4 none was taken.
int sdp_message_media_add(sdp_message_record* sdp, char* media, char* port, char* port_count,
                          char* protocol) {
    if (sdp == nullptr) return -2;
    auto* record = appendEmpty<sdp_media_record>(&sdp->media);
    if (record == nullptr) return -4;
    record->media = media;
    record->port = port;
    record->port_count = port_count;
    record->protocol = protocol;
    return 0;
}

char* sdp_message_media_type_get(const sdp_message_record* sdp, int pos) {
    return mediaField(sdp, pos, &sdp_media_record::media);
}
char* sdp_message_media_port_get(const sdp_message_record* sdp, int pos) {
    return mediaField(sdp, pos, &sdp_media_record::port);
}
char* sdp_message_media_port_count_get(const sdp_message_record* sdp, int pos) {
    return mediaField(sdp, pos, &sdp_media_record::port_count);
}
char* sdp_message_media_proto_get(const sdp_message_record* sdp, int pos) {
    return mediaField(sdp, pos, &sdp_media_record::protocol);
}

// Changes the port only; the port count stays as it was.
int sdp_message_media_port_set(sdp_message_record* sdp, int pos, char* port) {
    sdp_media_record* media = mediaAt(sdp, pos);
    if (media == nullptr) return -2;
    replace(media->port, port);
    return 0;
}

int sdp_message_payload_add(sdp_message_record* sdp, int pos, char* payload) {
    sdp_media_record* media = mediaAt(sdp, pos);
    if (media == nullptr) return -2;
    return append(&media->payloads, payload);
}

// Takes two positions: the media first, then the payload within it.
char* sdp_message_payload_at(const sdp_message_record* sdp, int pos, int payload_pos) {
    sdp_media_record* media = mediaAt(sdp, pos);
    if (media == nullptr) return nullptr;
    return static_cast<char*>(sipc_list_element_at(&media->payloads, payload_pos));
}

int sdp_message_payload_delete(sdp_message_record* sdp, int pos, int payload_pos) {
    sdp_media_record* media = mediaAt(sdp, pos);
    if (media == nullptr) return -2;
    // The bounds are tested before anything is released, so a bad payload position gives -1 and
    // leaves the list whole, while -2 means the media was not found.
    if (payload_pos < 0 || sipc_list_past_end(&media->payloads, payload_pos) != 0) return -1;
    // The text must go first, while its position still leads to it. Later payloads then move down:
    // deleting position 0 of 0, 8, 101 leaves 8 at position 0.
    sipc_mem_release(sipc_list_element_at(&media->payloads, payload_pos));
    sipc_list_delete_at(&media->payloads, payload_pos);
    return 0;
}
