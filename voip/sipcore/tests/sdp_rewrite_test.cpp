// Fax and hold rewrites on real-looking offers, compared byte for byte, and the
// negotiation context.
#include <gtest/gtest.h>

#include <string>

#include "alloc_probe.h"
#include "sdp_test_support.h"
#include "sipcore/sdp_negotiation.h"

namespace {

using sdp_test::parse;
using sdp_test::written;

// Ends after t=, so a test can append session attributes or media directly. The expected texts
// reuse it, which also checks that a rewrite leaves these lines alone.
const std::string kSession =
    "v=0\r\no=- 3799 3799 IN IP4 192.0.2.10\r\ns=call\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n";
// An offer as the unit sends it.
const std::string kOffer = kSession +
                           "m=audio 40000 RTP/AVP 0 8 18 101\r\n"
                           "a=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                           "a=rtpmap:18 G729/8000\r\na=fmtp:18 annexb=no\r\n"
                           "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
                           "a=ptime:20\r\na=sendrecv\r\n";
// An answer from a gateway: a session direction, media connections, a second media.
const std::string kGatewaySession =
    "v=0\r\no=gw 1 2 IN IP4 198.51.100.20\r\ns=-\r\nc=IN IP4 198.51.100.20\r\nt=0 0\r\n";
// The three levels differ on purpose of the hold cases: the session says sendrecv, the first media
// has no direction and the second says inactive. Each level also has its own c= address, so a
// change at the wrong level shows in the text.
const std::string kGateway = kGatewaySession +
                             "a=sendrecv\r\n"
                             "m=audio 30000 RTP/AVP 8 101\r\nc=IN IP4 198.51.100.21\r\nb=AS:64\r\n"
                             "a=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
                             "m=audio 30002 RTP/AVP 0\r\nc=IN IP4 198.51.100.22\r\n"
                             "a=inactive\r\n";
// Has a session direction but no m= line. This is the input for the cases where there is no media
// to rewrite.
const std::string kNoMedia = kSession + "a=sendrecv\r\n";

// The complete fax media, with port 5004 built into its m= line. Rows that expect this text must
// therefore pass 5004 as the port.
const std::string kT38 =
    "m=image 5004 udptl t38\r\n"
    "a=T38FaxVersion:0\r\na=T38maxBitRate:14400\r\na=T38FaxFillBitRemoval:0\r\n"
    "a=T38FaxTranscodingMMR:0\r\na=T38FaxTranscodingJBIG:0\r\n"
    "a=T38FaxRateManagement:transferredTCF\r\na=T38FaxMaxBuffer:72\r\n"
    "a=T38FaxMaxDatagram:316\r\na=T38FaxUdpEC:t38UDPRedundancy\r\na=Fax\r\na=sendrecv\r\n";
// Begins after the port, so that each row writes its own "m=audio <port> " in front. The port is
// what differs between rows, since going back to audio keeps the one the media had.
const std::string kPcma = "RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=Fax\r\na=sendrecv\r\n";
const std::string kPcmu = "RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=Fax\r\na=sendrecv\r\n";

// A port above 0 asks for T.38 on that port. Port 0 asks for audio on the media's present port,
// and then pcma chooses payload 8 when 1 and payload 0 when 0.
struct FaxCase {
    const char* name;
    std::string before;
    int port;
    int pcma;
    std::string after;
};

TEST(SdpFax, RewritesTheFirstMedia) {
    // The second gateway media, which must come out unchanged after the first one is rewritten.
    const std::string gatewayTail =
        "m=audio 30002 RTP/AVP 0\r\nc=IN IP4 198.51.100.22\r\n"
        "a=inactive\r\n";
    // The media is replaced with all its lines and not edited line by line. In the IMAGE row port
    // 6000 survives, but the c=, b= and T38 lines of that media are gone, and its type is matched
    // although it is in capitals. With no media, T.38 adds one after the session lines.
    const FaxCase cases[] = {
        {"offer to T.38", kOffer, 5004, 0, kSession + kT38},
        {"T.38 back to PCMA", kSession + kT38, 0, 1, kSession + "m=audio 5004 " + kPcma},
        {"T.38 back to PCMU", kSession + kT38, 0, 0, kSession + "m=audio 5004 " + kPcmu},
        {"audio stays audio, its lines replaced", kOffer, 0, 0,
         kSession + "m=audio 40000 " + kPcmu},
        {"only the first media, with its own lines", kGateway, 5004, 0,
         kGatewaySession + "a=sendrecv\r\n" + kT38 + gatewayTail},
        {"an image media's own lines go with it",
         kSession +
             "m=IMAGE 6000 udptl t38\r\nc=IN IP4 10.0.0.5\r\nb=AS:16\r\na=T38FaxVersion:0\r\n",
         0, 1, kSession + "m=audio 6000 " + kPcma},
        {"no media: the fax media becomes the only one", kNoMedia, 5004, 0, kNoMedia + kT38},
    };
    for (const auto& c : cases) {
        auto [sdp, status] = parse(c.before);
        // The rest of the pass works on this record, so a text that could not be read ends the
        // test here.
        ASSERT_EQ(status, 0) << c.name;
        EXPECT_EQ(sipc_negotiation_sdp_message_put_on_fax(sdp.get(), c.port, c.pcma), 0) << c.name;
        EXPECT_EQ(written(sdp.get()), c.after) << c.name;
    }
}

TEST(SdpFax, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::string before;
        int port;
        int expected;
    };
    // Two codes are told apart: -1 when there is no media to turn back into audio, and -2 for an
    // argument out of range. The port rows use the values next to the range, -1 and 65536.
    const Case cases[] = {
        {"back to audio without media", kNoMedia, 0, -1},
        {"negative port", kOffer, -1, -2},
        {"port past 65535", kOffer, 65536, -2},
    };
    for (const auto& c : cases) {
        auto [sdp, status] = parse(c.before);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(sipc_negotiation_sdp_message_put_on_fax(sdp.get(), c.port, 1), c.expected)
            << c.name;
        // Comparing the whole text shows that the refusal came before anything was changed.
        EXPECT_EQ(written(sdp.get()), c.before) << c.name;
    }
    // A null description gives -2 for both directions of the rewrite, also for port 0, where a
    // description without media gives -1.
    EXPECT_EQ(sipc_negotiation_sdp_message_put_on_fax(nullptr, 5004, 0), -2);
    EXPECT_EQ(sipc_negotiation_sdp_message_put_on_fax(nullptr, 0, 0), -2);
}

