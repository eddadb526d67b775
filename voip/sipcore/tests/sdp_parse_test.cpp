// SDP reader: the order of lines (strict before t=, lenient after), the fields of each line
// type, the two diagnostics, reading by length and running out of memory.
#include <gtest/gtest.h>

#include <string>

#include "alloc_probe.h"
#include "sdp_test_support.h"

namespace {

using sdp_test::describe;
using sdp_test::parse;
using sdp_test::written;

// Strings defined at namespace scope in one file are set up from top to bottom. kOrigin must
// therefore stay above kSdpHead, which copies it while it is being built.
const std::string kOrigin = "o=- 1 1 IN IP4 10.0.0.1\r\n";
// Holds what comes before t=. Tests place session lines between this and kTime, and put whatever
// belongs after the time line behind both.
const std::string kSdpHead = "v=0\r\n" + kOrigin + "s=-\r\n";
const std::string kTime = "t=0 0\r\n";
const std::string kAudio = "m=audio 4000 RTP/AVP 0 8\r\n";

// One text with the result the reader must give. A refused row leaves kept empty, because the loop
// compares the written record just for accepted rows.
struct OrderCase {
    const char* name;
    std::string text;
    int status;
    std::string kept;  // the written record when accepted
};

TEST(SdpParse, OrderOfLines) {
    // Each repeatable line occurs more than once here (e=, b=, t=, media c=), and r= follows its
    // own t=. The lines already stand in the order the writer uses, so the same string serves as
    // input and as expected output.
    const std::string full = kSdpHead +
                             "i=info\r\nu=http://x.example/\r\ne=a@x.example\r\ne=b@x.example\r\n"
                             "p=+1 555 0100\r\nc=IN IP4 10.0.0.1\r\nb=AS:64\r\nb=CT:128\r\n"
                             "t=0 0\r\nr=7d 1h 0 25h\r\nt=1 2\r\nz=2882844526 -1h\r\nk=prompt\r\n"
                             "a=recvonly\r\n"
                             "m=audio 4000 RTP/AVP 0\r\ni=voice\r\nc=IN IP4 10.0.0.2\r\n"
                             "c=IN IP4 10.0.0.3\r\nb=AS:64\r\nk=clear:abc\r\na=ptime:20\r\n"
                             "m=image 5000 udptl t38\r\na=T38FaxVersion:0\r\n";
    // The kept column is the writer's output, not an extract of the input, so lines can move. In
    // "c= after a media's a= lines" the input has a=ptime:20 before c=, and the result has c=
    // first because the writer puts connections ahead of attributes. The m=video line after it is
    // gone although the status is 0: after t=, a line out of place ends the reading without making
    // it fail.
    const OrderCase cases[] = {
        // Accepted as they stand.
        {"minimal", kSdpHead + kTime + kAudio, 0, kSdpHead + kTime + kAudio},
        {"every line type in its place", full, 0, full},
        {"r= and t= in any order", kSdpHead + "t=1 2\r\nt=3 4\r\nr=1 2 3\r\nr=4\r\n", 0,
         kSdpHead + "t=1 2\r\nt=3 4\r\nr=1 2 3\r\nr=4\r\n"},
        {"bare LF line ends",
         "v=0\no=- 1 1 IN IP4 10.0.0.1\ns=-\nt=0 0\nm=audio 4000 RTP/AVP 0 8\n", 0,
         kSdpHead + kTime + kAudio},
        {"LF LF is one line end",
         "v=0\no=- 1 1 IN IP4 10.0.0.1\ns=-\nt=0 0\n\nm=audio 4000 RTP/AVP 0 8\n", 0,
         kSdpHead + kTime + kAudio},
        {"no s= line", "v=0\r\n" + kOrigin + kTime, 0, "v=0\r\n" + kOrigin + kTime},
        {"s= before o=", "v=0\r\ns=x\r\n" + kOrigin + kTime, 0,
         "v=0\r\n" + kOrigin + "s=x\r\n" + kTime},
        {"s= after o= wins", "v=0\r\ns=x\r\n" + kOrigin + "s=y\r\n" + kTime, 0,
         "v=0\r\n" + kOrigin + "s=y\r\n" + kTime},
        {"a line without = before t= is passed over",
         "v=0\r\nnot a line\r\n" + kOrigin + "s=-\r\n" + kTime, 0, kSdpHead + kTime},
        {"unterminated line that is not read", kSdpHead + kTime + "x=1", 0, kSdpHead + kTime},
        // Accepted, the rest dropped.
        {"CR LF empty line ends", kSdpHead + kTime + "\r\n" + kAudio, 0, kSdpHead + kTime},
        {"unknown line after t= ends", kSdpHead + kTime + "x=1\r\n" + kAudio, 0, kSdpHead + kTime},
        {"z= after k= ends", kSdpHead + kTime + "k=prompt\r\nz=0 -1h\r\na=sendrecv\r\n", 0,
         kSdpHead + kTime + "k=prompt\r\n"},
        {"t= after z= ends", kSdpHead + kTime + "z=0 -1h\r\nt=1 2\r\n", 0,
         kSdpHead + kTime + "z=0 -1h\r\n"},
        {"c= before the first m= becomes the session's and ends",
         kSdpHead + kTime + "a=sendrecv\r\nc=IN IP4 10.0.0.9\r\n" + kAudio, 0,
         kSdpHead + "c=IN IP4 10.0.0.9\r\n" + kTime + "a=sendrecv\r\n"},
        {"c= after a media's a= lines joins it and ends",
         kSdpHead + kTime + kAudio +
             "a=ptime:20\r\nc=IN IP4 10.0.0.2\r\nm=video 5000 RTP/AVP 96\r\n",
         0, kSdpHead + kTime + kAudio + "c=IN IP4 10.0.0.2\r\na=ptime:20\r\n"},
        // Refused.
        {"empty text", "", -1, ""},
        {"text begins with =", "=0\r\n" + kOrigin + kTime, -1, ""},
        {"no v=", kOrigin + "s=-\r\n" + kTime, -1, ""},
        {"no o=", "v=0\r\ns=-\r\n" + kTime, -1, ""},
        {"no t=", kSdpHead + kAudio, -1, ""},
        {"text ends before t=", kSdpHead, -1, ""},
        {"p= before e=", kSdpHead + "p=+1\r\ne=a@x.example\r\n" + kTime, -1, ""},
        {"c= before u=", kSdpHead + "c=IN IP4 10.0.0.1\r\nu=http://x.example/\r\n" + kTime, -1, ""},
        {"two s= after o=", "v=0\r\n" + kOrigin + "s=a\r\ns=b\r\n" + kTime, -1, ""},
        {"unknown line before t=", kSdpHead + "x=1\r\n" + kTime, -1, ""},
        {"r= before t=", kSdpHead + "r=1\r\n" + kTime, -1, ""},
        {"empty value", "v=0\r\n" + kOrigin + "s=\r\n" + kTime, -1, ""},
        {"unterminated line that is read", kSdpHead + kTime + "a=sendrecv", -1, ""},
        {"no further = after t=", kSdpHead + kTime + "junk\r\n", -1, ""},
    };
    // The table holds several independent texts, so the checks are EXPECT with the row name. One
    // bad row does not hide the rows after it.
    for (const auto& c : cases) {
        auto [sdp, status] = parse(c.text);
        EXPECT_EQ(status, c.status) << c.name;
        // Both statuses must be 0 before the text is compared. With a wrong status the line above
        // has already reported the row, and a text mismatch would just repeat it.
        if (c.status == 0 && status == 0) {
            EXPECT_EQ(written(sdp.get()), c.kept) << c.name;
        }
    }
}

// One text and the dump its record must give. The dump shows how a value was split, which the
// written text cannot, since writing joins the parts again.
struct FieldCase {
    std::string text;
    std::string fields;  // describe() of the record; empty when the text must be refused
};

TEST(SdpParse, FieldsOfEachLineType) {
    // This is what describe() gives for kSdpHead, and the next string is its output for kTime. The
    // blank before t( belongs to time because each() puts one in front of every element, and r[]
    // is an empty repeat list. If the dump format changes, both strings must follow.
    const std::string base = "v(0) o(-,1,1,IN,IP4,10.0.0.1) s(-)";
    const std::string time = " t(0,0)r[]";
    // Puts the line ahead of t=, where session fields such as c= and b= belong. The other helper
    // puts it after t=, where m=, a= and k= are read. Each row wraps its line with one of them or
    // spells out the whole text.
    auto session = [&](const std::string& line) { return kSdpHead + line + "\r\n" + kTime; };
    auto tail = [&](const std::string& line) { return kSdpHead + kTime + line + "\r\n"; };
    // Rows come in near pairs that mark the limits of a format. One trailing blank after the
    // payloads is accepted and adds no payload, while two blanks between 0 and 8 are refused. A
    // value is split at its first colon, so b=X-YZ:1:2 gives type X-YZ and value 1:2. The o=
    // address takes the rest of the line, blanks included, but an empty one is refused.
    const FieldCase cases[] = {
        {tail("m=audio 4000/2 RTP/AVP 0"), base + time + " | m(audio,4000,2,RTP/AVP)[0]"},
        {tail("m=image 5000 udptl t38"), base + time + " | m(image,5000,~,udptl)[t38]"},
        {tail("m=audio 4000 RTP/AVP"), base + time + " | m(audio,4000,~,RTP/AVP)[]"},
        {tail("m=audio 4000 RTP/AVP "), base + time + " | m(audio,4000,~,RTP/AVP)[]"},
        {tail("m=audio 4000 RTP/AVP 0 8 "), base + time + " | m(audio,4000,~,RTP/AVP)[0,8]"},
        {tail("m=audio 4000 RTP/AVP 0  8"), ""},
        {tail("m=audio 4000  RTP/AVP 0"), ""},
        {tail("m=audio 4000"), ""},
        {session("c=IN IP4 224.2.1.1/127/3"), base + " c(IN,IP4,224.2.1.1,127,3)" + time},
        {session("c=IN IP4 224.2.1.1/127"), base + " c(IN,IP4,224.2.1.1,127,~)" + time},
        {session("c=IN IP6 ff15::101"), base + " c(IN,IP6,ff15::101,~,~)" + time},
        {session("c=IN IP4 224.2.1.1/"), ""},
        {session("c=IN IP4"), ""},
        {session("b=AS:64"), base + " b(AS,64)" + time},
        {session("b=X-YZ:1:2"), base + " b(X-YZ,1:2)" + time},
        {session("b=AS"), ""},
        {tail("a=rtpmap:0 PCMU/8000"), base + time + " a(rtpmap,0 PCMU/8000)"},
        {tail("a=fmtp:101 0-15:x"), base + time + " a(fmtp,101 0-15:x)"},
        {tail("a=sendrecv"), base + time + " a(sendrecv,~)"},
        {tail("a=rtpmap:"), ""},
        {tail("a=:x"), ""},
        {tail("k=prompt"), base + time + " k(prompt,~)"},
        {tail("k=clear:s3cret"), base + time + " k(clear,s3cret)"},
        {tail("k=clear:"), ""},
        {"v=0\r\no=- 1 1 IN IP4 host with spaces\r\ns=-\r\n" + kTime,
         "v(0) o(-,1,1,IN,IP4,host with spaces) s(-)" + time},
        {"v=0\r\no=- 1  1 IN IP4 10.0.0.1\r\ns=-\r\n" + kTime, ""},
        {"v=0\r\no=- 1 1 IN IP4 \r\ns=-\r\n" + kTime, ""},
        {kSdpHead + "t=0\r\n", ""},
        {kSdpHead + "t=0 \r\n", ""},
        {kSdpHead + "t=3034423619 3042462419\r\n", base + " t(3034423619,3042462419)r[]"},
    };
    for (const auto& c : cases) {
        auto [sdp, status] = parse(c.text);
        // An accepted record gives at least v(...), so an empty expectation cannot be mistaken for
        // a real dump and can stand for refusal.
        if (c.fields.empty()) {
            EXPECT_EQ(status, -1) << c.text;
        } else {
            EXPECT_EQ(status, 0) << c.text;
            EXPECT_EQ(describe(sdp.get()), c.fields) << c.text;
        }
    }
}

TEST(SdpParse, SingleSlotsKeepTheLastValueAndListsKeepOrder) {
    // The first k= comes before m= and belongs to the session. The lines after m= belong to the
    // media: i=one and k=b are replaced by i=two and k=c, while a=x and a=y are both kept in
    // order.
    auto [sdp, status] = parse(kSdpHead + kTime + "k=a\r\n" + kAudio + "i=one\r\nk=b\r\n" +
                               "a=x\r\na=y\r\ni=two\r\nk=c\r\n");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(describe(sdp.get()),
              "v(0) o(-,1,1,IN,IP4,10.0.0.1) s(-) t(0,0)r[] k(a,~) | "
              "m(audio,4000,~,RTP/AVP)[0,8] i(two) k(c,~) a(x,~) a(y,~)");
}

TEST(SdpParse, DiagnosticsForMissingNameAndContact) {
    // Each flag says whether that message must appear. Both are compared in both directions, so an
    // unwanted message fails the row just like a missing one.
    struct Case {
        std::string text;
        bool nameTrace;
        bool contactTrace;
    };
    // The third row has an s= line but still expects the name message, because the line stands
    // before o=. The order test shows that such a name is nevertheless stored. For contacts,
    // either e= or p= is enough to silence the second message.
    const Case cases[] = {
        {kSdpHead + kTime, false, true},
        {"v=0\r\n" + kOrigin + kTime, true, true},
        {"v=0\r\ns=-\r\n" + kOrigin + kTime, true, true},
        {kSdpHead + "e=a@x.example\r\n" + kTime, false, false},
        {kSdpHead + "p=+1\r\n" + kTime, false, false},
    };
    for (const auto& c : cases) {
        // The messages go to standard output. Capturing starts before the parse and is closed
        // inside the same pass, because the test library allows one capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(parse(c.text).status, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("The \"s\" parameter is mandatory, but this packet does not contain "
                           "any! - anyway, we don't mind about it.\n") != std::string::npos,
                  c.nameTrace)
            << c.text << out;
        EXPECT_EQ(out.find("The rfc2327 says there should be at least an email or a phone "
                           "header!- anyway, we don't mind about it.\n") != std::string::npos,
                  c.contactTrace)
            << c.text << out;
    }
}

