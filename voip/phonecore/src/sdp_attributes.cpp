// Reading an SDP description's attributes: the value of a payload's attribute, the
// telephone-event payload type and the direction of a media line.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "phonecore/sdp_offer_answer.h"
#include "phonecore/uglib.h"
#include "sdp_context_internal.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"

namespace {

// Searches the attribute lists of a parsed description, by position, until the accessor returns
// null. sdp_payload_attr_value finds the text tied to one payload number and relies on
// valueForPayload to split "number value" pairs, while tessivo_core_get_rfc2833_pt goes the other
// way, from a codec name to its number. levelDirection and mediaAddress serve the code that shares
// the internal header, and _sdp_message_get_mline_dir adds a default on top of levelDirection.
// Nothing here changes the description.
constexpr const char* kTraceSource = "sdphandler";

// The direction words; only their first eight characters are compared.
struct DirectionWord {
    const char* word;
    int direction;
};
// Each word is exactly eight characters long, so the eight-character compare covers it whole and
// ignores anything that follows it in the attribute name.
constexpr DirectionWord kDirections[] = {
    {"sendrecv", SDP_SENDRECV},
    {"sendonly", SDP_SENDONLY},
    {"recvonly", SDP_RECVONLY},
    {"inactive", SDP_INACTIVE},
};

// The value after a leading payload number and its blanks when the number is `pt`.
const char* valueForPayload(const char* value, int pt, bool* strange) {
    *strange = false;
    if (!value || !isdigit(static_cast<unsigned char>(*value))) return nullptr;
    long number = 0;
    const char* p = value;
    // Stopping once the number reaches 1000 keeps a long run of digits from overflowing. "12345"
    // stops at 1234 with the 5 left over, and the next check rejects it.
    while (isdigit(static_cast<unsigned char>(*p)) && number < 1000)
        number = number * 10 + (*p++ - '0');
    if (isdigit(static_cast<unsigned char>(*p)) || number != pt) return nullptr;
    while (*p == ' ' || *p == '\t') ++p;
    // The number matched but no text follows, as in "96" or "96 ". The flag lets the caller trace
    // this case apart from an ordinary mismatch. For "96 PCMA/8000" and pt 96 the result is
    // "PCMA/8000".
    if (*p == '\0') {
        *strange = true;
        return nullptr;
    }
    return p;
}

}  // namespace

namespace phonecore::sdp {

int levelDirection(const sdp_message_record* sdp, int level) {
    for (int pos = 0;; ++pos) {
        const sdp_attribute_record* attribute = sdp_message_attribute_at(sdp, level, pos);
        if (!attribute) return -1;
        if (!attribute->name) continue;
        for (const DirectionWord& entry : kDirections) {
            if (strncmp(attribute->name, entry.word, 8) == 0) return entry.direction;
        }
    }
}

const char* mediaAddress(const sdp_message_record* sdp, int level) {
    // The line's own address overrides the session's, which is read through level -1.
    if (const char* address = sdp_message_connection_address_get(sdp, level, 0)) return address;
    return sdp_message_connection_address_get(sdp, -1, 0);
}

}  // namespace phonecore::sdp

const char* sdp_payload_attr_value(const sdp_message_record* sdp, int media_index, const char* name,
                                   int pt) {
    const size_t length = strlen(name);
    for (int pos = 0;; ++pos) {
        const sdp_attribute_record* attribute = sdp_message_attribute_at(sdp, media_index, pos);
        if (!attribute) return nullptr;
        // Only the length of `name` is compared, so a longer attribute name with the same
        // beginning passes too.
        if (!attribute->name || strncmp(attribute->name, name, length) != 0) continue;
        bool strange = false;
        if (const char* value = valueForPayload(attribute->value, pt, &strange)) return value;
        // A matching number without a value does not end the search; a later attribute may still
        // supply one.
        if (strange) SIPC_TRACE(3, "sdp has a strange a= line.");
    }
}

// Returns 0 both for a null description and when no telephone-event mapping exists. Otherwise the
// first match wins, with session attributes (level -1) looked at before those of the media lines.
int tessivo_core_get_rfc2833_pt(const sdp_message_record* sdp) {
    if (!sdp) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "tessivo_core_get_rfc2833_pt sdp is null\n");
        return 0;
    }
    for (int level = -1; sdp_message_beyond_media(sdp, level) == 0; ++level) {
        for (int pos = 0;; ++pos) {
            const sdp_attribute_record* attribute = sdp_message_attribute_at(sdp, level, pos);
            if (!attribute) break;
            if (!attribute->name || strcmp(attribute->name, "rtpmap") != 0 || !attribute->value)
                continue;
            const char* value = attribute->value;
            if (!isdigit(static_cast<unsigned char>(*value))) continue;
            char* end = nullptr;
            const long pt = strtol(value, &end, 10);
            while (*end == ' ' || *end == '\t') ++end;
            // The whole rest of the value must match: "101 telephone-event/8000" gives 101, but a
            // further "/1" at the end would not match. Numbers above 127 do not fit RTP's
            // seven-bit payload type and are passed over.
            if (sipc_str_icmp(end, "telephone-event/8000") == 0 && pt <= 127)
                return static_cast<int>(pt);
        }
    }
    return 0;
}

int _sdp_message_get_mline_dir(const sdp_message_record* sdp, int media_index) {
    const int direction = phonecore::sdp::levelDirection(sdp, media_index);
    switch (direction) {
        case SDP_SENDRECV:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n sdp is sendrecv !! \n");
            return SDP_SENDRECV;
        case SDP_SENDONLY:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n sdp is sendonly !! \n");
            return SDP_SENDONLY;
        case SDP_RECVONLY:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n sdp is recvonly !! \n");
            return SDP_RECVONLY;
        case SDP_INACTIVE:
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\n sdp is inactive !! \n");
            return SDP_INACTIVE;
    }
    // Reached when levelDirection returned -1, so a line without a direction attribute of its own
    // counts as sendrecv.
    return SDP_SENDRECV;
}
