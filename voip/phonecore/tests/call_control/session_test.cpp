// A session's answer and keys against a raw peer: the 200 to a ringing incoming call (the
// prepared answer, or an offer when the INVITE had none, or 400 when nothing could be
// answered), and DTMF keys as SIP INFO or through the DSP.
#include <gtest/gtest.h>

#include <string>

#include "callmgr/line_state.h"
#include "phonecore/call_control.h"
#include "phonecore/calls.h"
#include "phonecore/sdp_offer_answer.h"
#include "raw_peer.h"
#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipua/sua_events.h"

namespace {

using call_test::body;
using call_test::headerOr;
using call_test::journalHas;
using call_test::peerSdp;

// Checks how a session answers an incoming call and how it sends keys. For the incoming tests,
// ringingCall() sends a hand-written INVITE from the raw peer, and an event handler turns it into
// the call record in slot 0. tessivo_core_accept_dialog then works from that record, so
// ringingCall() has to come first. The key test starts from answered(0) instead and switches
// dtmf_mode between SIP INFO and the DSP. Results are read from the peer's messages, the voice
// journal and the log.
class Session : public call_test::LineWithPeer {
  protected:
    Session() : LineWithPeer({"line0.dtmf_info_duration=100"}) {}

    // The peer calls the line with `sdp` (none when empty); the INVITE becomes the ringing
    // call of session 0 with the answer prepared, as the incoming-call handling leaves it.
    void ringingCall(const std::string& sdp) {
        line_->setEventHandler([](TessivoCore* ports, sua_event* event) {
            // Later events of the same call also reach this handler and must not build a second
            // record. The request is tested as well because the From and To headers are read from
            // it.
            if (event->type != SUA_CALL_INVITE || event->request == nullptr) return;
            sipc_name_addr* from = sipc_message_from_header(event->request);
            sipc_name_addr* to = sipc_message_to_header(event->request);
            char* toText = nullptr;
            sipc_name_addr_format(to, &toText);
            tessivo_call* call = tessivo_call_new_incoming(&ports[0], 0, nullptr, toText, from, to,
                                                           event->cid, event->did);
            // The formatted text belongs to this handler and is freed once the record is built, so
            // the record must not hold on to this pointer.
            sipc_mem_release(toText);
            call->tid = event->tid;
            // Decides what accepting will send. With SDP in the INVITE the answer is prepared on
            // the next line; without it the flag is 1, no answer is prepared, and the 200 has to
            // carry an offer.
            call->no_offer = sdpOf(event) ? 0 : 1;
            if (!call->no_offer) qlx_sdp_context_get_answer_by_ev(call->sdpctx, event);
            // Filling the slot is also the signal that ringingCall() waits for.
            ports[0].call[0] = call;
            ports[0].ringing[0] = 1;
        });
        // The counter makes the branch and the Call-ID differ for every call of a test, as in
        // z9hG4bKin1 and in-1 for the first. With a repeated branch the INVITE would count as a
        // retransmission.
        const std::string n = std::to_string(++calls_);
        std::string invite =
            "INVITE sip:1001@" + line_->address() + ":" + std::to_string(line_->sipPort()) +
            " SIP/2.0\nVia: SIP/2.0/UDP " + peer_->hostPort() + ";branch=z9hG4bKin" + n +
            "\nFrom: <sip:2001@" + peer_->hostPort() + ">;tag=peer\nTo: <sip:1001@" +
            line_->address() + ">\nCall-ID: in-" + std::to_string(calls_) +
            "\nCSeq: 1 INVITE\nContact: <sip:2001@" + peer_->hostPort() + ">\nMax-Forwards: 70\n";
        if (sdp.empty()) {
            invite += "Content-Length: 0\n\n";
        } else {
            std::size_t length = sdp.size();
            // Each line end is counted as two bytes, because the body is measured as CRLF text:
            // "s=-\n" has 4 characters here and counts as 5.
            for (char c : sdp) length += c == '\n' ? 1 : 0;
            invite += "Content-Type: application/sdp\nContent-Length: " + std::to_string(length) +
                      "\n\n" + sdp;
        }
        peer_->send(invite);
        ASSERT_TRUE(line_->pumpUntil([&] { return lc()->call[0] != nullptr; }));
    }
    // Looks only at whether a Content-Type is present, not at which type it names, so any INVITE
    // with a body type counts as having an offer.
    static bool sdpOf(const sua_event* event) { return event->request->content_type != nullptr; }

    int calls_ = 0;
};

TEST_F(Session, AnswerCarriesThePreparedAnswerAndStopsTheRinging) {
    ringingCall(peerSdp());
    ASSERT_EQ(tessivo_core_accept_dialog(lc(), 0, 0), 0);
    // Matches any 2xx on purpose; the next check then pins the exact status line, whose 15
    // characters include the carriage return.
    const auto ok = peer_->receive("SIP/2.0 2");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->substr(0, 15), "SIP/2.0 200 OK\r");
    EXPECT_EQ(headerOr(*ok, "Content-Type"), "application/sdp");
    EXPECT_NE(body(*ok).find("m=audio 7000 RTP/AVP 0"), std::string::npos) << *ok;
    EXPECT_EQ(headerOr(*ok, "Supported"), "eventlist, replaces, tdialog, 100rel");
    EXPECT_EQ(headerOr(*ok, "Allow-Events"), "dialog, message-summary, refer, reg, ua-profile");
    EXPECT_NE(headerOr(*ok, "Allow").find("PRACK, REFER"), std::string::npos);
    // The handler set this flag to 1, so 0 shows that accepting the call cleared it. The two
    // journal checks below cover the ring and the tone at the voice driver.
    EXPECT_EQ(lc()->ringing[0], 0);
    EXPECT_TRUE(journalHas(*line_, "vnh_SetRingFxs", {"\"ring\":0"}));
    EXPECT_TRUE(journalHas(*line_, "vnh_SetPlayTone", {"\"tone\":16", "\"play\":0"}));
}

