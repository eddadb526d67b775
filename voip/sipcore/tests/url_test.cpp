// SIP URI: parsing into the record, formatting back, escaping, copying, and refusal of
// components that do not fit their buffers.
#include "sipcore/url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "alloc_probe.h"
#include "sip_test_support.h"

namespace {

using sipc_test::OwnedText;
using sipc_test::paramsText;

// Checks SIP URIs by parsing text into a sipc_url, comparing the fields and formatting the record
// back. This wrapper resets the record before use and clears it at the end of the scope, so
// parameters are given back even when an assertion leaves a test early or a parse is refused.
// Texts the library returns are held by OwnedText in the same way. The escape setting for "#" lies
// outside the record, so the test that changes it also has to leave it switched off.
struct Url {
    sipc_url url;
    Url() { sipc_url_reset(&url); }
    ~Url() { sipc_url_clear(&url); }
};

TEST(SipUrl, ParsesComponentsAndFormatsBack) {
    struct Case {
        const char* text;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* params;
        const char* headers;
        const char* formatted;  // null: same as text
    };
    // Fields hold decoded text, and formatting escapes again only where needed: %41 comes back as
    // a plain A, but the name "p;x" needs its %3B, or it would split into two parameters. The
    // brackets of an IPv6 host are not stored yet reappear in the output. Port 0 stands for none,
    // an empty user loses its "@", and a tel number is kept as the host.
    const Case cases[] = {
        {"sip:alice@192.0.2.10:5070;transport=udp;lr?subject=hi", "alice", "", "192.0.2.10", 5070,
         "transport=udp;lr", "subject=hi", nullptr},
        {"sip:bob:secret@h.example", "bob", "secret", "h.example", 0, "", "", nullptr},
        {"sip:[2001:db8::1]:5060", "", "", "2001:db8::1", 5060, "", "", nullptr},
        {"sip:[2001:db8::1]", "", "", "2001:db8::1", 0, "", "", nullptr},
        {"sip:@host", "", "", "host", 0, "", "", "sip:host"},
        {"sips:x%41y@h", "xAy", "", "h", 0, "", "", "sips:xAy@h"},
        {"sip:a%20b@h;p%3Bx=v%20w", "a b", "", "h", 0, "p;x=v w", "", "sip:a%20b@h;p%3Bx=v%20w"},
        {"tel:+1-201-555-0123", "", "", "+1-201-555-0123", 0, "", "", nullptr},
        {"SIP:h;=x", "", "", "h", 0, "", "", "SIP:h"},  // bad tail passed over
        {"sip:h?a=1&b=", "", "", "h", 0, "", "a=1;b=", nullptr},
    };
    for (const auto& c : cases) {
        Url u;
        ASSERT_EQ(sipc_url_parse_text(&u.url, c.text), 0) << c.text;
        EXPECT_STREQ(u.url.user, c.user) << c.text;
        EXPECT_STREQ(u.url.password, c.password) << c.text;
        EXPECT_STREQ(u.url.host, c.host) << c.text;
        EXPECT_EQ(u.url.port, c.port) << c.text;
        EXPECT_EQ(paramsText(u.url.params), c.params) << c.text;
        // paramsText joins with ";" for both lists, so the headers "a=1&b=" are expected as
        // "a=1;b=".
        EXPECT_EQ(paramsText(u.url.headers), c.headers) << c.text;
        OwnedText text;
        ASSERT_EQ(sipc_url_format(&u.url, text.out()), 0) << c.text;
        EXPECT_EQ(text.str(), c.formatted ? c.formatted : c.text);
    }
}

TEST(SipUrl, OpaqueSchemesKeepTheirTextWhole) {
    Url u;
    ASSERT_EQ(sipc_url_parse_text(&u.url, "mailto:someone"), 0);
    EXPECT_STREQ(u.url.opaque, "someone");
    // Without a host the field is an empty text, not null, so it can be compared directly.
    EXPECT_STREQ(u.url.host, "");
    OwnedText text;
    ASSERT_EQ(sipc_url_format(&u.url, text.out()), 0);
    EXPECT_EQ(text.str(), "mailto:someone");
}

TEST(SipUrl, RefusesMalformedAndOversizedComponents) {
    const std::string longHost(128, 'h');
    const std::string longUser(64, 'u');
    // 64 escapes of three characters each decode to 64 letters, the same length as longUser, so
    // the user is too long in escaped form and in decoded form.
    const std::string tooLongEscaped = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "%41";
        return s;
    }();
    // Refusal here is about more than syntax. A decoded NUL would end the C string early, leaving
    // "a" of "a%00b", and "%0g" yields the same NUL from one digit.
    const std::string cases[] = {
        "sip:host:",          // empty port
        "sip:host:12345678",  // port text of 8 characters
        "sip:host:5o60",      // port that is not a number
        "sip:host:70000",     // port beyond 16 bits
        "sip:user:@host",     // empty password
        "x:y",                // scheme of one character
        "ab:c",               // opaque part of one character
        "sip:",               // no host
        "sip:user@",          // empty host
        "sip:[::1",           // no closing bracket
        "sip:::1]",           // no opening bracket
        "sip:h?x;y",          // parameters after the headers
        "sip:" + longHost,
        "sip:" + longUser + "@h",
        "sip:" + tooLongEscaped + "@h",
        "sip:u:" + std::string(64, 'p') + "@h",
        std::string(16, 's') + ":x@h",
        "sip:a%00b@h",  // escaped NUL in the user part
        "sip:h;x=%00",  // escaped NUL in a parameter
        "sip:h?x=%0g",  // single-digit escape of NUL
        "mailto:" + std::string(128, 'm'),
        "<sip:user@host>",  // a URI in angle brackets: "<sip" is no scheme
        "1sip:x@h",         // a scheme starts with a letter
        "s_p:xy",           // "_" is no scheme character
        "si p:x@h",         // nor is a blank
        "sip:h:0",          // port 0 reaches nothing, and the record keeps 0 for none
    };
    for (const auto& text : cases) {
        Url u;
        // Malformed text gives -5 throughout. The record is still cleared after each refusal, so a
        // failed parse has to leave it fit for that.
        EXPECT_EQ(sipc_url_parse_text(&u.url, text.c_str()), -5) << text;
    }
    // The counterpart to the refusals above: "-", ".", "+" and digits are allowed after a scheme's
    // first letter, and the opaque part may contain further colons.
    for (const char* opaque : {"x-y.z+1:opaque", "urn:service:sos"}) {
        Url u;
        EXPECT_EQ(sipc_url_parse_text(&u.url, opaque), 0) << opaque;
    }
    Url u;
    // No text at all is told apart from bad text: -2 for empty or null.
    EXPECT_EQ(sipc_url_parse_text(&u.url, ""), -2);
    EXPECT_EQ(sipc_url_parse_text(&u.url, nullptr), -2);
}

