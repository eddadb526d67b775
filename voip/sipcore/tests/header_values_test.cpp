// Typed header values: each family's parser fills its record, and its formatter writes
// the record back; tables of values with the fields and text expected, and the values
// each parser refuses.
#include <gtest/gtest.h>

#include <string>

#include "alloc_probe.h"
#include "message_dump.h"
#include "sip_test_support.h"
#include "sipcore/auth.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/replaces.h"
#include "sipcore/single_headers.h"
#include "sipcore/via.h"

namespace {

using sipc_test::OwnedText;
using sipc_test::paramsText;

// Owns one record of a family for the length of a test step.
template <typename R>
struct Held {
    // Filled by the create function in the constructor and lent to the test, which must not
    // destroy it itself.
    R* record = nullptr;
    void (*destroy)(R*);
    // A fatal assertion returns from the function it stands in and cannot be used in a
    // constructor, so a failed create is reported here and the test runs on.
    Held(int (*create)(R**), void (*destroy_fn)(R*)) : destroy(destroy_fn) {
        EXPECT_EQ(create(&record), 0);
    }
    // Runs as well when an ASSERT leaves the test early, so a failed step does not leave the
    // record behind.
    ~Held() { destroy(record); }
};

TEST(SipParams, TailsOfParameters) {
    struct Case {
        const char* tail;
        int status;
        const char* params;
    };
    // A trailing semicolon is accepted, but an empty name is refused, as in ";;x" and ";=x". An
    // empty value depends on what follows: directly before a semicolon it is an error, a blank in
    // between gives "a=", and at the end of the text the parameter counts as having no value. A
    // comma ends the tail, so ";a=,b" yields just a.
    const Case cases[] = {
        {";lr", 0, "lr"},
        {";transport=udp;lr", 0, "transport=udp;lr"},
        {";tag=abc;", 0, "tag=abc"},
        {";;x", -5, ""},
        {";=x", -5, ""},
        {";a=;b", -5, ""},
        {";a= ;b", 0, "a=;b"},
        {";a=,b", 0, "a"},
        {";a=", 0, "a"},
        {"; q = 0.5 ", 0, "q=0.5"},
    };
    for (const auto& c : cases) {
        // Count 0 and a null first node make an empty list without any allocation.
        sipc_list_head list{0, nullptr};
        EXPECT_EQ(sipc_generic_param_parse(&list, c.tail), c.status) << c.tail;
        if (c.status == 0) {
            EXPECT_EQ(paramsText(list), c.params) << c.tail;
        }
        // Cleared after refused tails too, so parameters read before the fault are not left
        // behind.
        sipc_param_list_clear(&list);
    }
}

TEST(SipNameAddr, ParsesAndFormats) {
    struct Case {
        const char* text;
        const char* display;
        const char* uri;
        const char* params;
        const char* formatted;
    };
    // The angle brackets decide who owns a parameter. In "sip:bob@host;tag=1" there are none, so
    // tag belongs to the header and the URI ends at host; in "<sip:bob@host;transport=udp>;lr"
    // transport stays in the URI and lr goes to the header. The writer adds brackets even where
    // the input had none. A quoted display name keeps its quotes and backslashes.
    const Case cases[] = {
        {"Alice <sip:alice@h1>;tag=9fx", "Alice", "sip:alice@h1", "tag=9fx",
         "Alice <sip:alice@h1>;tag=9fx"},
        {"\"Smith, Bob \\\"B\\\"\" <sip:bob@h>", "\"Smith, Bob \\\"B\\\"\"", "sip:bob@h", "",
         "\"Smith, Bob \\\"B\\\"\" <sip:bob@h>"},
        {"sip:bob@host;tag=1", nullptr, "sip:bob@host", "tag=1", "<sip:bob@host>;tag=1"},
        {"<sip:bob@host;transport=udp>;lr", nullptr, "sip:bob@host;transport=udp", "lr",
         "<sip:bob@host;transport=udp>;lr"},
        {"<sip:[2001:db8::1]:5062>", nullptr, "sip:[2001:db8::1]:5062", "",
         "<sip:[2001:db8::1]:5062>"},
        {"  <tel:+15551234>", nullptr, "tel:+15551234", "", "<tel:+15551234>"},
    };
    for (const auto& c : cases) {
        Held<sipc_name_addr> na(sipc_name_addr_create, sipc_name_addr_destroy);
        ASSERT_EQ(sipc_name_addr_parse_text(na.record, c.text), 0) << c.text;
        if (c.display == nullptr)
            EXPECT_EQ(na.record->display_name, nullptr) << c.text;
        else
            EXPECT_STREQ(na.record->display_name, c.display);
        OwnedText uri, all;
        ASSERT_EQ(sipc_url_format(&na.record->url, uri.out()), 0);
        EXPECT_EQ(uri.str(), c.uri);
        EXPECT_EQ(paramsText(na.record->params), c.params) << c.text;
        ASSERT_EQ(sipc_name_addr_format(na.record, all.out()), 0);
        EXPECT_EQ(all.str(), c.formatted);
    }
    // Among the faults are a bracket or a quote that is not closed, an empty parameter, a URI that
    // stops after the scheme, and a quoted name followed by an address without brackets.
    const char* refused[] = {"<sip:x>",      "Bob <sip:bob@h", "\"Bob <sip:bob@h>",
                             "<sip:a@h>;;x", "sip:",           "\"a\" sip:b@h"};
    for (const char* text : refused) {
        Held<sipc_name_addr> na(sipc_name_addr_create, sipc_name_addr_destroy);
        // Asks for a negative result without fixing the code, so the parser may report these
        // faults with different numbers.
        EXPECT_LT(sipc_name_addr_parse_text(na.record, text), 0) << text;
    }
}

TEST(SipNameAddr, TagsAndComparison) {
    auto make = [](const char* text) {
        sipc_name_addr* na = nullptr;
        sipc_name_addr_create(&na);
        EXPECT_EQ(sipc_name_addr_parse_text(na, text), 0) << text;
        return na;
    };
    sipc_name_addr* a = make("<sip:u@h>;tag=a");
    sipc_name_addr* a2 = make("<sip:u@h>;TAG=a");
    sipc_name_addr* b = make("<sip:u@h>;tag=b");
    sipc_name_addr* none = make("<sip:u@h>");
    sipc_name_addr* other = make("<sip:v@h>;tag=a");
    // A tag on one side alone does not make two addresses differ, but two different tags do. The
    // address itself has to agree as well, as the case with user v shows.
    EXPECT_EQ(sipc_name_addr_compare(a, none), 0);
    EXPECT_EQ(sipc_name_addr_compare(a, b), -1);
    EXPECT_EQ(sipc_name_addr_compare(a, other), -1);
    // This comparison is stricter about a missing tag: one side with and one without gives -1,
    // while two addresses without a tag are the same. The parameter name is matched without case,
    // so TAG=a equals tag=a.
    EXPECT_EQ(sipc_name_addr_same_tag(a, none), -1);
    EXPECT_EQ(sipc_name_addr_same_tag(none, none), 0);
    EXPECT_EQ(sipc_name_addr_same_tag(a, a2), 0);
    EXPECT_EQ(sipc_name_addr_same_tag(a, b), -1);
    EXPECT_EQ(sipc_name_addr_compare(a, nullptr), -2);
    for (auto* na : {a, a2, b, none, other}) sipc_name_addr_destroy(na);
}

// The tag reader that dialogs, matching and the layers above share: the name is matched
// without case, a tag without value is there but has none.
TEST(SipNameAddr, TagReader) {
    struct Case {
        const char* text;
        bool present;
        const char* value;  // null: none
    };
    // The name has to match in full, so tagx is not a tag. A tag inside the angle brackets belongs
    // to the URI and is not found either.
    const Case cases[] = {
        {"<sip:u@h>;tag=a1", true, "a1"},
        {"<sip:u@h>;x=1;TAG=b2", true, "b2"},
        {"<sip:u@h>;tag", true, nullptr},
        {"<sip:u@h>;tagx=c", false, nullptr},
        {"<sip:u@h;tag=uri-param>", false, nullptr},
    };
    for (const Case& c : cases) {
        Held<sipc_name_addr> na(sipc_name_addr_create, sipc_name_addr_destroy);
        ASSERT_EQ(sipc_name_addr_parse_text(na.record, c.text), 0) << c.text;
        EXPECT_EQ(sipc_name_addr_tag_param(na.record) != nullptr, c.present) << c.text;
        const char* value = sipc_name_addr_tag(na.record);
        // A std::string must not be built from a null pointer, so a missing value is replaced by a
        // marker on both sides before they are compared.
        EXPECT_EQ(value != nullptr ? std::string(value) : "<none>",
                  c.value != nullptr ? std::string(c.value) : "<none>")
            << c.text;
    }
    EXPECT_EQ(sipc_name_addr_tag_param(nullptr), nullptr);
    EXPECT_EQ(sipc_name_addr_tag(nullptr), nullptr);
}

TEST(SipContact, WildcardFocusAndExpires) {
    sipc_message_record* m = nullptr;
    ASSERT_EQ(sipc_message_create(&m), 0);
    ASSERT_EQ(sipc_message_add_contact(m, "*"), 0);
    ASSERT_EQ(sipc_message_add_focus_contact(m, "<sip:conf@host>"), 0);
    ASSERT_EQ(sipc_message_add_contact_expires(m, "<sip:a@host>", 3600), 0);
    const char* expected[] = {"*", "<sip:conf@host>;isfocus", "<sip:a@host>;expires=3600"};
    for (int i = 0; i < 3; ++i) {
        sipc_name_addr* c = nullptr;
        // Success is reported as the position that was asked for, not as 0, so callers have to
        // test for a negative result.
        ASSERT_EQ(sipc_message_contact_at(m, i, &c), i);
        OwnedText text;
        ASSERT_EQ(sipc_contact_format(c, text.out()), 0);
        EXPECT_EQ(text.str(), expected[i]);
    }
    sipc_name_addr* c = nullptr;
    // The valid positions are 0 to 2. Asking for 3 gives -1 and also clears the output pointer,
    // which held the last contact's type of pointer no longer than the loop.
    EXPECT_EQ(sipc_message_contact_at(m, 3, &c), -1);
    EXPECT_EQ(c, nullptr);
    ASSERT_EQ(sipc_message_add_from(m, "<sip:a@h>;tag=1"), 0);
    // A message holds a single From. The second one is refused with -5, and the first stays in
    // place, as its user shows.
    EXPECT_EQ(sipc_message_add_from(m, "<sip:b@h>;tag=2"), -5);
    EXPECT_STREQ(m->from->url.user, "a");
    sipc_message_destroy(m);
}

TEST(SipVia, ParsesAndFormats) {
    struct Case {
        const char* text;
        const char* protocol;
        const char* host;
        const char* port;
        const char* comment;
        const char* params;
        const char* formatted;  // null: same as text
    };
    // The last case has blanks around the slashes, the colon and the semicolon. Each part is
    // trimmed on its own, so the written form has none of them and needs its own expected text;
    // the others must come back unchanged. The IPv6 hosts are stored without brackets and get them
    // again when written.
    const Case cases[] = {
        {"SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKabc;rport", "UDP", "10.0.0.1", "5060", nullptr,
         "branch=z9hG4bKabc;rport", nullptr},
        {"SIP/2.0/TCP [fe80::1]:5062;branch=z9hG4bKx", "TCP", "fe80::1", "5062", nullptr,
         "branch=z9hG4bKx", nullptr},
        {"SIP/2.0/TCP [fe80::1];branch=z9hG4bKx", "TCP", "fe80::1", nullptr, nullptr,
         "branch=z9hG4bKx", nullptr},
        {"SIP/2.0/UDP host", "UDP", "host", nullptr, nullptr, "", nullptr},
        {"SIP/2.0/UDP host;branch=z9hG4bK1 (probe)", "UDP", "host", nullptr, "probe",
         "branch=z9hG4bK1", nullptr},
        {"SIP / 2.0 / UDP  h.example : 5070 ;received=192.0.2.1", "UDP", "h.example", "5070",
         nullptr, "received=192.0.2.1", "SIP/2.0/UDP h.example:5070;received=192.0.2.1"},
    };
    for (const auto& c : cases) {
        Held<sipc_via_record> via(sipc_via_create, sipc_via_destroy);
        ASSERT_EQ(sipc_via_parse_text(via.record, c.text), 0) << c.text;
        EXPECT_STREQ(via.record->version, "2.0");
        EXPECT_STREQ(via.record->protocol, c.protocol);
        EXPECT_STREQ(via.record->host, c.host);
        EXPECT_EQ(sipc_test::text(via.record->port), sipc_test::text(c.port)) << c.text;
        EXPECT_EQ(sipc_test::text(via.record->comment), sipc_test::text(c.comment)) << c.text;
        EXPECT_EQ(paramsText(via.record->params), c.params);
        OwnedText text;
        ASSERT_EQ(sipc_via_format(via.record, text.out()), 0);
        EXPECT_EQ(text.str(), c.formatted ? c.formatted : c.text);
    }
    // In order: the second slash is missing, the version is empty, no blank ends the protocol,
    // there is no host, the brackets are empty, the port is empty, the comment is empty, the
    // comment stands where the host belongs, and a parameter has no name.
    const char* refused[] = {"SIP/2.0UDP host",  "SIP//UDP host",   "SIP/2.0/UDPhost",
                             "SIP/2.0/UDP ",     "SIP/2.0/UDP [] ", "SIP/2.0/UDP h:",
                             "SIP/2.0/UDP h ()", "SIP/2.0/UDP (x)", "SIP/2.0/UDP h;;b"};
    for (const char* text : refused) {
        Held<sipc_via_record> via(sipc_via_create, sipc_via_destroy);
        EXPECT_EQ(sipc_via_parse_text(via.record, text), -5) << text;
    }
}

TEST(SipVia, ComparisonIsExact) {
    auto make = [](const char* text) {
        sipc_via_record* v = nullptr;
        sipc_via_create(&v);
        EXPECT_EQ(sipc_via_parse_text(v, text), 0);
        return v;
    };
    // The branches of a and b differ in the case of one letter, which is enough to make them
    // unequal. The extra blanks in c are gone after parsing, so it writes the same text as a.
    sipc_via_record* a = make("SIP/2.0/UDP h;branch=z9hG4bKa");
    sipc_via_record* b = make("SIP/2.0/UDP h;branch=z9hG4bKA");
    sipc_via_record* c = make("SIP/2.0/UDP  h ;branch=z9hG4bKa");
    EXPECT_EQ(sipc_via_compare(a, b), -1);
    EXPECT_EQ(sipc_via_compare(a, c), 0);
    EXPECT_EQ(sipc_via_compare(a, nullptr), -2);
    for (auto* v : {a, b, c}) sipc_via_destroy(v);
}

TEST(SipAuth, ChallengesInAnyOrder) {
    const char* forward =
        "Digest realm=\"example.com\", nonce=\"abc,def\", algorithm=MD5, qop=\"auth\"";
    const char* reverse =
        "Digest qop=\"auth\", algorithm=MD5, nonce=\"abc,def\", realm=\"example.com\"";
    const char* unknown =
        "Digest foo=\"x, y\", realm=\"example.com\", nonce=\"abc,def\", algorithm=MD5, "
        "qop=\"auth\"";
    // The writer has its own fixed order, so all three inputs are expected to come out as the
    // forward text. The unknown foo is skipped and not written back. Commas inside quotes, as in
    // "abc,def" and "x, y", must not split a parameter.
    for (const char* text : {forward, reverse, unknown}) {
        Held<sipc_www_authenticate_record> w(sipc_www_authenticate_create,
                                             sipc_www_authenticate_destroy);
        ASSERT_EQ(sipc_www_authenticate_parse_text(w.record, text), 0) << text;
        EXPECT_STREQ(w.record->scheme, "Digest");
        // Quoted values are stored with their quotes, so the writer can put them back as they are;
        // the algorithm came without quotes and has none.
        EXPECT_STREQ(w.record->realm, "\"example.com\"");
        EXPECT_STREQ(w.record->nonce, "\"abc,def\"");
        EXPECT_STREQ(w.record->algorithm, "MD5");
        EXPECT_STREQ(w.record->qop, "\"auth\"");
        OwnedText out;
        ASSERT_EQ(sipc_www_authenticate_format(w.record, out.out()), 0);
        EXPECT_EQ(out.str(), forward);
    }
    Held<sipc_www_authenticate_record> noRealm(sipc_www_authenticate_create,
                                               sipc_www_authenticate_destroy);
    ASSERT_EQ(sipc_www_authenticate_parse_text(noRealm.record, "Digest realm=\"\", nonce=\"n\""),
              0);
    // A realm with empty quotes is accepted but stored as null, the same as a realm that was not
    // sent.
    EXPECT_EQ(noRealm.record->realm, nullptr);
    OwnedText out;
    ASSERT_EQ(sipc_www_authenticate_format(noRealm.record, out.out()), 0);
    // Without a realm, two blanks stand between the scheme and the nonce. The exact comparison
    // pins that spacing.
    EXPECT_EQ(out.str(), "Digest  nonce=\"n\"");
    // The faults are a scheme without parameters, a blank before the scheme, a quote that is not
    // closed, a nonce without quotes and a parameter with nothing after its equals sign.
    for (const char* bad : {"Digest", " Digest realm=\"x\"", "Digest realm=\"x", "Digest nonce=x",
                            "Digest stale=, realm=\"r\""}) {
        Held<sipc_www_authenticate_record> w(sipc_www_authenticate_create,
                                             sipc_www_authenticate_destroy);
        EXPECT_EQ(sipc_www_authenticate_parse_text(w.record, bad), -5) << bad;
    }
}

TEST(SipAuth, CredentialsKeepTheFirstOccurrence) {
    Held<sipc_authorization_record> a(authorization_init, sipc_authorization_destroy);
    // The username occurs twice, and the first one has to win. The second is dropped altogether,
    // so it does not show up in the written form either.
    ASSERT_EQ(sipc_authorization_parse_text(
                  a.record,
                  "Digest username=\"alice\", realm=\"r\", username=\"mallory\", nonce=\"n\", "
                  "uri=\"sip:r\", response=\"0123\", cnonce=\"c\", qop=auth, nc=00000001"),
              0);
    EXPECT_STREQ(a.record->username, "\"alice\"");
    EXPECT_STREQ(a.record->qop, "auth");
    // The count is kept as text, so its leading zeros survive; as a number it would be written
    // back as 1.
    EXPECT_STREQ(a.record->nc, "00000001");
    OwnedText out;
    ASSERT_EQ(sipc_authorization_format(a.record, out.out()), 0);
    EXPECT_EQ(out.str(),
              "Digest username=\"alice\", realm=\"r\", nonce=\"n\", uri=\"sip:r\", "
              "response=\"0123\", cnonce=\"c\", qop=auth, nc=00000001");
    sipc_authorization_record* copy = nullptr;
    ASSERT_EQ(sipc_authorization_copy(a.record, &copy), 0);
    OwnedText again;
    ASSERT_EQ(sipc_authorization_format(copy, again.out()), 0);
    // Comparing the written forms covers each field the writer knows, without checking the copy
    // field by field.
    EXPECT_EQ(again.str(), out.str());
    sipc_authorization_destroy(copy);
}

// Credentials of a scheme this side does not read are kept whole: written back and
// copied unchanged, never as a bare scheme.
TEST(SipAuth, CredentialsOfAnUnknownSchemeKeepTheirWholeValue) {
    // The first two schemes are not Digest, and their values have no common layout. The third is a
    // Digest value with a single field, which must also come back without any separators or fields
    // added.
    for (const char* text : {"NoOneKnowsThisScheme opaque-data=here",
                             "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Digest username=\"a\""}) {
        Held<sipc_authorization_record> a(authorization_init, sipc_authorization_destroy);
        ASSERT_EQ(sipc_authorization_parse_text(a.record, text), 0) << text;
        OwnedText out;
        ASSERT_EQ(sipc_authorization_format(a.record, out.out()), 0);
        EXPECT_EQ(out.str(), text);
        sipc_authorization_record* copy = nullptr;
        ASSERT_EQ(sipc_authorization_copy(a.record, &copy), 0);
        OwnedText again;
        ASSERT_EQ(sipc_authorization_format(copy, again.out()), 0);
        EXPECT_EQ(again.str(), text);
        sipc_authorization_destroy(copy);
    }
}

TEST(SipAuth, ConfirmationWritesQopFirst) {
    Held<sipc_authentication_info_record> i(sipc_authentication_info_create,
                                            sipc_authentication_info_destroy);
    ASSERT_EQ(sipc_authentication_info_parse_text(
                  i.record,
                  "nextnonce=\"47364c23432d2e131a5fb210812c\", qop=auth, rspauth=\"ab\", "
                  "cnonce=\"cd\", nc=00000001"),
              0);
    OwnedText out;
    ASSERT_EQ(sipc_authentication_info_format(i.record, out.out()), 0);
    // The input starts with nextnonce and has qop second. The writer moves qop to the front and
    // keeps its value without quotes, while the quoted values keep theirs.
    EXPECT_EQ(out.str(),
              "qop=auth, nextnonce=\"47364c23432d2e131a5fb210812c\", rspauth=\"ab\", "
              "cnonce=\"cd\", nc=00000001");
    Held<sipc_authentication_info_record> empty(sipc_authentication_info_create,
                                                sipc_authentication_info_destroy);
    // A record with no field set has nothing to write, which is an error and not an empty text.
    EXPECT_EQ(sipc_authentication_info_format(empty.record, out.out()), -2);
}

TEST(SipSingleHeaders, CallIdAndCseq) {
    struct CallIdCase {
        const char* text;
        int status;
        const char* formatted;
    };
    // The part before the @ is required, the host is not. A trailing @ with nothing behind it is
    // accepted and written back.
    const CallIdCase callIds[] = {{"call7@pc33", 0, "call7@pc33"},
                                  {"abc", 0, "abc"},
                                  {"@pc33", -5, nullptr},
                                  {"x@", 0, "x@"}};
    for (const auto& c : callIds) {
        Held<sipc_call_id_record> id(sipc_call_id_create, sipc_call_id_destroy);
        ASSERT_EQ(sipc_call_id_parse_text(id.record, c.text), c.status) << c.text;
        // A refused value has nothing to format, so the rest of the step applies to accepted ones.
        if (c.status != 0) continue;
        OwnedText out;
        ASSERT_EQ(sipc_call_id_format(id.record, out.out()), 0);
        EXPECT_EQ(out.str(), c.formatted);
    }
    auto cseq = [](const char* text) {
        sipc_cseq_record* r = nullptr;
        sipc_cseq_create(&r);
        EXPECT_EQ(sipc_cseq_parse_text(r, text), 0) << text;
        return r;
    };
    sipc_cseq_record* ack = cseq("1 ACK");
    sipc_cseq_record* invite = cseq("1 INVITE");
    sipc_cseq_record* bye = cseq("1 BYE");
    sipc_cseq_record* invite2 = cseq("2 INVITE");
    // An ACK belongs to the INVITE with the same number although the methods differ, and the order
    // of the arguments does not matter. For other methods both the number and the method must
    // agree: 1 BYE does not match 1 INVITE, and neither does 2 INVITE.
    EXPECT_EQ(sipc_cseq_match(ack, invite), 0);
    EXPECT_EQ(sipc_cseq_match(invite, ack), 0);
    EXPECT_EQ(sipc_cseq_match(bye, invite), -1);
    EXPECT_EQ(sipc_cseq_match(invite2, invite), -1);
    EXPECT_EQ(sipc_cseq_match(bye, bye), 0);
    for (auto* r : {ack, invite, bye, invite2}) sipc_cseq_destroy(r);
    // The first value has a number but no method, and the second starts with a blank, which this
    // parser does not skip.
    for (const char* bad : {"314159", " 1 INVITE"}) {
        Held<sipc_cseq_record> r(sipc_cseq_create, sipc_cseq_destroy);
        EXPECT_EQ(sipc_cseq_parse_text(r.record, bad), -5) << bad;
    }
}

TEST(SipSingleHeaders, ContentTypeAndElementHeaders) {
    Held<sipc_content_type_record> ct(sipc_content_type_create, sipc_content_type_destroy);
    ASSERT_EQ(sipc_content_type_parse_text(ct.record, "multipart/mixed;boundary=xyz"), 0);
    OwnedText out;
    ASSERT_EQ(sipc_content_type_format(ct.record, out.out()), 0);
    // This writer puts a blank after the semicolon, so the text differs from the input, unlike the
    // Call-Info value further down.
    EXPECT_EQ(out.str(), "multipart/mixed; boundary=xyz");
    // Both type and subtype are required, and the slash has to come before the first semicolon: in
    // "te;xt/plain" it lies in the parameters.
    for (const char* bad : {"text", "text/", "/plain", "te;xt/plain"}) {
        Held<sipc_content_type_record> r(sipc_content_type_create, sipc_content_type_destroy);
        EXPECT_EQ(sipc_content_type_parse_text(r.record, bad), -5) << bad;
    }
    Held<sipc_content_type_record> flag(sipc_content_type_create, sipc_content_type_destroy);
    ASSERT_EQ(sipc_content_type_parse_text(flag.record, "text/plain;x"), 0);
    // The parser takes a parameter without a value, but the writer refuses it. A value that was
    // parsed successfully can therefore still fail here.
    EXPECT_EQ(sipc_content_type_format(flag.record, out.out()), -5);

    Held<sipc_call_info_record> info(sipc_call_info_create, sipc_call_info_destroy);
    ASSERT_EQ(sipc_call_info_parse_text(info.record, "<sip:ring1>;appearance=2"), 0);
    // The element keeps its angle brackets, and the parameters after the closing one are stored
    // apart from it.
    EXPECT_STREQ(info.record->element, "<sip:ring1>");
    ASSERT_EQ(sipc_call_info_format(info.record, out.out()), 0);
    EXPECT_EQ(out.str(), "<sip:ring1>;appearance=2");
    Held<sipc_call_info_record> bare(sipc_call_info_create, sipc_call_info_destroy);
    // The same URI without angle brackets is refused, so the brackets are a requirement of this
    // header.
    EXPECT_EQ(sipc_call_info_parse_text(bare.record, "sip:ring1;appearance=2"), -5);

    Held<sipc_accept_encoding_record> enc(sipc_accept_encoding_create,
                                          sipc_accept_encoding_destroy);
    ASSERT_EQ(sipc_accept_encoding_parse_text(enc.record, "gzip;q=0.5"), 0);
    // The element ends at the first semicolon and needs no brackets here. With nothing before the
    // semicolon, as in ";q=1" below, the value is refused.
    EXPECT_STREQ(enc.record->element, "gzip");
    Held<sipc_accept_encoding_record> noElement(sipc_accept_encoding_create,
                                                sipc_accept_encoding_destroy);
    EXPECT_EQ(sipc_accept_encoding_parse_text(noElement.record, ";q=1"), -5);
}

TEST(SipSingleHeaders, MessageLevelRules) {
    sipc_message_record* m = nullptr;
    ASSERT_EQ(sipc_message_create(&m), 0);
    ASSERT_EQ(sipc_message_add_content_type(m, "application/sdp"), 0);
    // The refused call must not disturb the type already stored, which the subtype check on the
    // next line confirms.
    EXPECT_EQ(sipc_message_add_content_type(m, ""), -2);
    EXPECT_STREQ(m->content_type->subtype, "sdp");
    // A length of 0 is refused and leaves the header unset, which is why 1234 can still be added
    // right after it. Once a length is present, a further one gets -5.
    EXPECT_EQ(sipc_message_add_content_length_int(m, 0), -5);
    ASSERT_EQ(sipc_message_add_content_length_int(m, 1234), 0);
    EXPECT_STREQ(m->content_length->value, "1234");
    EXPECT_EQ(sipc_message_add_content_length(m, "5"), -5);
    // An empty Accept value is valid and still makes an entry in the list. Its written form is a
    // single blank, so it can be told from a missing header.
    ASSERT_EQ(sipc_message_add_accept(m, ""), 0);
    sipc_content_type_record* accept = nullptr;
    ASSERT_EQ(sipc_message_accept_at(m, 0, &accept), 0);
    OwnedText out;
    ASSERT_EQ(sipc_accept_format(accept, out.out()), 0);
    EXPECT_EQ(out.str(), " ");
    // An empty CSeq reports success but does not take the place of the header: the next call can
    // still set 1 INVITE, and the one after that is refused.
    EXPECT_EQ(sipc_message_add_cseq(m, ""), 0);
    ASSERT_EQ(sipc_message_add_cseq(m, "1 INVITE"), 0);
    EXPECT_EQ(sipc_message_add_cseq(m, "2 INVITE"), -2);
    // The size is one more than the number of digits: 4294967295 has ten digits and gives 11, and
    // 9 gives 2.
    EXPECT_EQ(sipc_decimal_size(0xFFFFFFFFu), 11);
    EXPECT_EQ(sipc_decimal_size(9), 2);
    sipc_message_destroy(m);
}

TEST(SipReplaces, ParsesTagsAndRefusesWithoutCallId) {
    Held<sipc_replaces_record> r(sipc_replaces_create, sipc_replaces_destroy);
    const char* text = "call7@pc33;to-tag=a1;from-tag=b2;early-only";
    ASSERT_EQ(sipc_replaces_parse_text(r.record, text), 0);
    EXPECT_STREQ(r.record->call_id->local_part, "call7");
    EXPECT_STREQ(r.record->call_id->host, "pc33");
    // The tags stay in the parameter list in their original order, together with early-only, which
    // has no value. The two getters look them up there by name.
    EXPECT_EQ(paramsText(*r.record->params), "to-tag=a1;from-tag=b2;early-only");
    EXPECT_STREQ(sipc_replaces_to_tag_get(r.record), "a1");
    EXPECT_STREQ(sipc_replaces_from_tag_get(r.record), "b2");
    OwnedText out;
    ASSERT_EQ(sipc_replaces_format(r.record, out.out()), 0);
    EXPECT_EQ(out.str(), text);

    sipc_message_record* m = nullptr;
    ASSERT_EQ(sipc_message_create(&m), 0);
    // On the message level a failed parse is reported as -1, and the message must not be left with
    // an unfinished record.
    EXPECT_EQ(sipc_message_add_replaces(m, ";to-tag=a"), -1);
    EXPECT_EQ(m->replaces, nullptr);
    // A fault in the parameter tail refuses the value instead of keeping half of it.
    EXPECT_EQ(sipc_message_add_replaces(m, "c@h;to-tag=a;;x"), -1);
    ASSERT_EQ(sipc_message_add_replaces(m, "call7"), 0);
    // The message holds one Replaces value. A second is refused even though it is well formed, and
    // the first one stays.
    EXPECT_EQ(sipc_message_add_replaces(m, "call8"), -1);
    EXPECT_STREQ(m->replaces->call_id->local_part, "call7");
    EXPECT_EQ(m->replaces->call_id->host, nullptr);
    Held<sipc_replaces_record> upper(sipc_replaces_create, sipc_replaces_destroy);
    // Parameter names are matched without case, so TO-TAG is found. A tag that was not sent is
    // returned as null.
    ASSERT_EQ(sipc_replaces_parse_text(upper.record, "c@h;TO-TAG=z"), 0);
    EXPECT_STREQ(sipc_replaces_to_tag_get(upper.record), "z");
    EXPECT_EQ(sipc_replaces_from_tag_get(upper.record), nullptr);
    sipc_message_destroy(m);
}

TEST(SipExtensionHeaders, AddFindReplaceAndFormat) {
    sipc_message_record* m = nullptr;
    ASSERT_EQ(sipc_message_create(&m), 0);
    ASSERT_EQ(sipc_message_add_header(m, "  x-foo ", nullptr), 0);
    ASSERT_EQ(sipc_message_add_header(m, "Allow-Events", "dialog"), 0);
    ASSERT_EQ(sipc_message_add_header(m, "allow-events", "refer"), 0);
    // Goes in at position 0 and moves the others back, so the order is now Subject, X-foo,
    // Allow-Events, allow-events. The positions checked below depend on this.
    ASSERT_EQ(sipc_message_add_top_header(m, "Subject", " hi "), 0);
    sipc_header_record* h = nullptr;
    ASSERT_EQ(sipc_message_header_at(m, 1, &h), 1);
    OwnedText out;
    ASSERT_EQ(sipc_header_format(h, out.out()), 0);
    // The name lost its surrounding blanks and got a capital first letter. A null value is allowed
    // and is written as nothing after the colon and blank.
    EXPECT_EQ(out.str(), "X-foo: ");
    int first = sipc_message_find_header(m, "ALLOW-EVENTS", 0, &h);
    EXPECT_EQ(first, 2);
    // The search starts at the given position and includes it, so going on from first + 1 = 3
    // finds the second header of that name. Starting at 4, beyond the last entry, gives -1.
    EXPECT_EQ(sipc_message_find_header(m, "ALLOW-EVENTS", first + 1, &h), 3);
    EXPECT_STREQ(h->value, "refer");
    EXPECT_EQ(sipc_message_find_header(m, "allow-events", 4, &h), -1);
    ASSERT_EQ(sipc_message_replace_header(m, "subject", "bye"), 0);
    // Subject was at 0 and is now found at 3: replacing removes the old header and appends the new
    // one at the end, so the others move forward by one.
    ASSERT_EQ(sipc_message_find_header(m, "Subject", 0, &h), 3);
    EXPECT_STREQ(h->value, "bye");
    EXPECT_EQ(sipc_message_add_header(m, nullptr, "x"), -2);
    sipc_message_destroy(m);

    sipc_text_value* v = nullptr;
    ASSERT_EQ(sipc_text_value_create(&v), 0);
    // This plain value is refused when empty and otherwise stored as given, with its blanks,
    // unlike the extension header names above.
    EXPECT_EQ(sipc_text_value_parse_text(v, ""), -5);
    ASSERT_EQ(sipc_text_value_parse_text(v, " 70 "), 0);
    EXPECT_STREQ(v->value, " 70 ");
    sipc_text_value_destroy(v);
}

TEST(SipQuotedReaders, NameMatchingAndListEnd) {
    char* value = nullptr;
    const char* next = nullptr;
    const char* text = "realm=\"\", nonce=\"x\"";
    // Empty quotes count as read: the value stays null, but next has moved behind them. Callers
    // need next to tell this case from a parameter that did not match.
    ASSERT_EQ(sipc_quoted_param_read("realm", text, &value, &next), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(next, ", nonce=\"x\"");
    const char* longer = "realmx=\"v\"";
    ASSERT_EQ(sipc_quoted_param_read("realm", longer, &value, &next), 0);
    EXPECT_EQ(value, nullptr);
    // Compares the pointers and not the text, which proves that the reader did not move when the
    // name was only the start of a longer one. The result is still 0, since a different parameter
    // is not an error.
    EXPECT_EQ(next, longer);
    ASSERT_EQ(sipc_token_param_read("nc", "nc=1", &value, &next), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(next, nullptr);
    // A longer name that starts with the one asked for is another parameter.
    const char* other = "ncx=5, nc=00000001";
    ASSERT_EQ(sipc_token_param_read("nc", other, &value, &next), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(next, other);
}

}  // namespace