TEST(SdpParse, ReadsByLength) {
    const std::string good = kSdpHead + kTime + kAudio;
    using namespace std::string_literals;
    // Holds std::string rather than a plain pointer because the texts contain NUL bytes, which a
    // pointer alone could not carry past the first one.
    struct Case {
        const char* name;
        std::string text;
        int status;
    };
    // The s suffix builds each literal from its full length. Without it the literal would end at
    // the first \0 and the rows would test shorter texts. Together the rows show that position
    // matters: a NUL among lines still to be read refuses the text, and one behind the end of the
    // description does no harm.
    const Case cases[] = {
        {"NUL inside a value", kSdpHead + kTime + "a=x\0y\r\n"s + kAudio, -1},
        {"NUL at the start of a line", kSdpHead + kTime + "\0a=x\r\n"s + kAudio, -1},
        {"NUL in text that is passed over", "v=0\r\n\0\r\n"s + kOrigin + kTime, -1},
        {"NUL padding after the text", good + "\0\0"s, 0},
        {"NUL after the empty line that ends it", good + "\r\n\0x"s, 0},
    };
    // parse() passes size() to the buffer form, so the bytes behind a NUL reach the reader.
    for (const auto& c : cases) EXPECT_EQ(parse(c.text).status, c.status) << c.name;

    // The text form ends at its terminator; the buffer form reads the bytes it is given.
    auto sdp = sdp_test::makeSdp();
    EXPECT_EQ(sdp_message_parse_text(sdp.get(), good.c_str()), 0);
    EXPECT_EQ(written(sdp.get()), good);
    EXPECT_EQ(sdp_message_parse_text(nullptr, good.c_str()), -1);
    // The temporary record lives until the end of the full expression, so the pointer from get()
    // is valid during the call.
    EXPECT_EQ(sdp_message_parse_text(sdp_test::makeSdp().get(), nullptr), -1);
    EXPECT_EQ(sdp_message_parse_buffer(sdp_test::makeSdp().get(), good.data(), good.size() - 2),
              -1);  // the last line loses its CR LF
}