TEST(SdpFax, OutOfMemoryLeavesTheDescriptionAsItWas) {
    const FaxCase cases[] = {
        {"to T.38", kOffer, 5004, 0, kSession + kT38},
        {"image back to audio", kSession + kT38, 0, 1, kSession + "m=audio 5004 " + kPcma},
        {"audio to audio", kOffer, 0, 0, kSession + "m=audio 40000 " + kPcmu},
    };
    for (const auto& c : cases) {
        // Walks the failure through each allocation of the rewrite, one per pass, until a pass
        // finishes without reaching it.
        for (long failAt = 0;; ++failAt) {
            // Created without a failing index, because the parse below must succeed. The failure
            // is armed later.
            sipc_test::AllocProbe probe;
            auto [sdp, status] = parse(c.before);
            ASSERT_EQ(status, 0);
            // fail_at counts from the creation of the probe, so the allocations made by the parse
            // have to be added. If the parse made 50, a failAt of 2 means index 52.
            long start = probe.attempts();
            sipc_test::g_counts.fail_at = start + failAt;
            int result = sipc_negotiation_sdp_message_put_on_fax(sdp.get(), c.port, c.pcma);
            // Index start + failAt was reached exactly when more attempts than that were made.
            // With index 52, this is true from the 53rd attempt on.
            bool failed = probe.attempts() > start + failAt;
            // Failures are switched off before the text is written, because the writer allocates
            // through the same hooks.
            sipc_test::g_counts.fail_at = -1;
            std::string text = written(sdp.get());
            // The record's own memory is counted by the probe, so it has to be released before the
            // outstanding count can be 0.
            sdp.reset();
            EXPECT_EQ(probe.outstanding(), 0) << c.name << " " << failAt;
            if (!failed) {
                EXPECT_EQ(result, 0) << c.name;
                EXPECT_EQ(text, c.after) << c.name;
                break;
            }
            EXPECT_EQ(result, -4) << c.name << " " << failAt;
            // The rewrite is all or nothing: after a failure at any step the old media is still
            // there with every line.
            EXPECT_EQ(text, c.before) << c.name << " " << failAt;
        }
    }
}

