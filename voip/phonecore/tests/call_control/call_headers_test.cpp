// The Contact that a proxy configuration gives the line's messages: replaced only by a
// contact that is there, so that no message goes out without one.
#include <gtest/gtest.h>

#include <cstring>

#include "phonecore/call_headers.h"
#include "phonecore/proxy_config.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sua_test_support.h"

namespace {

// Runs one parsed INVITE through tessivo_replace_contact four times: without a proxy, with an
// empty contact, with a malformed one and with a usable one. After the calls, contacts() joins the
// message's contact list into one comma-separated string, so a single comparison checks number,
// order and text. The steps share the message, so those that must leave it alone come before the
// one that replaces.
std::string contacts(const sipc_message_record* message) {
    std::string text;
    for (int pos = 0; sipc_list_past_end(&message->contact_list, pos) == 0; ++pos) {
        auto* contact =
            static_cast<sipc_name_addr*>(sipc_list_element_at(&message->contact_list, pos));
        char* formatted = nullptr;
        sipc_contact_format(contact, &formatted);
        text += std::string(text.empty() ? "" : ", ") + (formatted ? formatted : "");
        sipc_mem_release(formatted);
    }
    return text;
}

TEST(CallHeaders, ContactIsReplacedOnlyByOneThatIsThere) {
    sipc_message_record* invite = sua_test::parse(
        "INVITE sip:2001@192.0.2.1 SIP/2.0\nVia: SIP/2.0/UDP 192.0.2.9;branch=z9hG4bK1\n"
        "From: <sip:1001@192.0.2.9>;tag=1\nTo: <sip:2001@192.0.2.1>\nCall-ID: c1\n"
        "CSeq: 1 INVITE\nContact: <sip:1001@192.0.2.9:5062>\nContact: <sip:x@192.0.2.8>\n"
        "Content-Length: 0\n\n");
    ASSERT_NE(invite, nullptr);
    tessivo_proxy_config proxy;
    // Zeroing makes proxy.contact an empty string, which is the second call's case.
    std::memset(&proxy, 0, sizeof proxy);

    EXPECT_EQ(tessivo_replace_contact(invite, nullptr), 0);
    EXPECT_EQ(tessivo_replace_contact(invite, &proxy), 0);
    EXPECT_EQ(contacts(invite), "<sip:1001@192.0.2.9:5062>, <sip:x@192.0.2.8>");

    // The bracket is never closed; the negative result must come with both old contacts still in
    // place.
    std::strcpy(proxy.contact, "not a contact <");
    EXPECT_LT(tessivo_replace_contact(invite, &proxy), 0);
    EXPECT_EQ(contacts(invite), "<sip:1001@192.0.2.9:5062>, <sip:x@192.0.2.8>");

    std::strcpy(proxy.contact, "<sip:1001@198.51.100.1:5060>");
    // Both earlier contacts must go, leaving exactly one.
    EXPECT_EQ(tessivo_replace_contact(invite, &proxy), 1);
    EXPECT_EQ(contacts(invite), "<sip:1001@198.51.100.1:5060>");
    sipc_message_destroy(invite);
}

}  // namespace