TEST(SipUrl, UnescapeDecodesAndCutsBadEscapes) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A bad escape cuts the text at its "%", so "a%zz" leaves "a". One hex digit counts only when
    // another character follows: "%4g" becomes byte 4 and "g", while "a%4" at the end is cut.
    const Case cases[] = {{"a%41b", "aAb"}, {"a%4", "a"},     {"a%zz", "a"},
                          {"%4g", "\x04g"}, {"%6a%6A", "jj"}, {"100%", "100"}};
    for (const auto& c : cases) {
        std::string text = c.in;
        // Decoding never lengthens the text, so it is done in the string's own buffer. The
        // string's size does not follow, which is why c_str() is compared.
        sipc_url_unescape(text.data());
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
}

TEST(SipUrl, HashInUserPartFollowsTheSetting) {
    Url u;
    ASSERT_EQ(sipc_url_parse_text(&u.url, "sip:12#3@h"), 0);
    // One record is formatted three times, so the setting acts when formatting and not when
    // parsing. Ending on false also keeps it from reaching later tests.
    for (const bool escape : {false, true, false}) {
        sipc_url_set_escape_hash(escape);
        OwnedText text;
        ASSERT_EQ(sipc_url_format(&u.url, text.out()), 0);
        EXPECT_EQ(text.str(), escape ? "sip:12%233@h" : "sip:12#3@h");
        OwnedText user(sipc_url_escape_user("1#"));
        EXPECT_EQ(user.str(), escape ? "1%23" : "1#");
    }
    OwnedText escaped(sipc_url_escape("a b\xff", ""));
    // The byte 0xFF must be written as two digits, which requires treating it as unsigned where
    // char is signed.
    EXPECT_EQ(escaped.str(), "a%20b%FF");
}

