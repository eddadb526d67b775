// Reading the far end's answer to the line's own offer: the streams it readies and the
// status it gives.
#include <gtest/gtest.h>

#include <string>

#include "line_fixture.h"

namespace {

using phonecore::testing::TestLine;

// The session's c= line supplies the remote address, since the audio answers below carry none of
// their own.
const char* const kHead =
    "v=0\r\no=peer 1 1 IN IP4 198.51.100.7\r\ns=-\r\nc=IN IP4 198.51.100.7\r\nt=0 0\r\n";

// Offers the line's codecs, then reads `media` (after kHead) as the response's answer.
void readAnswer(TestLine& line, const std::string& media, int isResponse = 1) {
    // The offer must come first, because the answer is read against it. A failure here leaves just
    // this helper; the calling test goes on.
    ASSERT_NE(sdp_context_make_offer(line.call.sdpctx), nullptr);
    sdp_context_read_answer(line.call.sdpctx, TestLine::parse(kHead + media), isResponse);
}

// The line offers 8 and 0, and the answer picks 0, so the stream must follow the answer and not
// the line's first choice.
TEST(SdpAnswerReader, AStaticCodecReadiesTheAudioStream) {
    TestLine line({8, 0});
    readAnswer(line, "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n");
    EXPECT_EQ(sdp_context_status(line.call.sdpctx), 200);
    const tessivo_stream_params& audio = line.call.audio;
    EXPECT_EQ(audio.ready, 1);
    EXPECT_EQ(audio.pt, 0);
    EXPECT_EQ(audio.codec_key, 0);
    EXPECT_EQ(audio.local_port, 7000);
    EXPECT_EQ(audio.remote_port, 4000);
    EXPECT_STREQ(audio.remote_addr, "198.51.100.7");
    EXPECT_EQ(audio.dtmf_local_pt, 101);
    EXPECT_EQ(audio.dtmf_remote_pt, 101);
}

// The far end answers iLBC on 111 although it was offered on 97. The codec is matched by its name,
// and both numbers are kept: pt for the line's side and remote_pt for the far end's.
TEST(SdpAnswerReader, ADynamicTypeIsMappedBackToTheOffersOwn) {
    TestLine line({97, 0});
    line.lc.ilbc_mode20 = 1;
    readAnswer(line,
               "m=audio 4000 RTP/AVP 111\r\na=rtpmap:111 iLBC/8000\r\na=fmtp:111 mode=20\r\n");
    EXPECT_EQ(sdp_context_status(line.call.sdpctx), 200);
    EXPECT_EQ(line.call.audio.pt, 97);  // as offered
    EXPECT_EQ(line.call.audio.remote_pt, 111);
    // The key moves from 97 to 98 when the line has ilbc_mode20 set and the answer says mode=20.
    // The second line has neither and keeps 97.
    EXPECT_EQ(line.call.audio.codec_key, 98);  // 20 ms frames on both sides

    TestLine noMode({97});
    readAnswer(noMode, "m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 iLBC/8000\r\n");
    EXPECT_EQ(noMode.call.audio.codec_key, 97);
}

TEST(SdpAnswerReader, AnAnswerThatReadiesNoStreamIs488) {
    const char* answers[] = {
        // A codec that was never offered.
        "m=audio 4000 RTP/AVP 120\r\na=rtpmap:120 opus/48000/2\r\n",
        // A payload the line does not use, then nothing else.
        "m=audio 4000 RTP/AVP 18\r\n",
        // The stream refused with port 0.
        "m=audio 0 RTP/AVP 0\r\n",
    };
    for (const char* media : answers) {
        // A new line for every answer, so that no status or ready stream carries over from the one
        // before.
        TestLine line({8, 0});
        readAnswer(line, media);
        EXPECT_EQ(sdp_context_status(line.call.sdpctx), 488) << media;
        EXPECT_EQ(line.call.audio.ready, 0) << media;
    }
}

TEST(SdpAnswerReader, T38AnswerReadiesTheImageStreamOnTheLinesPort) {
    TestLine line({0});
    // Set before readAnswer, which makes the offer as its first step.
    line.lc.t38_enabled = 1;
    readAnswer(line, "m=image 5000 udptl t38\r\na=T38FaxVersion:0\r\n");
    EXPECT_EQ(sdp_context_status(line.call.sdpctx), 200);
    const tessivo_stream_params& image = line.call.image;
    EXPECT_EQ(image.ready, 1);
    EXPECT_EQ(image.codec_key, CODEC_KEY_T38);
    EXPECT_EQ(image.local_port, 9000);
    EXPECT_EQ(image.remote_port, 5000);
}

TEST(SdpAnswerReader, AnAckWithoutUsableMediaLeavesTheStatus) {
    TestLine line({0});
    // Preset so that a change would show: the same payload 18 in a response gives 488 above, but
    // with isResponse 0 the 200 must stay.
    line.call.sdpctx->status = 200;
    readAnswer(line, "m=audio 4000 RTP/AVP 18\r\n", 0);
    EXPECT_EQ(sdp_context_status(line.call.sdpctx), 200);
    EXPECT_EQ(line.call.audio.ready, 0);
}

TEST(SdpAnswerReader, RedundancyAndVoiceBandDataOfTheAnswer) {
    TestLine line({121, 0});
    line.lc.red_pt = 121;
    line.lc.red_primary_pt = 0;
    line.lc.vbd_pt = 98;
    line.lc.vbd_codec = 0;
    // The answer lists 98 and 121 but not plain 0. Type 98 is marked vbd=yes and goes to the
    // voice-band fields; 121 turns redundancy on.
    readAnswer(line,
               "m=audio 4000 RTP/AVP 98 121\r\na=rtpmap:98 PCMU/8000\r\na=gpmd:98 vbd=yes\r\n"
               "a=rtpmap:121 red/8000/1\r\na=fmtp:121 0/0\r\n");
    const tessivo_stream_params& audio = line.call.audio;
    EXPECT_EQ(sdp_context_status(line.call.sdpctx), 200);
    EXPECT_EQ(audio.vbd_enabled, 1);
    EXPECT_EQ(audio.vbd_codec, 0);
    EXPECT_EQ(audio.vbd_remote_pt, 98);
    EXPECT_EQ(audio.red_enabled, 1);
    EXPECT_EQ(audio.red_remote_pt, 121);
    // Key and payload type are those of the redundancy's primary codec, 0 from "0/0", and not 121.
    EXPECT_EQ(audio.codec_key, 0);
    EXPECT_EQ(audio.pt, 0);
}

}  // namespace
