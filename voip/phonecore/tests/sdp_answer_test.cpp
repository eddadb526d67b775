// Answers to remote offers: one table of offers, each with the answer text, the status
// and the audio or image stream it must leave; every answer has as many media lines as its
// offer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "line_fixture.h"

namespace {

using phonecore::testing::mediaLines;
using phonecore::testing::sdpText;
using phonecore::testing::TestLine;

// The session lines of the offers and of the line's answers.
const char* const kOfferHead =
    "v=0\r\no=peer 1 1 IN IP4 198.51.100.7\r\ns=-\r\n"
    "c=IN IP4 198.51.100.7\r\nt=0 0\r\n";
// The last number but one in the o= line's leading digits is the version, 0000000001. It fits
// every row because each runs on a new line that has made no earlier offer.
const char* const kAnswerHead =
    "v=0\r\no=1001 0000000001 0000000001 IN IP4 192.0.2.1\r\n"
    "s=A conversation\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n";

// What a row expects of the stream it names; -1: not looked at.
struct Stream {
    // Chooses which of the call's two streams is checked. Rows fill this structure by position, so
    // adding or moving a field shifts the meaning of every longer row.
    bool image = false;
    // Has no "not looked at" value: rows with an empty stream still demand a ready audio stream,
    // and refused ones must write 0.
    int ready = 1;
    int pt = -1;
    int remotePt = -1;
    // Can differ from the payload type: Speex on 112 with mode=6 gives 117, and PCMU-WB offered on
    // 99 gives 124.
    int codecKey = -1;
    int localPort = -1;
    int remotePort = -1;
    // The offer's telephone-event type is used when it has one, such as 96; an offer without any
    // still gets 101.
    int dtmfLocal = -1;
    int dtmfRemote = -1;
    // 1 when the line has a vbd_codec matching the offer's marked type, 0 on a line without it. In
    // both rows type 96 stays out of the answer's media line.
    int vbd = -1;
    int vbdCodec = -1;
    int red = -1;
    // Null leaves the mode bytes unchecked.
    const char* wb = nullptr;  // the four mode bytes, "2,4,0,0"
};

// One offer with everything it must lead to. A null setup keeps the line as TestLine makes it.
struct AnswerRow {
    const char* name;
    std::function<void(TestLine&)> setup;
    std::string offer;     // media part; kOfferHead goes in front
    std::string expected;  // media part of the answer (kAnswerHead in front), or "(null)"
    // 415 where no offered audio codec can be used, 488 for an image stream that is not T.38. A
    // refused stream beside an accepted one still gives 200 and is answered with port 0.
    int status;
    Stream stream;
};

// Taking the array by reference fixes its length at four. std::to_string prints each byte as a
// number, where a stream would print a character.
std::string wbText(const uint8_t (&modes)[4]) {
    return std::to_string(modes[0]) + "," + std::to_string(modes[1]) + "," +
           std::to_string(modes[2]) + "," + std::to_string(modes[3]);
}

// The line's own event range, 0-15, which is answered even when the offer says 0-16.
const char* const kTelephoneEvent101 = "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n";

// The line's codec order decides, not the offer's: 0, 8 and 18 offered to the default line give 8.
// The answer has an rtpmap for the chosen codec where the offer had one; compare the first two
// rows. Directions are mirrored, so sendonly gives recvonly, while inactive stays as it is.
const AnswerRow kAnswerRows[] = {
    {"PcmuPcmaG729WithRtpmap",
     nullptr,
     "a=sendrecv\r\nm=audio 4000 RTP/AVP 0 8 18 101\r\na=rtpmap:0 PCMU/8000\r\n"
     "a=rtpmap:8 PCMA/8000\r\na=rtpmap:18 G729/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
     "a=fmtp:101 0-15\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 8 101\r\na=rtpmap:8 PCMA/8000\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 8, 8, 8, 7000, 4000, 101, 101}},
    {"PcmuPcmaG729WithoutRtpmap",
     nullptr,
     "m=audio 4000 RTP/AVP 0 8 18\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 8 101\r\n") + kTelephoneEvent101 +
         "a=sendrecv\r\n",
     200,
     {false, 1, 8, 8, 8, 7000, 4000, 101, 101}},
    {"G729OnlyToALineWithoutIt",
     nullptr,
     "m=audio 4000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n",
     "(null)",
     415,
     {false, 0}},
    {"G729WithoutRtpmapToALineWithIt",
     [](TestLine& t) {
         // Puts 18 in the line's list, which the default line lacks. The offer has no rtpmap, so
         // the codec must be known from its static number alone.
         t.setCodecs({18, 0});
     },
     "m=audio 4000 RTP/AVP 18 0\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 18 101\r\n") + kTelephoneEvent101 +
         "a=sendrecv\r\n",
     200,
     {false, 1, 18, 18, 18}},
    {"Static8CarryingPcmuIsRefused",
     nullptr,
     "m=audio 4000 RTP/AVP 8\r\na=rtpmap:8 PCMU/8000\r\n",
     "(null)",
     415,
     {false, 0}},
    {"RedundancyOfPcmuWithItself",
     [](TestLine& t) {
         // Redundancy is accepted when the offer's fmtp fits the line's primary type, here "0/0"
         // with 0. The answer names 121, but the stream's payload type and key are the primary's
         // 0.
         t.lc.red_pt = 121;
         t.lc.red_primary_pt = 0;
         t.setCodecs({121, 0});
     },
     "m=audio 4000 RTP/AVP 121 0\r\na=rtpmap:121 red/8000\r\na=fmtp:121 0/0\r\n"
     "a=rtpmap:0 PCMU/8000\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 121 101\r\na=rtpmap:121 red/8000\r\n"
                 "a=fmtp:121 0/0\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 0, 0, 0, 7000, 4000, 101, 101, -1, -1, 1}},
    {"RedundancyOfPcmuWithPcmaIsRefused",
     [](TestLine& t) {
         // The same line as in the row above, so the fmtp alone makes the difference: "0/8"
         // repeats PCMU with PCMA. Type 121 is passed over and the answer falls to the next codec,
         // plain 0.
         t.lc.red_pt = 121;
         t.lc.red_primary_pt = 0;
         t.setCodecs({121, 0});
     },
     "m=audio 4000 RTP/AVP 121 0\r\na=rtpmap:121 red/8000\r\na=fmtp:121 0/8\r\n"
     "a=rtpmap:0 PCMU/8000\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 0, 0, 0, 7000, 4000, 101, 101, -1, -1, 0}},
    {"VoiceBandDataOnALineWithIt",
     [](TestLine& t) { t.lc.vbd_codec = 8; },
     "m=audio 4000 RTP/AVP 96 8\r\na=rtpmap:96 PCMA/8000\r\na=gpmd:96 vbd=yes\r\n"
     "a=rtpmap:8 PCMA/8000\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 8 101\r\na=rtpmap:8 PCMA/8000\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 8, 8, 8, 7000, 4000, 101, 101, 1, 8}},
    {"VoiceBandDataOnALineWithoutIt",
     nullptr,
     "m=audio 4000 RTP/AVP 96 8\r\na=rtpmap:96 PCMA/8000\r\na=gpmd:96 vbd=yes\r\n"
     "a=rtpmap:8 PCMA/8000\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 8 101\r\na=rtpmap:8 PCMA/8000\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 8, 8, 8, 7000, 4000, 101, 101, 0}},
    {"SpeexMode6",
     [](TestLine& t) { t.setCodecs({112}); },
     "m=audio 4000 RTP/AVP 112\r\na=rtpmap:112 SPEEX/8000\r\na=fmtp:112 mode=6\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 112 101\r\na=rtpmap:112 SPEEX/8000\r\n"
                 "a=fmtp:112 mode=6\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 112, 112, 117}},
    {"G7111ModeSetEchoed",
     [](TestLine& t) {
         // The line's own modes are 1 and 2, but the offer's 2,4 come back unchanged. They are not
         // cut down to the shared mode 2, and the unused bytes stay 0.
         t.setCodecs({124});
         t.lc.wb_mode_set[0] = 1;
         t.lc.wb_mode_set[1] = 2;
     },
     "m=audio 4000 RTP/AVP 99\r\na=rtpmap:99 PCMU-WB/16000\r\na=fmtp:99 mode-set=2,4\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 99 101\r\na=rtpmap:99 PCMU-WB/16000\r\n"
                 "a=fmtp:99 mode-set=2,4\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 99, 99, 124, -1, -1, -1, -1, -1, -1, -1, "2,4,0,0"}},
    {"G7111WithoutModeSetGetsTheLines",
     [](TestLine& t) {
         // The same modes as above, with no mode-set in the offer, so the line's 1,2 go into both
         // the answer and the stream.
         t.setCodecs({124});
         t.lc.wb_mode_set[0] = 1;
         t.lc.wb_mode_set[1] = 2;
     },
     "m=audio 4000 RTP/AVP 99\r\na=rtpmap:99 PCMU-WB/16000\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 99 101\r\na=rtpmap:99 PCMU-WB/16000\r\n"
                 "a=fmtp:99 mode-set=1,2\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 99, 99, 124, -1, -1, -1, -1, -1, -1, -1, "1,2,0,0"}},
    {"T38WhenOn",
     [](TestLine& t) { t.lc.t38_enabled = 1; },
     "m=audio 4000 RTP/AVP 0\r\nm=image 5000 udptl t38\r\nc=IN IP4 198.51.100.9\r\n"
     "a=T38FaxVersion:0\r\na=T38MaxBitRate:14400\r\na=T38FaxUdpEC:t38UDPRedundancy\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 0 101\r\n") + kTelephoneEvent101 +
         "a=sendrecv\r\nm=image 9000 udptl t38\r\na=T38FaxVersion:0\r\na=T38MaxBitRate:14400\r\n"
         "a=T38FaxUdpEC:t38UDPRedundancy\r\na=sendrecv\r\n",
     200,
     {true, 1, 110, 110, 110, 9000, 5000}},
    {"T38WhenOffIsRejected",
     nullptr,
     "m=audio 4000 RTP/AVP 0\r\nm=image 5000 udptl t38\r\na=T38FaxVersion:0\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 0 101\r\n") + kTelephoneEvent101 +
         "a=sendrecv\r\nm=image 0 udptl t38\r\n",
     200,
     {true, 0}},
    {"T37IsNotAcceptable",
     [](TestLine& t) { t.lc.t38_enabled = 1; },
     "m=image 5000 udptl t37\r\n",
     "(null)",
     488,
     {true, 0}},
    {"VideoBeforeAudioKeepsItsIndex",
     nullptr,
     "m=video 4002 RTP/AVP 31\r\na=rtpmap:31 H261/90000\r\nm=audio 4000 RTP/AVP 0\r\n",
     std::string("a=sendrecv\r\nm=video 0 RTP/AVP 31\r\nm=audio 7000 RTP/AVP 0 101\r\n") +
         kTelephoneEvent101 + "a=sendrecv\r\n",
     200,
     {false, 1, 0, 0, 0, 7000, 4000}},
    {"SendonlyIsAnsweredRecvonly",
     nullptr,
     "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 0 101\r\n") + kTelephoneEvent101 +
         "a=recvonly\r\n",
     200,
     {}},
    {"RecvonlyIsAnsweredSendonly",
     nullptr,
     "m=audio 4000 RTP/AVP 0\r\na=recvonly\r\n",
     std::string("a=sendrecv\r\nm=audio 7000 RTP/AVP 0 101\r\n") + kTelephoneEvent101 +
         "a=sendonly\r\n",
     200,
     {}},
    {"InactiveStaysInactive",
     nullptr,
     "a=inactive\r\nm=audio 4000 RTP/AVP 0\r\n",
     std::string("a=inactive\r\nm=audio 7000 RTP/AVP 0 101\r\n") + kTelephoneEvent101 +
         "a=inactive\r\n",
     200,
     {}},
    {"TelephoneEventAnsweredOnTheOffersType",
     nullptr,
     "m=audio 4000 RTP/AVP 0 96\r\na=rtpmap:96 telephone-event/8000\r\na=fmtp:96 0-16\r\n",
     "a=sendrecv\r\nm=audio 7000 RTP/AVP 0 96\r\na=rtpmap:96 telephone-event/8000\r\n"
     "a=fmtp:96 0-15\r\na=sendrecv\r\n",
     200,
     {false, 1, 0, 0, 0, 7000, 4000, 96, 96}},
};

// Rows show as their name in test output.
void PrintTo(const AnswerRow& row, std::ostream* out) {
    *out << row.name;
}

// Holds no state of its own; each row builds its line inside the test.
class SdpAnswer : public ::testing::TestWithParam<AnswerRow> {};

// Runs one row: prepares the line, answers the offer, then compares the text, the status, the kept
// answer and the chosen stream.
TEST_P(SdpAnswer, AnswersTheOfferLineForLine) {
    const AnswerRow& row = GetParam();
    TestLine line;
    // A row with nullptr gives an empty std::function, and calling that would throw. The setup
    // must run before the offer is answered, as it changes what the line accepts.
    if (row.setup) row.setup(line);
    const std::string offer = std::string(kOfferHead) + row.offer;
    const std::string answer = line.answer(offer);

    // A refused offer gives just "(null)", without the session lines, so kAnswerHead must not be
    // put in front.
    if (row.expected == "(null)") {
        EXPECT_EQ(answer, "(null)");
    } else {
        EXPECT_EQ(answer, std::string(kAnswerHead) + row.expected);
    }
    EXPECT_EQ(sdp_context_status(line.call.sdpctx), row.status);
    // Also when there is no answer text, the answer kept by the context lines up.
    if (line.call.sdpctx->local_answer) {
        char* kept = nullptr;
        ASSERT_EQ(sdp_message_to_str(line.call.sdpctx->local_answer, &kept), 0);
        // An answer must have a media line for each one offered, in place, because the far end
        // pairs them by position. A refused stream therefore stays in with port 0, as the video
        // line before the audio does.
        EXPECT_EQ(mediaLines(kept), mediaLines(offer));
        // The text was allocated for the caller by sdp_message_to_str and goes back through the
        // library's own release.
        sipc_mem_release(kept);
    }

    const Stream& want = row.stream;
    const tessivo_stream_params& got = want.image ? line.call.image : line.call.audio;
    EXPECT_EQ(got.ready, want.ready);
    // Skips fields the row left at -1, which also means that a row cannot demand an actual value
    // of -1. The name tells which field failed, as all failures report the same line.
    auto check = [](int wanted, int actual, const char* what) {
        if (wanted != -1) {
            EXPECT_EQ(actual, wanted) << what;
        }
    };
    check(want.pt, got.pt, "pt");
    check(want.remotePt, got.remote_pt, "remote_pt");
    check(want.codecKey, got.codec_key, "codec_key");
    check(want.localPort, got.local_port, "local_port");
    check(want.remotePort, got.remote_port, "remote_port");
    check(want.dtmfLocal, got.dtmf_local_pt, "dtmf_local_pt");
    check(want.dtmfRemote, got.dtmf_remote_pt, "dtmf_remote_pt");
    check(want.vbd, got.vbd_enabled, "vbd_enabled");
    check(want.vbdCodec, got.vbd_codec, "vbd_codec");
    check(want.red, got.red_enabled, "red_enabled");
    if (want.wb) {
        EXPECT_EQ(wbText(got.wb_option), want.wb);
    }
    if (got.ready) {
        EXPECT_STREQ(got.remote_addr, want.image ? "198.51.100.9" : "198.51.100.7");
    }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Offers, SdpAnswer, ::testing::ValuesIn(kAnswerRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdpAnswerVersion, AnAnswerAfterAnOfferCarriesTheNextVersion) {
    TestLine line;
    // Making an offer uses version 0000000001, so the answer that follows on the same context must
    // carry 0000000002. In the table, where no offer comes first, answers carry 1.
    ASSERT_NE(sdp_context_make_offer(line.call.sdpctx), nullptr);
    const std::string answer = line.answer(std::string(kOfferHead) + "m=audio 4000 RTP/AVP 0\r\n");
    EXPECT_NE(answer.find("o=1001 0000000001 0000000002 IN IP4 192.0.2.1\r\n"), std::string::npos)
        << answer;
}

TEST(SdpAnswerVersion, AnIpv6AddressGivesItsOwnOriginLine) {
    TestLine line;
    // A second context beside the line's own, made with an IPv6 address and then tied to the same
    // call. Its origin line has "-" and 123456 where the line's own has 1001 and 0000000001.
    sdp_context* ctx = sdp_handler_create_context(&tessivo_sdp_handler, "2001:db8::1", "");
    sdp_context_set_call(ctx, &line.call);
    const std::string offer = sdp_context_make_offer(ctx);
    // Compares just the session lines before "t=", so the line's codecs and media text do not
    // matter here.
    EXPECT_EQ(offer.substr(0, offer.find("t=")),
              "v=0\r\no=- 123456 0000000001 IN IP6 2001:db8::1\r\ns=A conversation\r\n"
              "c=IN IP6 2001:db8::1\r\n");
    // This context was made by the test, so the test releases it; the offer's text was already
    // copied into the string.
    sdp_context_release(ctx);
}

}  // namespace