TEST_F(Session, InviteWithoutOfferGetsTheLinesOfferInThe200) {
    ringingCall("");
    ASSERT_EQ(tessivo_core_accept_dialog(lc(), 0, 0), 0);
    const auto ok = peer_->receive("SIP/2.0 200");
    ASSERT_TRUE(ok);
    const std::string offer = body(*ok);
    // With no offer to narrow it down, the body lists the line's own payload types, 0, 8 and 101.
    EXPECT_NE(offer.find("m=audio 7000 RTP/AVP 0 8 101"), std::string::npos) << offer;
}

TEST_F(Session, OfferThatCannotBeAnsweredIsRefused400) {
    // The only codec offered is payload 18, which is not among the 0, 8 and 101 that the line
    // offers in the test above, so no answer can be prepared.
    ringingCall(
        "v=0\no=peer 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
        "m=audio 40000 RTP/AVP 18\na=rtpmap:18 G729/8000\n");
    // The return value is 0 although the caller is refused: it does not tell a 200 from a 400.
    ASSERT_EQ(tessivo_core_accept_dialog(lc(), 0, 0), 0);
    EXPECT_TRUE(peer_->receive("SIP/2.0 400"));
    // Without a call the session has nothing to answer.
    EXPECT_EQ(tessivo_core_accept_dialog(lc(), 1, 0), -1);
}

// Keys are numbers, not characters: 10 is the digit 0, 11 is the star and 12 is the hash, while 19
// goes out as 16. Flag 0x4000 changes the content type but not the body.
TEST_F(Session, KeysGoAsInfoBodiesOrThroughTheDsp) {
    answered(0);
    lc()->dtmf_mode = 1;
    struct Row {
        int key;
        uint32_t rfcFlags;
        int duration;  // the line's INFO duration setting
        const char* type;
        const char* body;
    } const rows[] = {
        {11, 0, 100, "application/dtmf-relay", "Signal=*\r\nDuration=100\r\n"},
        {10, 0, 100, "application/dtmf-relay", "Signal=0\r\nDuration=100\r\n"},
        {12, 0, 100, "application/dtmf-relay", "Signal=#\r\nDuration=100\r\n"},
        {5, 0x4000, 100, "audio/telephone-event", "Signal=5\r\nDuration=100\r\n"},
        {19, 0, 100, "application/dtmf-relay", "Signal=16\r\nDuration=100\r\n"},
        {7, 0, 250, "application/dtmf-relay", "Signal=7\r\nDuration=250\r\n"},
        // A line that sets no duration sends the usual 100 ms, not a key of no length.
        {8, 0, 0, "application/dtmf-relay", "Signal=8\r\nDuration=100\r\n"},
    };
    for (const Row& row : rows) {
        // Settings change between keys within one call, so the values must be read at each send.
        // The flags are written in decimal: 0x4000 becomes 16384.
        line_->setting("rfc_flags=" + std::to_string(row.rfcFlags));
        line_->setting("line0.dtmf_info_duration=" + std::to_string(row.duration));
        tessivo_core_send_dtmf(lc(), 0, row.key);
        const auto info = peer_->receive("INFO ");
        ASSERT_TRUE(info) << row.key;
        EXPECT_EQ(headerOr(*info, "Content-Type"), row.type);
        EXPECT_EQ(body(*info), row.body);
        // One INFO at a time in a dialog: the next key goes once this one is answered.
        const int answered = line_->eventCount(SUA_CALL_REQUEST_2XX);
        peer_->answer(*info, "200 OK");
        ASSERT_TRUE(line_->pumpUntil(
            [&] { return line_->eventCount(SUA_CALL_REQUEST_2XX) == answered + 1; }));
    }

    lc()->dtmf_mode = 0;
    tessivo_core_send_dtmf(lc(), 0, 11);
    tessivo_core_send_dtmf(lc(), 0, 10);
    tessivo_core_send_dtmf(lc(), 0, 0);
    tessivo_core_send_dtmf(lc(), 0, 13);
    const auto sent = line_->voiceCalls("vnh_SetRtpRfc2833");
    // Four keys give two DSP calls: 11 goes out as digit 10, the RFC 2833 event for the star, and
    // 10 as digit 0. Keys 0 and 13 send nothing, and 13 is logged as invalid.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("\"digit\":10"), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find("\"digit\":0"), std::string::npos) << sent[1];
    EXPECT_NE(line_->logText().find("invalid dtmf in RFC2833= 13"), std::string::npos);
}

}  // namespace
