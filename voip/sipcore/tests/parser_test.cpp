// SIP message parser: a torture table of fixtures written from the SIP grammar with the
// verdict for each, then the behaviours behind the verdicts (folding, list splitting,
// compact forms, bodies, the Via source), a message cut at every byte, and allocation
// failures at every step.
#include <gtest/gtest.h>

#include <string>

#include "alloc_probe.h"
#include "message_dump.h"
#include "parse_support.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/name_addr.h"
#include "sipcore/parser.h"
#include "sipcore/single_headers.h"
#include "sipcore/text_hash.h"
#include "sipcore/via.h"

namespace {

using sipc_test::crlf;
using sipc_test::parse;

// Raw SIP texts are put together from shared pieces, parsed into a fresh message, and checked by
// status and then by the fields and lists of the record. The head below holds exactly five
// headers, Via, From, To, Call-ID and CSeq, and several fixtures depend on that: a further From is
// a duplicate, and the header limit is counted from five. Its line ends are plain newlines that
// crlf() turns into CR LF, while bodies carry their own line ends. Tests that count allocations
// set up the probe before creating a message and destroy the message before asking what is
// outstanding.
const std::string kHead =
    "INVITE sip:bob@example.com SIP/2.0\n"
    "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK74bf9\n"
    "From: <sip:alice@example.com>;tag=9fxced76sl\n"
    "To: <sip:bob@example.com>\n"
    "Call-ID: 3848276298220188511@example.com\n"
    "CSeq: 1 INVITE\n";

// Written with CR LF already, because request() appends bodies unconverted. It is 44 bytes long,
// which is why a Content-Length of 99 reaches beyond it.
const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 192.0.2.10\r\ns=-\r\nt=0 0\r\n";

// A request made of kHead, the extra header lines, an empty line and the body.
std::string request(const std::string& extra, const std::string& body = "") {
    // Each line in extra must end with a newline, so that the one added here forms the empty line.
    // The body is appended after the conversion, otherwise every newline in it would grow by a
    // byte and no longer match a Content-Length computed from it.
    return crlf(kHead + extra + "\n") + body;
}

// The length is taken from the string's size, so a NUL inside the body counts: ab, NUL, cd gives
// 5.
std::string withLength(const std::string& extra, const std::string& body) {
    return request(extra + "Content-Type: application/sdp\nContent-Length: " +
                       std::to_string(body.size()) + "\n",
                   body);
}

// The text is a std::string and not a char pointer, so a fixture can contain NUL bytes.
struct Verdict {
    const char* what;
    std::string text;
    int status;
};

TEST(SipParserTorture, VerdictForEachFixture) {
    // Both are longer than the parser accepts for these URI parts, in the request URI and for the
    // user in a Contact as well.
    const std::string longUser(100, 'u');
    const std::string longHost(200, 'h');
    // Similar fixtures can differ in verdict. A body without Content-Length is accepted for
    // application/sdp but refused for text/plain. CSeq 4294967295, the largest 32-bit number,
    // passes and 4294967296 does not. An unreadable Authorization is dropped and the message still
    // gives 0, while an unreadable Contact fails it. A multipart type with no boundary parameter
    // gives -1, but a boundary without a value gives -5. The header with a NUL is built with an
    // explicit length of 13, since the literal would otherwise end at the NUL.
    const Verdict cases[] = {
        {"plain request", request("Content-Length: 0\n"), 0},
        {"folded header", request("Subject: I know\n you're there,\n\tpick up!\n"), 0},
        {"escaped user in request URI", crlf("INVITE sip:%61lice@h SIP/2.0\nCSeq: 1 INVITE\n\n"),
         0},
        {"escaped quotes in display name",
         request("Contact: \"Bob \\\"the\\\" Builder, Jr\" <sip:bob@h>\n"), 0},
        {"unknown header with odd value", request("X-Odd: ;;,,;;,;\n"), 0},
        {"unknown header with last one-character element", request("X-List: a,b\n"), 0},
        {"compact forms",
         crlf("OPTIONS sip:h SIP/2.0\nv: SIP/2.0/UDP h;branch=z9hG4bK1\n"
              "f: <sip:a@h>;tag=1\nt: <sip:b@h>\ni: x@y\nCSeq: 2 OPTIONS\n"
              "m: <sip:a@h>\nk: replaces\ns: hi\no: dialog\nl: 0\n\n"),
         0},
        {"IPv6 request URI and Via",
         crlf("OPTIONS sip:[2001:db8::1]:5060 SIP/2.0\n"
              "Via: SIP/2.0/UDP [2001:db8::2]:5060;branch=z9hG4bK1\nCSeq: 1 OPTIONS\n\n"),
         0},
        {"SDP body by Content-Length", withLength("", kSdp), 0},
        {"SDP body without Content-Length", request("Content-Type: application/sdp\n", kSdp), 0},
        {"text body without Content-Length", request("Content-Type: text/plain\n", "hello"), -5},
        {"Content-Length beyond the body",
         request("Content-Type: application/sdp\nContent-Length: 99\n", kSdp), -5},
        {"Content-Length not a number",
         request("Content-Type: application/sdp\n"
                 "Content-Length: abc\n",
                 kSdp),
         -5},
        {"negative Content-Length",
         request("Content-Type: application/sdp\n"
                 "Content-Length: -1\n",
                 kSdp),
         -5},
        {"second Content-Length", request("Content-Length: 0\nContent-Length: 0\n"), -5},
        {"NUL inside a header", request(std::string("Subject: a\0b\n", 13)), -5},
        {"NUL in a body", withLength("", std::string("ab\0cd", 5)), 0},
        {"over-long URI user", crlf("INVITE sip:" + longUser + "@h SIP/2.0\nCSeq: 1 INVITE\n\n"),
         -5},
        {"over-long URI host", crlf("INVITE sip:" + longHost + " SIP/2.0\nCSeq: 1 INVITE\n\n"), -5},
        {"over-long Contact user", request("Contact: <sip:" + longUser + "@h>\n"), -5},
        {"escaped NUL in URI", crlf("INVITE sip:a%00@h SIP/2.0\nCSeq: 1 INVITE\n\n"), -5},
        {"status 99", crlf("SIP/2.0 99 Odd\nCSeq: 1 INVITE\n\n"), -5},
        {"status 700", crlf("SIP/2.0 700 Odd\nCSeq: 1 INVITE\n\n"), -5},
        {"status of four digits", crlf("SIP/2.0 2000 OK\nCSeq: 1 INVITE\n\n"), -5},
        {"status 0", crlf("SIP/2.0 0 OK\nCSeq: 1 INVITE\n\n"), -5},
        {"response version SIP/3.0", crlf("SIP/3.0 200 OK\nCSeq: 1 INVITE\n\n"), -5},
        {"request version SIP/1.0", crlf("INVITE sip:h SIP/1.0\nCSeq: 1 INVITE\n\n"), -5},
        {"CSeq number not decimal", crlf("INVITE sip:h SIP/2.0\nCSeq: abc INVITE\n\n"), -5},
        {"CSeq number beyond 32 bits", crlf("INVITE sip:h SIP/2.0\nCSeq: 4294967296 INVITE\n\n"),
         -5},
        {"CSeq number at 32 bits", crlf("INVITE sip:h SIP/2.0\nCSeq: 4294967295 INVITE\n\n"), 0},
        {"CSeq method differs from request", crlf("INVITE sip:h SIP/2.0\nCSeq: 1 BYE\n\n"), -5},
        {"second From", request("From: <sip:x@h>\n"), -5},
        {"second Accept", request("Accept: a/b\nAccept: c/d\n"), 0},
        {"refused Authorization dropped", request("Authorization: Digest\n"), 0},
        {"Contact with unclosed quote and comma", request("Contact: \"a, <sip:a@h>\n"), -5},
        {"Contact list with empty element", request("Contact: <sip:a@h>,,<sip:b@h>\n"), -5},
        {"header without colon", request("Subject\n"), -5},
        {"header with empty name", request(": x\n"), -5},
        {"request without version", crlf("INVITE sip:h\nCSeq: 1 INVITE\n\n"), -5},
        {"request with blank first", crlf(" INVITE sip:h SIP/2.0\n\n"), -5},
        {"start line without line end", "INVITE sip:h SIP/2.0", -5},
        {"empty text", "", -5},
        {"headers without empty line", crlf(kHead).substr(0, crlf(kHead).size()), 0},
        {"multipart without boundary",
         request("Content-Type: multipart/mixed\nContent-Length: 4\n", "abcd"), -1},
        {"multipart boundary without value",
         request("Content-Type: multipart/mixed;boundary\nContent-Length: 4\n", "abcd"), -5},
        {"bad request URI", crlf("INVITE sip: SIP/2.0\nCSeq: 1 INVITE\n\n"), -5},
    };
    for (const auto& c : cases) {
        int status = 0;
        auto m = parse(c.text, &status);
        EXPECT_EQ(status, c.status) << c.what;
    }
}

// Why a request failed: the kind of fault and the header it names, which the answer to
// an unreadable request reports.
TEST(SipParserTorture, FaultOfEachUnreadableRequest) {
    struct Case {
        const char* what;
        std::string text;
        int kind;
        // The full header name even where the text used the compact form: a bad "t:" line is
        // reported as To. It is null when no header can be named, as for a line without a colon,
        // although the kind is still a header fault.
        const char* header;
    };
    // The kinds separate faults that share a status. An over-long user or host, an unknown scheme
    // and a URI in angle brackets are all faults of the request URI, yet each has its own kind. A
    // Content-Length that is no number is a header fault, while one that reaches beyond the body
    // is a body length fault.
    const Case cases[] = {
        {"readable", request("Content-Length: 0\n"), SIPC_FAULT_NONE, nullptr},
        {"URI in angle brackets", crlf("INVITE <sip:bob@h> SIP/2.0\nCSeq: 1 INVITE\n\n"),
         SIPC_FAULT_REQUEST_URI, nullptr},
        {"long URI user", crlf("INVITE sip:" + std::string(80, 'u') + "@h SIP/2.0\n\n"),
         SIPC_FAULT_URI_TOO_LONG, nullptr},
        {"long URI host", crlf("INVITE sip:" + std::string(300, 'h') + " SIP/2.0\n\n"),
         SIPC_FAULT_URI_TOO_LONG, nullptr},
        {"long unknown scheme", crlf("INVITE nobodyKnowsThisScheme:opaque SIP/2.0\n\n"),
         SIPC_FAULT_URI_SCHEME, nullptr},
        {"other SIP version", crlf("INVITE sip:h SIP/7.0\nCSeq: 1 INVITE\n\n"), SIPC_FAULT_VERSION,
         nullptr},
        {"no version", crlf("INVITE sip:h\nCSeq: 1 INVITE\n\n"), SIPC_FAULT_START_LINE, nullptr},
        {"second From", request("From: <sip:x@h>\n"), SIPC_FAULT_HEADER, "From"},
        {"compact To that cannot be read", request("t: <sip:b@h\n"), SIPC_FAULT_HEADER, "To"},
        {"Contact on port 0", request("Contact: <sip:a@h:0>\n"), SIPC_FAULT_HEADER, "Contact"},
        {"Via list with an empty element",
         request("Via: SIP/2.0/UDP h;branch=z9hG4bK2,,SIP/2.0/UDP g\n"), SIPC_FAULT_HEADER, "Via"},
        {"header without colon", request("Subject\n"), SIPC_FAULT_HEADER, nullptr},
        {"CSeq number not decimal", crlf("INVITE sip:h SIP/2.0\nCSeq: abc INVITE\n\n"),
         SIPC_FAULT_HEADER, "CSeq"},
        {"CSeq method differs", crlf("INVITE sip:h SIP/2.0\nCSeq: 1 BYE\n\n"),
         SIPC_FAULT_CSEQ_METHOD, nullptr},
        {"Content-Length beyond the body",
         request("Content-Type: application/sdp\nContent-Length: 99\n", kSdp),
         SIPC_FAULT_BODY_LENGTH, nullptr},
        {"Content-Length not a number",
         request("Content-Type: application/sdp\nContent-Length: abc\n", kSdp), SIPC_FAULT_HEADER,
         "Content-Length"},
        {"multipart without its parts",
         request("Content-Type: multipart/mixed;boundary=x\nContent-Length: 4\n", "abcd"),
         SIPC_FAULT_BODY, nullptr},
        // Kinds of the published torture messages.
        {"method of unusual token characters",
         crlf("-.!%*_+`'~Odd9 sip:h SIP/2.0\nCSeq: 7 -.!%*_+`'~Odd9\n\n"), SIPC_FAULT_NONE,
         nullptr},
        {"escaped header in the Request-URI",
         crlf("INVITE sip:bob@h?Route=%3Csip:p.example%3E SIP/2.0\nCSeq: 1 INVITE\n\n"),
         SIPC_FAULT_REQUEST_URI, nullptr},
        {"blanks after the version", crlf("OPTIONS sip:h SIP/2.0  \nCSeq: 1 OPTIONS\n\n"),
         SIPC_FAULT_START_LINE, nullptr},
        {"Content-Type without a subtype token",
         request("Content-Type: application/sdp garbage\nContent-Length: 0\n"), SIPC_FAULT_HEADER,
         "Content-Type"},
        {"Content-Type of a quoted type",
         request("Content-Type: \"application\"/sdp\nContent-Length: 0\n"), SIPC_FAULT_HEADER,
         "Content-Type"},
        {"display name with unescaped quotes", request("Contact: \"Mr. \"J\" Doe\" <sip:j@h>\n"),
         SIPC_FAULT_HEADER, "Contact"},
        {"From display name with text after its quotes",
         request("From: \"Alice\" Smith <sip:alice@h>;tag=2\n"), SIPC_FAULT_HEADER, "From"},
        {"more header values than a message may hold", request([] {
             std::string lines;
             // The loop runs once more than the limit, so these lines alone exceed it, even
             // without the five headers of kHead.
             for (int i = 0; i <= SIPC_MESSAGE_HEADERS_MAX; ++i) lines += "X-N: n\n";
             return lines;
         }()),
         SIPC_FAULT_TOO_LARGE, nullptr},
        {"as many header values as a message may hold", request([] {
             std::string lines;
             // kHead holds five.
             for (int i = 5; i < SIPC_MESSAGE_HEADERS_MAX; ++i) lines += "X-N: n\n";
             return lines;
         }()),
         SIPC_FAULT_NONE, nullptr},
        {"list elements count one each",
         request("Allow: " +
                 [] {
                     std::string list = "A";
                     // One A and as many ",A" as the limit make one element too many within a
                     // single header line, so a count of lines alone would let it pass.
                     for (int i = 0; i < SIPC_MESSAGE_HEADERS_MAX; ++i) list += ",A";
                     return list;
                 }() +
                 "\n"),
         SIPC_FAULT_TOO_LARGE, nullptr},
    };
    for (const auto& c : cases) {
        sipc_message_record* m = nullptr;
        ASSERT_EQ(sipc_message_create(&m), 0);
        // Filled with values that no case expects, so the readable requests prove that the parser
        // resets both the kind and the header on success.
        sipc_parse_fault fault{-1, "stale"};
        const int status = sipc_message_parse_text_fault(m, c.text.data(), c.text.size(), &fault);
        // The message is gone before the fault is examined, so the header name in the fault must
        // not point into the message.
        sipc_message_destroy(m);
        // Status and kind have to agree: a failure without a kind, or a kind with status 0, is an
        // error.
        EXPECT_EQ(status != 0, c.kind != SIPC_FAULT_NONE) << c.what;
        EXPECT_EQ(fault.kind, c.kind) << c.what;
        // This comparison takes two null pointers as equal and null against a text as different,
        // so cases without a header need no special handling.
        EXPECT_STREQ(fault.header, c.header) << c.what;
    }
}

TEST(SipParser, FoldedLinesBecomeBlanks) {
    int status = 0;
    auto m = parse(request("Subject: a\n b\n"), &status);
    ASSERT_EQ(status, 0);
    sipc_header_record* h = nullptr;
    // The lookup ignores case: "subject" finds the header written as Subject. It returns a
    // position of at least 0 when found, and h is only valid then.
    ASSERT_GE(sipc_message_find_header(m.get(), "subject", 0, &h), 0);
    // After conversion the fold is CR, LF and the blank that starts the next line. Each of the
    // three becomes or stays a blank, and the value keeps its length.
    EXPECT_STREQ(h->value, "a   b");
}

TEST(SipParser, ListsSplitOnlyWhereTheHeaderAllowsIt) {
    int status = 0;
    auto m = parse(request("Via: SIP/2.0/UDP h1;branch=z9hG4bKa, SIP/2.0/UDP h2;branch=z9hG4bKb\n"
                           "v: SIP/2.0/TCP h3;branch=z9hG4bKc\n"
                           "Allow: INVITE, ACK,BYE\nAllow: INVITE,A\n"
                           "Contact: \"Smith, Bob\" <sip:bob@h>\n"
                           "X-Odd: ;;,,;;,;\nX-List: a,b\nSupported: timer, replaces\n"
                           "Subject: one, two\n"),
                   &status);
    ASSERT_EQ(status, 0);
    // One Via comes from kHead, two from the comma-separated line and one from the compact "v"
    // line. They must form one list in the order of the text.
    ASSERT_EQ(m->via_list.count, 4);
    const char* hosts[] = {"192.0.2.10", "h1", "h2", "h3"};
    for (int i = 0; i < 4; ++i) {
        sipc_via_record* via = nullptr;
        // On success the accessor returns the position it was asked for, so the result is compared
        // with i and not with 0.
        ASSERT_EQ(sipc_message_via_at(m.get(), i, &via), i);
        EXPECT_STREQ(via->host, hosts[i]);
    }
    // Three values from the first Allow line and two from the second are joined into one list.
    ASSERT_EQ(m->allow_list.count, 5);
    sipc_text_value* last = nullptr;
    ASSERT_EQ(sipc_message_allow_at(m.get(), 4, &last), 4);
    EXPECT_STREQ(last->value, "A");  // a one-character last element is kept
    // The comma in "Smith, Bob" stands inside quotes and must not split the Contact.
    ASSERT_EQ(m->contact_list.count, 1);
    sipc_header_record* h = nullptr;
    // These headers keep their value whole, commas included, even where the value looks like a
    // list, as in Supported.
    const char* whole[][2] = {{"x-odd", ";;,,;;,;"},
                              {"x-list", "a,b"},
                              {"supported", "timer, replaces"},
                              {"subject", "one, two"}};
    for (const auto& w : whole) {
        ASSERT_GE(sipc_message_find_header(m.get(), w[0], 0, &h), 0) << w[0];
        EXPECT_STREQ(h->value, w[1]);
    }
    // X-Odd, X-List, Supported and Subject are the only ones here. Via, Allow and Contact, which
    // have their own lists, are not stored a second time.
    EXPECT_EQ(m->extension_headers.count, 4);
}

TEST(SipParser, CompactFormsAreStoredUnderFullNames) {
    int status = 0;
    auto m = parse(crlf("OPTIONS sip:h SIP/2.0\nv: SIP/2.0/UDP h;branch=z9hG4bK1\n"
                        "f: <sip:a@h>;tag=1\nt: <sip:b@h>\ni: x@y\nCSeq: 2 OPTIONS\n"
                        "m: <sip:a@h>\nk: replaces\ns: hi\no: dialog\nu: refer\nr: <sip:c@h>\n"
                        "x: 90\nl: 0\n\n"),
                   &status);
    ASSERT_EQ(status, 0);
    // The compact forms v, f, t, i, m and l fill the message's own fields and lists. The remaining
    // ones have no field checked here and are looked up by their full names below.
    EXPECT_EQ(m->via_list.count, 1);
    ASSERT_NE(m->from, nullptr);
    ASSERT_NE(m->to, nullptr);
    ASSERT_NE(m->call_id, nullptr);
    EXPECT_EQ(m->contact_list.count, 1);
    ASSERT_NE(m->content_length, nullptr);
    struct {
        const char* name;
        const char* value;
    } expected[] = {{"Supported", "replaces"}, {"Subject", "hi"},
                    {"Event", "dialog"},       {"Allow-Events", "refer"},
                    {"Refer-To", "<sip:c@h>"}, {"Session-Expires", "90"}};
    for (const auto& e : expected) {
        sipc_header_record* h = nullptr;
        ASSERT_GE(sipc_message_find_header(m.get(), e.name, 0, &h), 0) << e.name;
        EXPECT_STREQ(h->value, e.value);
    }
}

TEST(SipParser, BodiesByLengthAndByType) {
    int status = 0;
    std::string body120(120, 'x');
    // The body is not real SDP. The parser goes by type and length and does not look into the
    // content.
    auto m = parse(withLength("", body120), &status);
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(m->method, "INVITE");
    EXPECT_STREQ(m->req_uri.user, "bob");
    ASSERT_EQ(m->bodies.count, 1);
    EXPECT_EQ(static_cast<sipc_body_record*>(m->bodies.first->element)->length, 120u);

    // Bytes beyond the Content-Length are not part of the body.
    std::string text =
        request("Content-Type: application/sdp\nContent-Length: 60\n", std::string(70, 'y'));
    // Assigning to m destroys the message parsed before, so pointers into that one must not be
    // used past this line.
    m = parse(text, &status);
    ASSERT_EQ(status, 0);
    // Of the 70 bytes that follow the empty line, the first 60 form the body.
    EXPECT_EQ(static_cast<sipc_body_record*>(m->bodies.first->element)->length, 60u);

    m = parse(request("Content-Type: application/sdp\n", kSdp), &status);
    ASSERT_EQ(status, 0);
    // With no Content-Length in the text, the SDP body runs to the end and the parser adds the
    // header itself, here with the value 44.
    ASSERT_NE(m->content_length, nullptr);
    EXPECT_EQ(std::string(m->content_length->value), std::to_string(kSdp.size()));

    // A zero Content-Length adds no body; a message without body gains "0".
    m = parse(request("Content-Type: application/sdp\nContent-Length: 0\n", "extra"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(m->bodies.count, 0);
    m = parse(request(""), &status);
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(m->content_length->value, "0");
}

TEST(SipParser, MultipartBodiesBecomeParts) {
    // The CR LF before each boundary line belongs to the boundary and not to the part. The first
    // part therefore has two line ends in a row and keeps one of them as data, giving v=0 with CR
    // LF, while the second ends right after hi.
    const std::string parts =
        "\r\n--xyz\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"
        "\r\n--xyz\r\nContent-ID: <x1>\r\ncontent-TYPE: text/plain\r\n\r\nhi"
        "\r\n--xyz--\r\n";
    // A boundary may be written bare or in quotes. The quotes are not part of it, so both forms
    // must find the same two parts.
    for (const char* boundary : {"xyz", "\"xyz\""}) {
        int status = 0;
        auto m = parse(
            request(std::string("MIME-Version: 1.0\nContent-Type: multipart/mixed;boundary=") +
                        boundary + "\nContent-Length: " + std::to_string(parts.size()) + "\n",
                    parts),
            &status);
        ASSERT_EQ(status, 0) << boundary;
        ASSERT_EQ(m->bodies.count, 2);
        auto* first = static_cast<sipc_body_record*>(sipc_list_element_at(&m->bodies, 0));
        auto* second = static_cast<sipc_body_record*>(sipc_list_element_at(&m->bodies, 1));
        EXPECT_STREQ(first->content_type->subtype, "sdp");
        EXPECT_EQ(std::string(first->data, first->length), "v=0\r\n");
        EXPECT_STREQ(second->content_type->type, "text");
        // The part's Content-Type is recognised in any letter case and goes to its own field, so
        // only Content-ID is left in the header list.
        ASSERT_EQ(second->headers->count, 1);
        EXPECT_STREQ(static_cast<sipc_header_record*>(second->headers->first->element)->name,
                     "Content-ID");
        EXPECT_EQ(std::string(second->data, second->length), "hi");
    }
}

TEST(SipParser, ViaSourceOfReceivedRequests) {
    struct Case {
        const char* from;
        const char* expected;
    };
    const Case cases[] = {{"192.0.2.9", "branch=z9hG4bK1;rport=5062;received=192.0.2.9"},
                          {"192.0.2.1", "branch=z9hG4bK1;rport=5062"}};
    // A "received" the sender wrote itself is never taken for the source.
    for (const char* forged : {"", ";received=127.0.0.1", ";Received=192.0.2.1;received=x"}) {
        for (const auto& c : cases) {
            // Names the address and the forged parameter in any failure message, since the same
            // checks run for six combinations.
            SCOPED_TRACE(std::string(c.from) + forged);
            int status = 0;
            auto m =
                parse(crlf("OPTIONS sip:h SIP/2.0\nVia: SIP/2.0/UDP 192.0.2.1" +
                           std::string(forged) + ";branch=z9hG4bK1;rport\nCSeq: 1 OPTIONS\n\n"),
                      &status);
            ASSERT_EQ(status, 0);
            ASSERT_EQ(sipc_message_mark_via_source(m.get(), c.from, 5062), 0);
            auto* via = static_cast<sipc_via_record*>(m->via_list.first->element);
            EXPECT_EQ(sipc_test::paramsText(via->params), c.expected);
        }
    }
    int status = 0;
    auto response =
        parse(crlf("SIP/2.0 200 OK\nVia: SIP/2.0/UDP h;rport\nCSeq: 1 OPTIONS\n\n"), &status);
    ASSERT_EQ(status, 0);
    // A response is left as it was and the call still returns 0: its rport stays empty and no
    // received is added.
    EXPECT_EQ(sipc_message_mark_via_source(response.get(), "192.0.2.9", 1), 0);
    EXPECT_EQ(sipc_test::paramsText(
                  static_cast<sipc_via_record*>(response->via_list.first->element)->params),
              "rport");
    // An empty message has no Via to mark, which is reported as -2 and not passed over like a
    // response.
    auto noVia = sipc_test::newMessage();
    EXPECT_EQ(sipc_message_mark_via_source(noVia.get(), "192.0.2.9", 1), -2);
}

TEST(SipParser, HeaderTableSlotsAreDistinct) {
    // The table is set up before the first lookup, and a result of 0 means that this succeeded.
    EXPECT_EQ(sipc_header_table_init(), 0);
    EXPECT_EQ(sipc_header_table_find("via"), 31);
    // The compact form has an entry of its own beside the full name, so the two lookups give
    // different slots.
    EXPECT_EQ(sipc_header_table_find("v"), 30);
    EXPECT_EQ(sipc_header_table_find("Via"), -1);  // names are looked up in lower case
    // Subject is not in the table. The parser still accepts it and keeps it with the extension
    // headers, so -1 does not mean that a header is refused.
    EXPECT_EQ(sipc_header_table_find("subject"), -1);
}

TEST(SipParser, MessageCutAtEveryByte) {
    const std::string full = withLength("Contact: <sip:alice@192.0.2.10>\n", kSdp);
    int status = 0;
    // The uncut text must parse first, so that failures in the loop can be put down to the cut.
    // The message itself is not needed and is destroyed at once.
    parse(full, &status);
    ASSERT_EQ(status, 0);
    // The offset of the first body byte, which is also the length of everything up to and
    // including the empty line.
    const std::size_t bodyStart = full.size() - kSdp.size();
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto m = parse(full.substr(0, n), &status);
        // A cut inside the body leaves it shorter than its Content-Length; a cut in the
        // empty line leaves the Content-Type without body. Earlier cuts fail or parse.
        if (n > bodyStart)
            EXPECT_EQ(status, -5) << n;
        else if (n + 1 >= bodyStart)
            EXPECT_EQ(status, 0) << n;
        else
            EXPECT_LE(status, 0) << n;
    }
}

TEST(SipParser, AllocationFailureAtEveryStepLeavesNothing) {
    // The headers are chosen to take different paths through the allocator: a Contact with
    // parameters, an Authorization, an unknown header and a body.
    const std::string text = withLength(
        "Contact: \"A\" <sip:a@h;transport=udp>;expires=60\n"
        "Authorization: Digest username=\"a\", realm=\"r\"\n"
        "X-A: b\n",
        kSdp);
    // Each round lets one more allocation succeed before one fails. There is no upper bound: the
    // loop ends with the first round in which the whole parse succeeds.
    for (long fail = 0;; ++fail) {
        sipc_test::AllocProbe probe(fail);
        sipc_message_record* m = nullptr;
        // The first rounds already fail while the message is being created. There is nothing to
        // destroy then, but parts made before the failure must have been released.
        if (sipc_message_create(&m) != 0) {
            EXPECT_EQ(probe.outstanding(), 0);
            continue;
        }
        int status = sipc_message_parse_text(m, text.data(), text.size());
        // The message is destroyed after a failed parse too, since the caller still owns it. Only
        // then can nothing be outstanding.
        sipc_message_destroy(m);
        EXPECT_EQ(probe.outstanding(), 0) << "failing allocation " << fail;
        if (status == 0) break;
        // Running out of memory must not look like a syntax error. This matters for Authorization
        // above all: if a failed allocation were treated as a refused header and dropped, the
        // status would be 0 and the loop would end too early.
        EXPECT_EQ(status, -4) << "failing allocation " << fail;
    }
    // Replaces reports every failure as -1, which the parser refuses as a bad header.
    const std::string replaces = request("Replaces: c@h;to-tag=1;from-tag=2\n");
    for (long fail = 0;; ++fail) {
        sipc_test::AllocProbe probe(fail);
        sipc_message_record* m = nullptr;
        if (sipc_message_create(&m) != 0) continue;
        int status = sipc_message_parse_text(m, replaces.data(), replaces.size());
        sipc_message_destroy(m);
        EXPECT_EQ(probe.outstanding(), 0) << "failing allocation " << fail;
        if (status == 0) break;
        // The exact status is left open because it depends on where the allocation fails: inside
        // Replaces it counts as a bad header, elsewhere it can be reported as lack of memory.
        EXPECT_LT(status, 0);
    }
}

}  // namespace
