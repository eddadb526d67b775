// Reading the route messages of one netlink datagram.
#include "callmgr/netlink_parser.h"

#include <cstring>

namespace callmgr {
namespace {

constexpr std::size_t kHeaderSize = 16;       // length, type, flags, sequence, port id
constexpr std::size_t kLinkBodySize = 16;     // family, type, index, flags, change mask
constexpr std::size_t kLinkFlagsOffset = 24;  // the flags word of the link body
constexpr std::size_t kAttributeHeader = 4;   // length, type
constexpr uint16_t kLinkNameAttribute = 3;

// Route messages and their attributes start on 4-byte boundaries.
constexpr std::size_t align4(std::size_t n) {
    return (n + 3) & ~static_cast<std::size_t>(3);
}

uint32_t read32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint16_t read16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The interface name attribute of a link message (bytes `size` long, header included).
void readLinkName(const uint8_t* message, std::size_t size, NetlinkMessage& out) {
    std::size_t at = kHeaderSize + kLinkBodySize;
    while (at + kAttributeHeader <= size) {
        const std::size_t length = read16(message + at);
        if (length < kAttributeHeader || length > size - at) return;
        if (read16(message + at + 2) == kLinkNameAttribute) {
            const uint8_t* text = message + at + kAttributeHeader;
            std::size_t n = 0;
            while (n < length - kAttributeHeader && n < sizeof out.ifname - 1 && text[n] != 0) ++n;
            std::memcpy(out.ifname, text, n);
            out.ifname[n] = '\0';
            return;
        }
        at += align4(length);
    }
}

}  // namespace

std::vector<NetlinkMessage> parseNetlinkDatagram(const uint8_t* data, std::size_t size) {
    std::vector<NetlinkMessage> messages;
    std::size_t at = 0;
    while (size - at >= kHeaderSize) {
        const std::size_t length = read32(data + at);
        if (length < kHeaderSize || length > size - at) break;
        NetlinkMessage message;
        message.type = read16(data + at + 4);
        if ((message.type == NETLINK_NEWLINK || message.type == NETLINK_DELLINK) &&
            length >= kHeaderSize + kLinkBodySize) {
            message.linkFlags = read32(data + at + kLinkFlagsOffset);
            readLinkName(data + at, length, message);
        }
        messages.push_back(message);
        at += align4(length);
        if (at > size) break;
    }
    return messages;
}

}  // namespace callmgr
