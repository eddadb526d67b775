// SIP message serializer: header order, the computed Content-Length, multipart
// delimiters, the text cache, copies, and reason phrases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "alloc_probe.h"
#include "message_dump.h"
#include "parse_support.h"
#include "sipcore/body.h"
#include "sipcore/name_addr.h"
#include "sipcore/replaces.h"
#include "sipcore/serializer.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/via.h"

namespace {

using sipc_test::crlf;
using sipc_test::Message;
using sipc_test::newMessage;
using sipc_test::OwnedText;

// The tests build SIP messages through the setters, turn them into text with sipc_message_format
// and compare the text, the returned code or the record's fields with expected values. Serializer
// tests mostly start from the small request that options() makes, change one thing, and go through
// serialize(), which gives back the text and passes the code out through its pointer. On success
// the text is built from pointer and length, so zero bytes inside it survive; on failure it is
// empty. The SipMessage tests cover the record itself: copying, also when allocations fail, and
// the bounds of its sending fields.
std::string serialize(sipc_message_record* m, int* status) {
    OwnedText text;
    std::size_t length = 0;
    *status = sipc_message_format(m, text.out(), &length);
    return *status == 0 ? std::string(text.get(), length) : std::string();
}

// The headers are added in the reverse of the order in which they are written: CSeq goes in first
// and Via last, yet the text starts with Via. A test that compares the order therefore checks the
// serializer and not the sequence of these calls.
Message options() {
    Message m = newMessage();
    // The record takes over the duplicated string. A caller that replaces the method releases the
    // old one first, as CachedTextFollowsTheProperty does.
    sipc_message_method_set(m.get(), sipc_str_duplicate("OPTIONS"));
    sipc_url_parse_text(&m->req_uri, "sip:bob@example.com");
    sipc_message_add_cseq(m.get(), "1 OPTIONS");
    sipc_message_add_call_id(m.get(), "c1@h");
    sipc_message_add_to(m.get(), "<sip:bob@example.com>");
    sipc_message_add_from(m.get(), "<sip:alice@example.com>;tag=1");
    sipc_message_add_via(m.get(), "SIP/2.0/UDP 192.0.2.10;branch=z9hG4bK1");
    return m;
}

TEST(SipSerializer, RequestInFixedHeaderOrder) {
    Message m = options();
    // The service route is written as a second Route header after CSeq, apart from the ordinary
    // Route that follows Via.
    sipc_message_set_service_route(m.get(), "<sip:sr@h;lr>");
    sipc_message_add_route(m.get(), "<sip:r@h;lr>");
    // The first letter of the name is raised when written, so "x-custom" comes out as "X-custom";
    // the rest of the name stays as given.
    sipc_message_add_header(m.get(), "x-custom", "1");
    int status = 0;
    EXPECT_EQ(serialize(m.get(), &status), crlf("OPTIONS sip:bob@example.com SIP/2.0\n"
                                                "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bK1\n"
                                                "Route: <sip:r@h;lr>\n"
                                                "From: <sip:alice@example.com>;tag=1\n"
                                                "To: <sip:bob@example.com>\n"
                                                "Call-ID: c1@h\n"
                                                "CSeq: 1 OPTIONS\n"
                                                "Route: <sip:sr@h;lr>\n"
                                                "X-custom: 1\n"
                                                "Content-Length: 0\n\n"));
    EXPECT_EQ(status, 0);
}

TEST(SipSerializer, StatusLineNeedsCodeAndReason) {
    struct Case {
        int code;
        const char* reason;
        int status;
    };
    // 99 and 700 lie just outside the valid range of 100 to 699. The fourth case has a good code
    // but no reason, the last a reason but code 0, and with no method set either it cannot pass as
    // a request.
    const Case cases[] = {
        {486, "Busy Here", 0}, {99, "x", -2}, {700, "x", -2}, {200, nullptr, -2}, {0, "x", -2}};
    for (const auto& c : cases) {
        // No Via, From or other header is added, so the 486 case also shows that a start line
        // alone is enough for the serializer to succeed.
        Message m = newMessage();
        sipc_message_status_set(m.get(), c.code);
        if (c.reason != nullptr) sipc_message_reason_set(m.get(), sipc_str_duplicate(c.reason));
        int status = 0;
        std::string text = serialize(m.get(), &status);
        EXPECT_EQ(status, c.status) << c.code;
        if (c.status == 0) {
            // rfind with position 0 tests for a prefix. The literal can name 486 because that is
            // the one case expected to succeed.
            EXPECT_EQ(text.rfind("SIP/2.0 486 Busy Here\r\n", 0), 0u);
        }
    }
}

TEST(SipSerializer, ContentLengthIsRightAlignedInItsField) {
    struct Case {
        std::size_t length;
        const char* field;
    };
    // The number is padded to five places after the separating blank: 250 gets two more blanks,
    // 12345 fills the field exactly, and 123456 widens it instead of losing a digit.
    const Case cases[] = {{250, "Content-Length:   250\r\n"},
                          {12345, "Content-Length: 12345\r\n"},
                          {123456, "Content-Length: 123456\r\n"}};
    for (const auto& c : cases) {
        Message m = options();
        std::string body(c.length, 'b');
        ASSERT_EQ(sipc_message_add_body(m.get(), body.data(), body.size()), 0);
        int status = 0;
        std::string text = serialize(m.get(), &status);
        ASSERT_EQ(status, 0);
        EXPECT_NE(text.find(c.field), std::string::npos) << c.length;
        EXPECT_EQ(text.substr(text.size() - c.length), body);
        // The four bytes before the body must be the end of the last header and the blank line, so
        // the length counts the body alone.
        EXPECT_EQ(text.substr(text.size() - c.length - 4, 4), "\r\n\r\n");
        // The widened field still reads back as the body's length.
        int again = 0;
        auto reparsed = sipc_test::parse(text, &again);
        ASSERT_EQ(again, 0);
        // The parser drops the padding: for the first case the value reads "250", without the
        // blanks in front.
        EXPECT_EQ(std::string(reparsed->content_length->value), std::to_string(c.length));
    }
}

// The delimiters follow the multipart Content-Type alone: a message that came without
// Mime-Version keeps its parts apart when written again.
TEST(SipSerializer, MultipartDelimitersWithOrWithoutMimeVersion) {
    for (bool mime : {true, false}) {
        Message m = options();
        if (mime) sipc_message_add_mime_version(m.get(), "1.0");
        sipc_message_add_content_type(m.get(), "multipart/mixed;boundary=abc");
        sipc_message_add_body(m.get(), "one", 3);
        sipc_message_add_body(m.get(), "two", 3);
        int status = 0;
        std::string text = serialize(m.get(), &status);
        ASSERT_EQ(status, 0);
        // find stops at the first blank line, the end of the headers. The CRLF that follows
        // belongs to the first delimiter, which is why the expected body starts with one.
        std::string body = text.substr(text.find("\r\n\r\n") + 4);
        EXPECT_EQ(body, "\r\n--abc\r\none\r\n--abc\r\ntwo\r\n--abc--\r\n") << mime;
    }
    Message m = options();
    sipc_message_add_mime_version(m.get(), "1.0");
    // A boundary of 71 characters is one more than the 70 that MIME allows, and formatting then
    // ends with -5.
    sipc_message_add_content_type(m.get(),
                                  ("multipart/mixed;boundary=" + std::string(71, 'b')).c_str());
    sipc_message_add_body(m.get(), "one", 3);
    int status = 0;
    serialize(m.get(), &status);
    EXPECT_EQ(status, -5);
}

TEST(SipSerializer, CachedTextFollowsTheProperty) {
    Message m = options();
    EXPECT_EQ(m->property, SIPC_PROPERTY_CHANGED);
    int status = 0;
    std::string first = serialize(m.get(), &status);
    EXPECT_EQ(m->property, SIPC_PROPERTY_CACHED);
    EXPECT_EQ(serialize(m.get(), &status), first);
    // A start-line setter leaves the cache in force until the message is marked.
    sipc_mem_release(m->method);
    sipc_message_method_set(m.get(), sipc_str_duplicate("INFO"));
    EXPECT_EQ(serialize(m.get(), &status), first);
    sipc_message_mark_dirty(m.get());
    EXPECT_EQ(serialize(m.get(), &status).rfind("INFO ", 0), 0u);
    // Adding a header marks the message as changed by itself: the new Subject appears without a
    // call to sipc_message_mark_dirty, unlike the method above.
    sipc_message_add_header(m.get(), "Subject", "x");
    EXPECT_NE(serialize(m.get(), &status).find("Subject: x\r\n"), std::string::npos);
}

TEST(SipSerializer, MessagesWithoutStartLineOrWithBrokenHeadersFail) {
    Message m = newMessage();
    int status = 0;
    serialize(m.get(), &status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(sipc_message_format(nullptr, nullptr, nullptr), -2);
    Message flagged = options();
    // The parameter has no value. The result of the add is not looked at here; what counts is that
    // the later format refuses with -5 and leaves no cached text behind.
    sipc_message_add_content_type(flagged.get(), "text/plain;x");
    serialize(flagged.get(), &status);
    EXPECT_EQ(status, -5);
    EXPECT_EQ(flagged->cached_text, nullptr);
}

TEST(SipMessage, CopyHoldsEverythingIncludingTheCache) {
    Message m = options();
    sipc_message_add_via(m.get(), "SIP/2.0/TCP h2;branch=z9hG4bK2");
    ASSERT_EQ(sipc_message_add_replaces(m.get(), "c@h;to-tag=1;from-tag=2"), 0);
    ASSERT_EQ(sipc_message_add_body(m.get(), "v=0\r\n", 5), 0);
    ASSERT_EQ(sipc_message_outbound_set(m.get(), "192.0.2.99", 5070), 0);
    int status = 0;
    // Formatting once puts the property to cached, which the hand-made cache below relies on to be
    // used.
    serialize(m.get(), &status);
    // A cached text of 300 bytes holding a zero byte is copied whole.
    sipc_mem_release(m->cached_text);
    m->cached_text = static_cast<char*>(sipc_mem_alloc(300));
    // Zero bytes fall on positions 3, 10, 17 and so on. A copy that stopped at the first zero
    // would keep three bytes of the 300.
    for (int i = 0; i < 300; ++i)
        m->cached_text[i] = static_cast<char>(i % 7 == 3 ? 0 : 'a' + i % 26);
    m->cached_length = 300;
    sipc_message_record* copy = nullptr;
    ASSERT_EQ(sipc_message_copy(m.get(), &copy), 0);
    Message owned(copy);
    EXPECT_EQ(sipc_test::messageDump(copy), sipc_test::messageDump(m.get()));
    EXPECT_EQ(std::string(copy->cached_text, 300), std::string(m->cached_text, 300));
    EXPECT_EQ(copy->property, SIPC_PROPERTY_CACHED);
    EXPECT_EQ(copy->outbound_port, 5070);
    EXPECT_STREQ(copy->outbound_address, "192.0.2.99");
    OwnedText text;
    std::size_t length = 0;
    ASSERT_EQ(sipc_message_format(copy, text.out(), &length), 0);
    // 300 is the length of the planted text, so the copy answers from its cache instead of writing
    // the headers anew.
    EXPECT_EQ(length, 300u);

    // The failing allocation moves on by one in each round until a copy succeeds. Before that,
    // every failure must return a negative code, leave the output null and give back what was
    // already allocated.
    for (long fail = 0;; ++fail) {
        sipc_test::AllocProbe probe(fail);
        sipc_message_record* attempt = nullptr;
        int result = sipc_message_copy(m.get(), &attempt);
        if (result == 0) {
            sipc_message_destroy(attempt);
            EXPECT_EQ(probe.outstanding(), 0);
            break;
        }
        EXPECT_LT(result, 0);
        EXPECT_EQ(attempt, nullptr);
        EXPECT_EQ(probe.outstanding(), 0) << "failing allocation " << fail;
    }
}

TEST(SipMessage, SendingFieldsAreBounded) {
    Message m = newMessage();
    EXPECT_EQ(m->property, SIPC_PROPERTY_NEW);
    EXPECT_EQ(sipc_message_outbound_set(m.get(), "192.0.2.1", 0), 0);
    EXPECT_EQ(m->outbound_port, 0);
    const std::string longAddress(128, 'a');
    EXPECT_EQ(sipc_message_outbound_set(m.get(), longAddress.c_str(), 5060), -5);
    // Nothing of the refused pair stays: the port is 0 and not 5060, and the address is empty.
    EXPECT_EQ(m->outbound_port, 0);
    EXPECT_STREQ(m->outbound_address, "");
    // The bound lies between 39 characters, which are accepted, and 40, which are refused.
    EXPECT_EQ(sipc_message_auth_username_set(m.get(), std::string(40, 'u').c_str()), -5);
    EXPECT_EQ(sipc_message_auth_username_set(m.get(), std::string(39, 'u').c_str()), 0);
    // The pointer starts out non-null so that the check below proves the failed lookup cleared it.
    void* via = &m;
    EXPECT_EQ(sipc_message_list_item_at(&m->via_list, 1, &via), -1);
    EXPECT_EQ(via, nullptr);
}

TEST(SipSerializer, ZeroLengthBodiesAreNotAdded) {
    Message m = options();
    // An empty body is reported as success but leaves the list untouched, so there is no empty
    // part to copy or write.
    EXPECT_EQ(sipc_message_add_body(m.get(), "", 0), 0);
    EXPECT_EQ(m->bodies.count, 0);
    sipc_message_record* copy = nullptr;
    ASSERT_EQ(sipc_message_copy(m.get(), &copy), 0);
    Message owned(copy);
    int status = 0;
    // Zero is written with a single blank, without the padding to five places that other lengths
    // get.
    EXPECT_NE(serialize(copy, &status).find("Content-Length: 0\r\n\r\n"), std::string::npos);
}

TEST(SipReasonPhrase, TableByClass) {
    EXPECT_STREQ(sipc_reason_phrase_for(183), "Session Progress");
    EXPECT_STREQ(sipc_reason_phrase_for(481), "Call Leg/Transaction Does Not Exist");
    EXPECT_STREQ(sipc_reason_phrase_for(606), "Not Acceptable");
    // 199 lies in a known class but has no entry, while 0 and 700 belong to no class; all three
    // give null, so a caller must check before using the phrase as a string.
    EXPECT_EQ(sipc_reason_phrase_for(199), nullptr);
    EXPECT_EQ(sipc_reason_phrase_for(0), nullptr);
    EXPECT_EQ(sipc_reason_phrase_for(700), nullptr);
}

}  // namespace