// Direction 0 is sendrecv, 1 sendonly, 2 recvonly and 3 inactive, as the first four rows of the
// table show.
struct HoldCase {
    const char* name;
    std::string before;
    int direction;
    std::string after;
};

TEST(SdpHold, SetsTheDirectionEverywhere) {
    // Builds a variant of kOffer. The counts 19 and 10 are the lengths of the searched texts and
    // must change with them. The search includes c=, because the o= line holds the same address
    // and comes first.
    auto offer = [](const char* direction, const char* address) {
        std::string text = kOffer;
        text.replace(text.find("c=IN IP4 192.0.2.10"), 19, std::string("c=IN IP4 ") + address);
        text.replace(text.find("a=sendrecv"), 10, std::string("a=") + direction);
        return text;
    };
    const std::string gatewayAudio = "m=audio 30000 RTP/AVP 8 101\r\n";
    const std::string gatewayLines =
        "b=AS:64\r\na=rtpmap:8 PCMA/8000\r\n"
        "a=rtpmap:101 telephone-event/8000\r\n";
    const std::string heldGateway =
        "v=0\r\no=gw 1 2 IN IP4 198.51.100.20\r\ns=-\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
        "a=sendonly\r\n" +
        gatewayAudio + "c=IN IP4 0.0.0.0\r\n" + gatewayLines +
        "a=sendonly\r\nm=audio 30002 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\na=sendonly\r\n";
    // Going to sendrecv changes directions and leaves addresses alone, so the three c= lines keep
    // their own values.
    const std::string resumedGateway =
        kGatewaySession + "a=sendrecv\r\n" + gatewayAudio + "c=IN IP4 198.51.100.21\r\n" +
        gatewayLines +
        "a=sendrecv\r\nm=audio 30002 RTP/AVP 0\r\nc=IN IP4 198.51.100.22\r\na=sendrecv\r\n";
    const std::string media = kSession + "m=audio 40000 RTP/AVP 0\r\n";
    const std::string held =
        "v=0\r\no=- 3799 3799 IN IP4 192.0.2.10\r\ns=call\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n";
    const HoldCase cases[] = {
        {"offer, sendrecv", kOffer, 0, kOffer},
        {"offer, sendonly", kOffer, 1, offer("sendonly", "0.0.0.0")},
        {"offer, recvonly", kOffer, 2, offer("recvonly", "0.0.0.0")},
        {"offer, inactive", kOffer, 3, offer("inactive", "0.0.0.0")},
        {"resume a held offer", offer("inactive", "0.0.0.0"), 0, offer("sendrecv", "0.0.0.0")},
        {"gateway, sendonly", kGateway, 1, heldGateway},
        {"gateway, sendrecv", kGateway, 0, resumedGateway},
        {"only the first direction attribute", media + "a=recvonly\r\na=sendonly\r\n", 3,
         held + "m=audio 40000 RTP/AVP 0\r\na=inactive\r\na=sendonly\r\n"},
        {"capitals are not a direction", media + "a=SENDRECV\r\n", 0,
         media + "a=SENDRECV\r\na=sendrecv\r\n"},
        {"a value stays", media + "a=sendonly:x\r\n", 2,
         held + "m=audio 40000 RTP/AVP 0\r\na=recvonly:x\r\n"},
        {"no media: the session level only", kNoMedia, 2, held + "a=recvonly\r\n"},
        {"no connection anywhere",
         "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\nt=0 0\r\nm=audio 1 RTP/AVP 0\r\n", 3,
         "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\nt=0 0\r\nm=audio 1 RTP/AVP 0\r\na=inactive\r\n"},
    };
    for (const auto& c : cases) {
        auto [sdp, status] = parse(c.before);
        ASSERT_EQ(status, 0) << c.name;
        EXPECT_EQ(sipc_negotiation_sdp_message_put_on_hold(sdp.get(), c.direction), 0) << c.name;
        EXPECT_EQ(written(sdp.get()), c.after) << c.name;
    }
}

