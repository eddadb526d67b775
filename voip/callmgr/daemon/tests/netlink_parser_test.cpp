// Reading the route messages of a netlink datagram built as the kernel builds it.
#include "callmgr/netlink_parser.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using callmgr::NetlinkMessage;
using callmgr::parseNetlinkDatagram;

// Netlink datagrams are built by hand here, header, body and attributes, and given to the parser,
// whose messages are then checked. Each block appended is padded with zeros to a multiple of four,
// as netlink aligns its messages and attributes, so pieces can be joined end to end. The good
// datagrams show what is read from link and address messages; the broken ones are good messages
// with one length field overwritten, or too few bytes for a header.
void appendBytes(std::vector<uint8_t>& out, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + size);
    while (out.size() % 4) out.push_back(0);
}

// One link message for `name` (attribute payload `nameBytes` long) with interface flags.
std::vector<uint8_t> linkMessage(uint16_t type, const std::string& name, uint32_t flags,
                                 std::size_t nameBytes = 0) {
    // Zero stands for the usual payload, the name and its terminator; a test passes the bare name
    // size to leave the terminator out.
    if (nameBytes == 0) nameBytes = name.size() + 1;
    std::vector<uint8_t> body;
    ifinfomsg info{};
    info.ifi_flags = flags;
    appendBytes(body, &info, sizeof info);
    // The MTU attribute comes before the name, so the parser has to step over an attribute to find
    // it.
    rtattr mtu{};
    mtu.rta_len = RTA_LENGTH(4);
    mtu.rta_type = IFLA_MTU;
    const uint32_t mtuValue = 1500;
    std::vector<uint8_t> attr(sizeof mtu);
    std::memcpy(attr.data(), &mtu, sizeof mtu);
    attr.insert(attr.end(), reinterpret_cast<const uint8_t*>(&mtuValue),
                reinterpret_cast<const uint8_t*>(&mtuValue) + 4);
    appendBytes(body, attr.data(), attr.size());
    rtattr nameAttr{};
    // The length leaves out the padding: "nas0" with its terminator is 5 bytes, so rta_len is 4 +
    // 5 = 9, while appendBytes fills the attribute up to 12.
    nameAttr.rta_len = static_cast<unsigned short>(RTA_LENGTH(nameBytes));
    nameAttr.rta_type = IFLA_IFNAME;
    std::vector<uint8_t> named(sizeof nameAttr);
    std::memcpy(named.data(), &nameAttr, sizeof nameAttr);
    std::string padded = name;
    // This adds the terminator when nameBytes has room for it and changes nothing when nameBytes
    // equals the name's size.
    padded.resize(nameBytes, '\0');
    named.insert(named.end(), padded.begin(), padded.end());
    appendBytes(body, named.data(), named.size());

    nlmsghdr header{};
    // The body is already padded, so the length is a multiple of four and the next message can
    // follow directly.
    header.nlmsg_len = static_cast<uint32_t>(sizeof header + body.size());
    header.nlmsg_type = type;
    std::vector<uint8_t> message;
    appendBytes(message, &header, sizeof header);
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

std::vector<uint8_t> addressMessage(uint16_t type) {
    nlmsghdr header{};
    ifaddrmsg address{};
    header.nlmsg_len = sizeof header + sizeof address;
    header.nlmsg_type = type;
    std::vector<uint8_t> message;
    appendBytes(message, &header, sizeof header);
    appendBytes(message, &address, sizeof address);
    return message;
}

std::vector<NetlinkMessage> parse(const std::vector<uint8_t>& bytes) {
    return parseNetlinkDatagram(bytes.data(), bytes.size());
}

TEST(NetlinkParser, LinkAndAddressMessagesOfOneDatagram) {
    std::vector<uint8_t> datagram =
        linkMessage(RTM_NEWLINK, "nas0", IFF_UP | callmgr::NETLINK_LINK_LOWER_UP);
    const std::vector<uint8_t> down = linkMessage(RTM_NEWLINK, "eth1", IFF_UP);
    const std::vector<uint8_t> address = addressMessage(RTM_NEWADDR);
    datagram.insert(datagram.end(), down.begin(), down.end());
    datagram.insert(datagram.end(), address.begin(), address.end());

    const std::vector<NetlinkMessage> messages = parse(datagram);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].type, RTM_NEWLINK);
    EXPECT_STREQ(messages[0].ifname, "nas0");
    EXPECT_TRUE(messages[0].linkFlags & callmgr::NETLINK_LINK_LOWER_UP);
    EXPECT_STREQ(messages[1].ifname, "eth1");
    EXPECT_FALSE(messages[1].linkFlags & callmgr::NETLINK_LINK_LOWER_UP);
    EXPECT_EQ(messages[2].type, RTM_NEWADDR);
    // An address message carries no interface name here, and the name must not be left over from
    // the link message before it.
    EXPECT_STREQ(messages[2].ifname, "");
}

TEST(NetlinkParser, NameWithoutTerminatorIsCutToTheInterfaceNameSize) {
    const std::string name(40, 'n');
    const std::vector<NetlinkMessage> messages =
        parse(linkMessage(RTM_DELLINK, name, 0, name.size()));
    ASSERT_EQ(messages.size(), 1u);
    // IFNAMSIZ counts the terminator, so with its value of 16 the 40 characters are cut to 15.
    EXPECT_EQ(std::string(messages[0].ifname), name.substr(0, IFNAMSIZ - 1));
}

TEST(NetlinkParser, BrokenLengthsEndTheWalk) {
    const std::vector<uint8_t> good =
        linkMessage(RTM_NEWLINK, "nas0", callmgr::NETLINK_LINK_LOWER_UP);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::size_t messages;
    };
    std::vector<Case> cases;
    // A second message that claims more bytes than the datagram has.
    std::vector<uint8_t> overlong = good;
    overlong.insert(overlong.end(), good.begin(), good.end());
    // For "nas0" a message is 16 + 16 + 8 + 12 = 52 bytes, so the second header claims 56 with 52
    // left. The first message must still be returned.
    const uint32_t tooMany = static_cast<uint32_t>(good.size() + 4);
    std::memcpy(overlong.data() + good.size(), &tooMany, 4);
    cases.push_back({"message past the end", overlong, 1});
    // A length below a header stops at once (it would never advance).
    std::vector<uint8_t> tiny = good;
    // A netlink header alone takes 16 bytes, so 8 cannot be a message length.
    const uint32_t eight = 8;
    std::memcpy(tiny.data(), &eight, 4);
    cases.push_back({"length below a header", tiny, 0});
    cases.push_back({"fewer bytes than a header", {1, 2, 3}, 0});
    // A name attribute that runs past its message leaves the name empty.
    std::vector<uint8_t> badAttr = good;
    // The 8 bytes are the MTU attribute, so this is the offset of the name attribute, whose first
    // two bytes are its length.
    const std::size_t nameAt = sizeof(nlmsghdr) + sizeof(ifinfomsg) + 8;
    const uint16_t huge = 4000;
    std::memcpy(badAttr.data() + nameAt, &huge, 2);
    cases.push_back({"attribute past its message", badAttr, 1});
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.bytes).size(), c.messages) << c.what;
    }
    EXPECT_STREQ(parse(badAttr)[0].ifname, "");
}

}  // namespace