TEST(SipUrl, EscapingAnEmptyTextGivesAnEmptyText) {
    // The result was handed over unterminated when nothing was appended.
    for (auto escape : {sipc_url_escape_user, sipc_url_escape_password, sipc_url_escape_param,
                        sipc_url_escape_header}) {
        char* used = static_cast<char*>(sipc_mem_alloc(1));
        *used = 'x';
        sipc_mem_release(used);  // a block of the same size, reused with its old byte
        OwnedText escaped(escape(""));
        EXPECT_EQ(escaped.str(), "");
    }
}

TEST(SipUrl, FormatNeedsAHostOrOpaqueText) {
    Url u;
    OwnedText text;
    // A record just reset has neither a host nor an opaque part, so there is nothing to write.
    EXPECT_EQ(sipc_url_format(&u.url, text.out()), -2);
    sipc_url_host_set(&u.url, "h");
    ASSERT_EQ(sipc_url_format(&u.url, text.out()), 0);
    // No scheme was set, and "sip" is written in its place.
    EXPECT_EQ(text.str(), "sip:h");
}

TEST(SipUrl, CopyIsDeepAndFailureLeavesNothing) {
    Url src;
    ASSERT_EQ(sipc_url_parse_text(&src.url, "sip:u@h:1;a=1;b?c=2"), 0);
    {
        Url dst;
        ASSERT_EQ(sipc_url_copy(&src.url, &dst.url), 0);
        OwnedText a, b;
        ASSERT_EQ(sipc_url_format(&src.url, a.out()), 0);
        ASSERT_EQ(sipc_url_format(&dst.url, b.out()), 0);
        EXPECT_EQ(a.str(), b.str());
        // The parameter nodes must be separate: both records are cleared by their wrappers, and a
        // shared node would be freed twice.
        EXPECT_NE(dst.url.params.first, src.url.params.first);
    }
    // Fails each allocation of the copy in turn and ends at the first number beyond the last one,
    // where the copy succeeds.
    for (long fail = 0;; ++fail) {
        sipc_test::AllocProbe probe(fail);
        // The target is a bare sipc_url without the wrapper, so after a failure nothing here
        // clears it: a zero balance shows that the copy itself gave everything back.
        sipc_url dst;
        sipc_url_reset(&dst);
        int status = sipc_url_copy(&src.url, &dst);
        if (status == 0) {
            sipc_url_clear(&dst);
            EXPECT_EQ(probe.outstanding(), 0);
            break;
        }
        EXPECT_EQ(status, -4);
        EXPECT_EQ(probe.outstanding(), 0) << "failing allocation " << fail;
    }
}

TEST(SipUrl, ParameterListFindAndFindBefore) {
    Url u;
    ASSERT_EQ(sipc_url_parse_text(&u.url, "sip:h;Transport=tcp;lrx;lr"), 0);
    sipc_param_record* p = nullptr;
    // Parameter names are found regardless of case: "transport" finds "Transport".
    EXPECT_EQ(sipc_param_list_find(&u.url.params, "transport", &p), 0);
    EXPECT_STREQ(p->value, "tcp");
    // "lrx" stands before "lr" in the list, so a search that matched only the beginning of a name
    // would return the wrong entry.
    EXPECT_EQ(sipc_param_list_find(&u.url.params, "lr", &p), 0);
    EXPECT_STREQ(p->name, "lr");
    // -1 says that the name is absent, -2 that an empty name is no valid question.
    EXPECT_EQ(sipc_param_list_find(&u.url.params, "maddr", &p), -1);
    EXPECT_EQ(sipc_param_list_find(&u.url.params, "", &p), -2);
    const char* text = "a=b;c";
    // The "=" counts only if it comes before the first ";". In "a=b;c" it is at index 1; in
    // "a;b=c" the ";" comes first and the result is null.
    EXPECT_EQ(sipc_find_before(text, '=', ';'), text + 1);
    EXPECT_EQ(sipc_find_before("a;b=c", '=', ';'), nullptr);
}

}  // namespace
