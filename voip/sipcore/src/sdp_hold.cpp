// The hold rewrite: one media direction at every level, and "0.0.0.0" as the connection
// address for every direction but sendrecv.
#include <cstring>

#include "sdp_detail.h"
#include "sipcore/sdp_negotiation.h"

namespace {

using namespace sdp_detail;

// The direction words by number; they are also the attribute names.
constexpr const char* kDirections[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
constexpr const char* kHeldAddress = "0.0.0.0";

bool isDirection(const char* name) {
    if (name == nullptr) return false;
    for (const char* word : kDirections)
        if (std::strcmp(name, word) == 0) return true;
    return false;
}

// Renames the level's first direction attribute to the wanted word, or, when the level has
// none and add is set, appends one. 0 or -4.
int setDirection(sipc_list_head* attributes, const char* wanted, bool add) {
    for (sipc_list_node* node = attributes->first; node != nullptr; node = node->next) {
        auto* attribute = static_cast<sdp_attribute_record*>(node->element);
        if (!isDirection(attribute->name)) continue;
        if (std::strcmp(attribute->name, wanted) == 0) return 0;
        char* name = duplicate(wanted);
        if (name == nullptr) return -4;
        replace(attribute->name, name);
        return 0;
    }
    if (!add) return 0;
    Owned<sdp_attribute_record> attribute(allocZeroed<sdp_attribute_record>());
    if (attribute == nullptr || (attribute->name = duplicate(wanted)) == nullptr ||
        append(attributes, attribute.get()) != 0)
        return -4;
    attribute.release();
    return 0;
}

int holdAddress(sdp_connection_record* connection) {
    if (connection == nullptr) return 0;
    char* address = duplicate(kHeldAddress);
    if (address == nullptr) return -4;
    replace(connection->address, address);
    return 0;
}

}  // namespace

int sipc_negotiation_sdp_message_put_on_hold(sdp_message_record* sdp, int direction) {
    if (direction < SDP_SENDRECV || direction > SDP_INACTIVE) return -2;
    if (sdp == nullptr) return 0;
    const char* wanted = kDirections[direction];
    bool held = direction != SDP_SENDRECV;
    if (setDirection(&sdp->attributes, wanted, false) != 0 ||
        (held && holdAddress(sdp->connection) != 0))
        return -4;
    for (sipc_list_node* node = sdp->media.first; node != nullptr; node = node->next) {
        auto* media = static_cast<sdp_media_record*>(node->element);
        auto* connection =
            static_cast<sdp_connection_record*>(sipc_list_element_at(&media->connections, 0));
        if (setDirection(&media->attributes, wanted, true) != 0 ||
            (held && holdAddress(connection) != 0))
            return -4;
    }
    return 0;
}
