// The SDP getters, and the layer lock taken twice on one thread.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sipcore/message.h"
#include "sipcore/sdp_message.h"
#include "sipua/sua.h"
#include "sipua/sua_sdp.h"
#include "sipua/sua_services.h"
#include "sua_test_support.h"

namespace {

using sua_test::Layer;

// Texts with LF line ends: the parse helper makes them CR LF, so a body's length on the
// wire counts one more byte per line.
const std::string kSdp =
    "v=0\no=- 1 1 IN IP4 192.0.2.1\ns=-\nc=IN IP4 192.0.2.1\nt=0 0\nm=audio 4000 RTP/AVP 0\n";

// Gives the Content-Length for the body as sent: its size plus one byte for each LF. The six lines
// of kSdp add 6, while "not sdp at all" has no line end and stays at 14.
std::string wireLength(const std::string& body) {
    std::size_t lines = 0;
    for (char c : body) lines += c == '\n';
    return std::to_string(body.size() + lines);
}

// The extra text goes in as whole header lines, so it must bring its own line end.
std::string withBody(const std::string& contentType, const std::string& body,
                     const std::string& extra = "") {
    return "SIP/2.0 200 OK\nCall-ID: sdp-1\nCSeq: 1 INVITE\n" + extra +
           "Content-Type: " + contentType + "\nContent-Length: " + wireLength(body) + "\n\n" + body;
}

bool hasSdp(const std::string& text) {
    sipc_message_record* message = sua_test::parse(text);
    EXPECT_NE(message, nullptr) << text;
    sdp_message_record* sdp = sua_sdp_of_message(message);
    // The message is destroyed before the SDP is used, so the result must own its data and not
    // point into the message. For a message without SDP, the destroy call below gets null.
    sipc_message_destroy(message);
    const bool found = sdp != nullptr;
    sdp_message_destroy(sdp);
    return found;
}

// The type is matched without regard to case, but it is not enough: a body that doesn't parse
// gives none. In a multipart body the SDP is found behind a text part.
TEST(SuaSdp, SdpOfAMessageByItsContentType) {
    EXPECT_TRUE(hasSdp(withBody("application/SDP", kSdp)));
    EXPECT_FALSE(hasSdp(withBody("text/plain", kSdp)));
    EXPECT_FALSE(hasSdp(withBody("application/sdp", "not sdp at all")));
    const std::string multipart =
        "--b1\nContent-Type: text/plain\n\nhello\n--b1\nContent-Type: application/sdp\n\n" + kSdp +
        "--b1--\n";
    EXPECT_TRUE(hasSdp(withBody("multipart/mixed;boundary=b1", multipart, "Mime-Version: 1.0\n")));
    EXPECT_EQ(sua_sdp_of_message(nullptr), nullptr);
}

// A fresh layer has no calls, so each lookup gives null, and the failure is also written to the
// log.
TEST(SuaSdp, LocalSdpOfAnUnknownCallIsNone) {
    Layer layer;
    sua_test::Locked lock;
    EXPECT_EQ(sua_local_sdp_by_did(0), nullptr);
    EXPECT_EQ(sua_local_sdp_by_tid(12345), nullptr);
    EXPECT_EQ(sua_local_sdp_of_transaction(nullptr), nullptr);
    EXPECT_NE(layer.log().find("sua: No call here?"), std::string::npos);
}

TEST(SuaLock, TakenTwiceOnOneThreadIsRefusedNotHung) {
#ifdef NDEBUG
    GTEST_SKIP() << "the error-checking lock is in builds with assertions";
#else
    Layer layer;
    ASSERT_EQ(sua_lock_context(), 0);
    // The refused second lock adds no hold, so one unlock frees the lock and another gets EPERM,
    // as the thread no longer owns it.
    EXPECT_EQ(sua_lock_context(), EDEADLK);
    EXPECT_EQ(sua_unlock_context(), 0);
    EXPECT_EQ(sua_unlock_context(), EPERM);
#endif
}

}  // namespace