TEST(SdpParse, LongestLine) {
    // The length counts a= and the value but not the CR LF, hence the 2 taken off for the prefix.
    // A lineLength of 10 gives a= and eight x.
    auto withAttribute = [](std::size_t lineLength) {
        return kSdpHead + kTime + "a=" + std::string(lineLength - 2, 'x') + "\r\n";
    };
    // The limit is inclusive: a line of exactly SDP_LINE_MAX characters is read, and one more
    // character makes the text refused.
    EXPECT_EQ(parse(withAttribute(SDP_LINE_MAX)).status, 0);
    EXPECT_EQ(parse(withAttribute(SDP_LINE_MAX + 1)).status, -1);
    // Text passed over before a line counts towards it.
    std::string junk(SDP_LINE_MAX, ' ');
    // The o= line is short by itself. With SDP_LINE_MAX blanks in front of it, the stretch up to
    // its line end goes over the limit.
    EXPECT_EQ(parse("v=0\r\n" + junk + kOrigin + kTime).status, -1);
}

TEST(SdpParse, RunningOutOfMemoryFailsAndLeaksNothing) {
    // The text has optional parts at both levels (ttl and count in c=, repeats, keys, bandwidths),
    // so that the failing allocation lands in many different steps of the reader.
    const std::string text = kSdpHead + "e=a@x.example\r\nc=IN IP4 10.0.0.1/1/2\r\nb=AS:64\r\n" +
                             kTime + "r=1\r\nk=clear:k\r\na=x\r\n" + kAudio +
                             "i=voice\r\nc=IN IP4 10.0.0.2\r\nb=AS:8\r\nk=prompt\r\na=ptime:20\r\n";
    // Read before any probe exists, so no forced failure can touch the reference dump.
    const std::string expected = describe(parse(text).sdp.get());
    // Each pass makes the allocation with index failAt fail, counting from 0. There is no upper
    // bound: the loop ends at the first pass that succeeds, which happens once failAt lies beyond
    // the last allocation needed.
    for (long failAt = 0;; ++failAt) {
        sipc_test::AllocProbe probe(failAt);
        sdp_message_record* sdp = nullptr;
        // The first passes fail while the record itself is being created. The pointer must then
        // still be null, and there is nothing to parse or destroy.
        if (sdp_message_create(&sdp) != 0) {
            EXPECT_EQ(sdp, nullptr);
            continue;
        }
        int status = sdp_message_parse_text(sdp, text.c_str());
        // What was read before a failure is whole: every element can be walked.
        std::string fields = describe(sdp);
        // The caller destroys the record after a failed parse too, because the reader leaves the
        // partly filled record with its owner. The count on the next line is meaningful only after
        // this.
        sdp_message_destroy(sdp);
        EXPECT_EQ(probe.outstanding(), 0) << failAt;
        if (status == 0) {
            EXPECT_EQ(fields, expected);
            break;
        }
        EXPECT_EQ(status, -1) << failAt;
    }
}

}  // namespace
