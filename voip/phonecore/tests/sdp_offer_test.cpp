// The line's own offers, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "config_segment.h"
#include "line_fixture.h"
#include "onu/testing/temp_root.h"
#include "phonecore/local_profile.h"
#include "sipcore/alloc.h"
#include "sipcore/sdp_message.h"
#include "voiceapi.h"

namespace {

using phonecore::testing::ConfigSegment;
using phonecore::testing::TestLine;

// Both numbers after the user are 0000000001, so this head fits just the first offer of a context:
// each further offer or template raises the second one.
const char* const kSessionHead =
    "v=0\r\no=1001 0000000001 0000000001 IN IP4 192.0.2.1\r\ns=A conversation\r\n"
    "c=IN IP4 192.0.2.1\r\nt=0 0\r\n";

TEST(SdpOffer, CodecsInTheLinesOrderThenTelephoneEvents) {
    onu::testing::TempRoot root;
    // Four order entries give three codecs in the expected media line: 1, 0, 2 come out as
    // payloads 8, 0, 18, and no codec line follows for 23.
    ConfigSegment segment(root.path(), {"line0.codec_order[0]=1", "line0.codec_order[1]=0",
                                        "line0.codec_order[2]=2", "line0.codec_order[3]=23"});
    ASSERT_TRUE(segment.ready());
    g_VoIP_Feature[0] = 0x3;
    // Runs after the segment and the feature word are in place and before the line sets up its
    // profile, because the expected order rests on all of these settings.
    codec_cfg_index_init();
    TestLine line;
    tessivo_core_setup_local_rtp_profile(&line.lc);

    EXPECT_EQ(std::string(sdp_context_make_offer(line.call.sdpctx)),
              std::string(kSessionHead) +
                  "m=audio 7000 RTP/AVP 8 0 18 101\r\na=rtpmap:8 PCMA/8000\r\n"
                  "a=rtpmap:0 PCMU/8000\r\na=rtpmap:18 G729/8000\r\n"
                  "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=sendrecv\r\n");
}

TEST(SdpOffer, VariantsRedundancyAndVoiceBandDataOnSessionOne) {
    // The payload list fixes the order of the media line. 125 goes out as 100 with the PCMA-WB
    // mapping, 98 from vbd_pt comes last, and the final argument, session 1, moves the port from
    // 7000 to 7002.
    TestLine line({121, 97, 112, 125, 0}, 0, 1);
    line.lc.red_pt = 121;
    line.lc.red_primary_pt = 0;
    line.lc.ilbc_mode20 = 1;
    // The offer shows this value plus one: 5 is written as mode=6.
    line.lc.speex_mode = 5;
    line.lc.wb_mode_set[0] = 2;
    // Slot 1 is not set here, and the expected mode-set=2,4 lists just the two values stored in
    // slots 0 and 2.
    line.lc.wb_mode_set[2] = 4;
    line.lc.vbd_pt = 98;
    line.lc.vbd_codec = 8;
    line.lc.dtmf_mode = 1;  // SIP INFO: no telephone events in the offer

    EXPECT_EQ(std::string(sdp_context_make_offer(line.call.sdpctx)),
              std::string(kSessionHead) +
                  "m=audio 7002 RTP/AVP 121 97 112 100 0 98\r\n"
                  "a=rtpmap:121 red/8000/1\r\na=fmtp:121 0/0\r\n"
                  "a=rtpmap:97 iLBC/8000\r\na=fmtp:97 mode=20\r\n"
                  "a=rtpmap:112 SPEEX/8000\r\na=fmtp:112 mode=6\r\n"
                  "a=rtpmap:100 PCMA-WB/16000\r\na=fmtp:100 mode-set=2,4\r\n"
                  "a=rtpmap:0 PCMU/8000\r\n"
                  "a=rtpmap:98 PCMA/8000\r\na=gpmd:98 vbd=yes\r\na=sendrecv\r\n");
}

TEST(SdpOffer, EachOfferRaisesTheVersion) {
    TestLine line;
    // The text of the first offer is not needed; the call is made to use up version 1, so the next
    // offer must carry 2 while the session id stays 1.
    sdp_context_make_offer(line.call.sdpctx);
    const std::string second = sdp_context_make_offer(line.call.sdpctx);
    EXPECT_EQ(second.substr(0, second.find("s=")),
              "v=0\r\no=1001 0000000001 0000000002 IN IP4 192.0.2.1\r\n");
}

// The session lines alone, as a text; the template is released.
std::string templateText(sdp_context* ctx) {
    sdp_message_record* sdp = sdp_context_template(ctx);
    if (sdp == nullptr) return "(none)";
    char* text = nullptr;
    // The string takes its own copy of the text, so both the text and the message can be released
    // before the return.
    std::string result = sdp_message_to_str(sdp, &text) == 0 ? text : "(unwritable)";
    sipc_mem_release(text);
    sdp_message_destroy(sdp);
    return result;
}

TEST(SdpOffer, TheTemplateHoldsTheSessionLinesAndRaisesTheVersion) {
    TestLine line;
    // Offers and templates count on one version: this offer takes 1, the template below 2 and the
    // offer after it 3.
    sdp_context_make_offer(line.call.sdpctx);
    EXPECT_EQ(templateText(line.call.sdpctx),
              "v=0\r\no=1001 0000000001 0000000002 IN IP4 192.0.2.1\r\ns=A conversation\r\n"
              "c=IN IP4 192.0.2.1\r\nt=0 0\r\n");
    const std::string next = sdp_context_make_offer(line.call.sdpctx);
    EXPECT_EQ(next.substr(0, next.find("s=")),
              "v=0\r\no=1001 0000000001 0000000003 IN IP4 192.0.2.1\r\n");

    // A context made directly, without a line. No offer came before, so its template has version
    // 1; the null first argument shows as "-" in the o= line, and the address makes both o= and c=
    // say IP6.
    sdp_context* ipv6 = sdp_handler_create_context(nullptr, "2001:db8::7", "");
    ASSERT_NE(ipv6, nullptr);
    EXPECT_EQ(templateText(ipv6),
              "v=0\r\no=- 123456 0000000001 IN IP6 2001:db8::7\r\ns=A conversation\r\n"
              "c=IN IP6 2001:db8::7\r\nt=0 0\r\n");
    sdp_context_release(ipv6);
}

TEST(SdpOfferDeath, AddingAPayloadOutsideTheOfferEndsWithAFailureStatus) {
    TestLine line;
    sdp_media_payload payload{};
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test program. The
    // child must leave with EXIT_FAILURE; death by a signal would fail the test.
    EXPECT_EXIT(sdp_context_add_audio_payload(line.call.sdpctx, &payload),
                ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

}  // namespace