TEST(SdpHold, RefusalsAndOutOfMemory) {
    // The values next to the valid range of 0 to 3.
    for (int direction : {-1, 4}) {
        auto [sdp, status] = parse(kGateway);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(sipc_negotiation_sdp_message_put_on_hold(sdp.get(), direction), -2);
        EXPECT_EQ(written(sdp.get()), kGateway);
    }
    // A null description counts as nothing to do and gives 0 here, unlike the fax rewrite, which
    // gives -2.
    EXPECT_EQ(sipc_negotiation_sdp_message_put_on_hold(nullptr, 1), 0);

    // Running out of memory part way leaves a whole description that can still be written.
    for (long failAt = 0;; ++failAt) {
        sipc_test::AllocProbe probe;
        auto [sdp, status] = parse(kGateway);
        ASSERT_EQ(status, 0);
        long start = probe.attempts();
        // Armed after the parse and offset by its allocations, as in the fax test.
        sipc_test::g_counts.fail_at = start + failAt;
        int result = sipc_negotiation_sdp_message_put_on_hold(sdp.get(), 1);
        bool failed = probe.attempts() > start + failAt;
        sipc_test::g_counts.fail_at = -1;
        std::string text = written(sdp.get());
        sdp.reset();
        EXPECT_EQ(probe.outstanding(), 0) << failAt;
        if (!failed) {
            EXPECT_EQ(result, 0);
            break;
        }
        EXPECT_EQ(result, -4) << failAt;
        // written() gives "<status>" on failure, and a real description begins with v. The text
        // itself is not compared, because a failed hold may have changed some levels already,
        // unlike a failed fax rewrite.
        EXPECT_NE(text[0], '<') << failAt;
    }
}

TEST(SdpOfferContext, OwnsItsDescriptions) {
    // Created before the context and the descriptions, so that all of their memory is in the count
    // checked after the free.
    sipc_test::AllocProbe probe;
    sdp_offer_context* context = nullptr;
    ASSERT_EQ(sdp_offer_context_create(&context), 0);
    EXPECT_EQ(sdp_offer_context_get_user_data(context), 0);
    EXPECT_EQ(sdp_offer_context_get_local(context), nullptr);
    EXPECT_EQ(sdp_offer_context_set_user_data(context, -7), 0);
    EXPECT_EQ(sdp_offer_context_get_user_data(context), -7);

    // release() gives up the holder's ownership. From the set calls on, the context is responsible
    // for both records.
    auto remote = parse(kOffer).sdp.release();
    auto local = parse(kGateway).sdp.release();
    EXPECT_EQ(sdp_offer_context_set_remote(context, remote), 0);
    EXPECT_EQ(sdp_offer_context_set_local(context, local), 0);
    EXPECT_EQ(sdp_offer_context_get_remote(context), remote);
    EXPECT_EQ(sdp_offer_context_get_local(context), local);
    // Swapping the local description: the caller destroys the old one first.
    sdp_message_destroy(sdp_offer_context_get_local(context));
    // The setter just stores the new pointer. The old record has been destroyed by now, so a
    // setter that freed it as well would free it twice.
    EXPECT_EQ(sdp_offer_context_set_local(context, parse(kNoMedia).sdp.release()), 0);
    // Frees the remote description and the second local one together with the context. A leak of
    // either would show in the outstanding count.
    sdp_offer_context_free(context);
    sdp_offer_context_free(nullptr);
    EXPECT_EQ(probe.outstanding(), 0);

    EXPECT_EQ(sdp_offer_context_set_user_data(nullptr, 1), -1);
    // The same 0 that a new context returns, so this getter cannot tell a null context from one
    // without user data.
    EXPECT_EQ(sdp_offer_context_get_user_data(nullptr), 0);
    EXPECT_EQ(sdp_offer_context_set_remote(nullptr, nullptr), -1);
    EXPECT_EQ(sdp_offer_context_set_local(nullptr, nullptr), -1);
    EXPECT_EQ(sdp_offer_context_get_remote(nullptr), nullptr);
    EXPECT_EQ(sdp_offer_context_create(nullptr), -1);
    sipc_test::AllocProbe failing(0);
    EXPECT_EQ(sdp_offer_context_create(&context), -1);
    // Before the failed call the variable still held the address of the freed context. Null here
    // shows that create clears the output even when it fails.
    EXPECT_EQ(context, nullptr);
}

}  // namespace
