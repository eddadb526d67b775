// The caller ID an incoming INVITE gives: number from the From user (or host), the
// rewriting table, the display name, and the fall-backs for DTMF caller ID, short users
// and direct IP calls.
#include "phonecore/caller_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "phonecore/incoming_calls.h"
#include "phonecore/line_core.h"
#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/parser.h"

namespace {

constexpr uint16_t kFsk = 0x0001;
constexpr uint16_t kDtmf = 0x0004;

struct Row {
    const char* requestUri;
    const char* from;
    uint16_t mode;
    const char* number;
    const char* name;
};

const Row kRows[] = {
    // Rewriting: +49 and 49 become 0, any other + becomes 00.
    {"sip:1001@192.0.2.1", "\"Alice\" <sip:+4930123456@192.0.2.9>", kFsk, "030123456", "Alice"},
    {"sip:1001@192.0.2.1", "<sip:4930123456@192.0.2.9>", kFsk, "030123456", "P"},
    {"sip:1001@192.0.2.1", "<sip:+33123456@192.0.2.9>", kFsk, "0033123456", "P"},
    // Twenty characters with + grow by one and are cut to twenty.
    {"sip:1001@192.0.2.1", "<sip:+1234567890123456789@192.0.2.9>", kFsk, "00123456789012345678",
     "P"},
    // A From without "@" names a host: the host is the number.
    {"sip:1001@192.0.2.1", "<sip:5551234>", kFsk, "5551234", "P"},
    // A user of two characters is no number: the display name stands in.
    {"sip:1001@192.0.2.1", "\"Carol\" <sip:ab@192.0.2.9>", kFsk, "Carol", "Carol"},
    // DTMF caller ID sends digits only: letters give no number; a name of letters neither.
    {"sip:1001@192.0.2.1", "\"Bob\" <sip:alice@192.0.2.9>", kDtmf, "P", "P"},
    {"sip:1001@192.0.2.1", "\"Bob\" <sip:5551234@192.0.2.9>", kDtmf, "5551234", "Bob"},
    // Nothing usable: private.
    {"sip:1001@192.0.2.1", "<sip:ab@192.0.2.9>", kFsk, "P", "P"},
    // A direct IP call without a caller number shows 0123456789.
    {"sip:192.0.2.1", "<sip:ab@192.0.2.9>", kFsk, "0123456789", ""},
};

sipc_message_record* invite(const Row& row) {
    const std::string text = std::string("INVITE ") + row.requestUri +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.9;branch=z9hG4bK1\r\n"
                             "From: " +
                             row.from +
                             ";tag=1\r\nTo: <sip:1001@192.0.2.1>\r\nCall-ID: c@h\r\n"
                             "CSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    sipc_message_record* message = nullptr;
    if (sipc_message_create(&message) != 0) return nullptr;
    if (sipc_message_parse_text(message, text.data(), text.size()) != 0) {
        sipc_message_destroy(message);
        return nullptr;
    }
    return message;
}

TEST(CallerId, FromTheInvitesFrom) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.from);
        sipc_message_record* message = invite(row);
        ASSERT_NE(message, nullptr);
        TessivoCore lc{};
        lc.caller_id_mode = row.mode;
        char* fromText = nullptr;
        ASSERT_EQ(sipc_name_addr_format(message->from, &fromText), 0);
        phonecore::deriveCallerId(&lc, message, fromText);
        EXPECT_STREQ(phonecore::callerIdNumber(), row.number);
        EXPECT_STREQ(phonecore::callerIdName(), row.name);
        sipc_mem_release(fromText);
        sipc_message_destroy(message);
    }
}

TEST(CallerId, ReplacementTakesTheFirstMatchingPrefixOnly) {
    std::strcpy(phonecore::callerIdNumber(), "+49+4930");
    replace_caller_id();
    EXPECT_STREQ(phonecore::callerIdNumber(), "0+4930");
    std::strcpy(phonecore::callerIdNumber(), "0049");
    replace_caller_id();
    EXPECT_STREQ(phonecore::callerIdNumber(), "0049");
}

}  // namespace
