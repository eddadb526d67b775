// Framing of SIP over a stream, through a connection's receive path on a socket pair:
// each piece is written, then the connection receives once, as the worker does when the
// socket turns readable.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sipcore/alloc.h"
#include "sipua/sua_request_bound.h"
#include "sipua/sua_tcp_framing.h"
#include "sipua/sua_tl_tcp.h"

namespace {

// Checks how a TCP byte stream is cut into SIP messages by driving `sua_tcp_slot_receive` on one
// end of a local socket pair. A test writes bytes to the peer end and receives. Whole messages
// come back through the `record` callback into `Delivered`, while the result tells whether the
// stream goes on, broke or ended. The parameterised cases compare the messages and the last
// result. The bounds tests also watch the receive buffer's size, which stays in the slot from one
// receive to the next.
struct Delivered {
    std::vector<std::string> messages;
};

// `user` is the `Delivered` that `receive()` passes in. The text is copied by its length, so the
// comparison covers the exact bytes framed, and a boundary off by one byte shows up.
void record(void* user, const char* message, std::size_t length, int, const char* host, int port) {
    EXPECT_STREQ(host, "192.0.2.7");
    EXPECT_EQ(port, 5070);
    static_cast<Delivered*>(user)->messages.emplace_back(message, length);
}

// One end of a socket pair as a connection slot; the other end is the peer.
class Connection {
  public:
    Connection() {
        int ends[2];
        // Both ends are non-blocking, so a receive with nothing left to read returns instead of
        // hanging the test.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0)
            throw std::runtime_error("socketpair");
        slot_.socket = ends[0];
        peer_ = ends[1];
        // A Unix socket pair has no IP address, so the slot gets one by hand; `record` expects the
        // same host and port with each message.
        std::snprintf(slot_.remote_ip, sizeof slot_.remote_ip, "192.0.2.7");
        slot_.remote_port = 5070;
    }
    ~Connection() {
        close(slot_.socket);
        if (peer_ >= 0) close(peer_);
        // The receive path leaves its buffer in the slot, so the slot's owner has to release it.
        sipc_mem_release(slot_.rbuf);
    }
    // A copy would close the same descriptors and release the same buffer a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sua_tcp_receive_result feed(const std::string& piece) {
        // The piece has to fit into the socket's buffer in one go: a short write on the
        // non-blocking end fails the expectation.
        EXPECT_EQ(write(peer_, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        return receive();
    }
    sua_tcp_receive_result receive() { return sua_tcp_slot_receive(&slot_, record, &delivered_); }
    // Clearing `peer_` keeps the destructor from closing a descriptor number that may have been
    // reused.
    void hangUp() {
        close(peer_);
        peer_ = -1;
    }

    const std::vector<std::string>& messages() const { return delivered_.messages; }
    const sua_tcp_slot& slot() const { return slot_; }

  private:
    sua_tcp_slot slot_{};
    int peer_ = -1;
    Delivered delivered_;
};

const std::string kOptions =
    "OPTIONS sip:unit@192.0.2.1 SIP/2.0\r\nVia: SIP/2.0/TCP 192.0.2.7:5070;branch=z9hG4bKa\r\n"
    "Call-ID: a@b\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";

// `lengthHeader` is a whole header line without its line end. It is not checked against `body`, so
// a case can announce a length that is malformed or untrue.
std::string framedWithBody(const std::string& lengthHeader, const std::string& body) {
    return "MESSAGE sip:unit@192.0.2.1 SIP/2.0\r\nCall-ID: m@b\r\nCSeq: 2 MESSAGE\r\n" +
           lengthHeader + "\r\n\r\n" + body;
}

struct FramingCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> messages;  // delivered, in order
    sua_tcp_receive_result last;        // what the last receive reported
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, DeliversWholeMessagesInOrder) {
    const FramingCase& c = GetParam();
    Connection connection;
    sua_tcp_receive_result result = SUA_TCP_RECEIVED;
    for (const std::string& piece : c.pieces) {
        // Checked before each piece, so only the last one may break the stream.
        ASSERT_EQ(result, SUA_TCP_RECEIVED) << "the stream broke before its last piece";
        result = connection.feed(piece);
    }
    EXPECT_EQ(result, c.last);
    EXPECT_EQ(connection.messages(), c.messages);
}

const std::string kHello = framedWithBody("Content-Length: 5", "hello");
const std::string kCompact = framedWithBody("l: 5", "hello");
const std::string kBare = "OPTIONS sip:unit@192.0.2.1 SIP/2.0\r\nCall-ID: n@b\r\n\r\n";
const std::string kBareAnswer = "SIP/2.0 200 OK\r\nCall-ID: n@b\r\nCSeq: 1 OPTIONS\r\n\r\n";

// A second message after the first proves that the boundary was found exactly. In the split body
// case the pieces end in "he" and "llo"; in the split headers case the second piece is only the
// final CR LF. 4294967301 is 2^32 + 5: cut to 32 bits it would become 5 and wrongly match "hello".
// Where a good message precedes the bad one, it must still be delivered.
INSTANTIATE_TEST_SUITE_P(
    Stream, Framing,
    ::testing::Values(
        FramingCase{
            "TwoMessagesInOneSegment", {kOptions + kHello}, {kOptions, kHello}, SUA_TCP_RECEIVED},
        FramingCase{"BodySplitAcrossSegments",
                    {kHello.substr(0, kHello.size() - 3), kHello.substr(kHello.size() - 3)},
                    {kHello},
                    SUA_TCP_RECEIVED},
        FramingCase{"HeadersSplitInsideTheBlankLine",
                    {kOptions.substr(0, kOptions.size() - 2), kOptions.substr(kOptions.size() - 2)},
                    {kOptions},
                    SUA_TCP_RECEIVED},
        FramingCase{"CompactLengthFramesTheBody",
                    {kCompact + kOptions},
                    {kCompact, kOptions},
                    SUA_TCP_RECEIVED},
        FramingCase{"NameAnyCaseBlankBeforeColon",
                    {framedWithBody("cONTENT-lENGTH  :  2  ", "ok") + kOptions},
                    {framedWithBody("cONTENT-lENGTH  :  2  ", "ok"), kOptions},
                    SUA_TCP_RECEIVED},
        FramingCase{"RequestWithoutContentLengthBreaksTheStream",
                    {kOptions + kBare + kOptions},
                    {kOptions},
                    SUA_TCP_BROKEN},
        FramingCase{"ResponseWithoutContentLengthHasNoBody",
                    {kBareAnswer + kOptions},
                    {kBareAnswer, kOptions},
                    SUA_TCP_RECEIVED},
        FramingCase{"KeepAliveAloneDeliversNothing", {"\r\n\r\n"}, {}, SUA_TCP_RECEIVED},
        FramingCase{"KeepAlivesAroundAMessage",
                    {"\r\n\r\n", "\r\n", "\r\n" + kOptions + "\r\n\r\n"},
                    {kOptions},
                    SUA_TCP_RECEIVED},
        FramingCase{"NegativeLengthBreaksTheStream",
                    {framedWithBody("Content-Length: -5", "") + kOptions},
                    {},
                    SUA_TCP_BROKEN},
        FramingCase{"HugeLengthBreaksTheStream",
                    {framedWithBody("Content-Length: 4294967301", "hello")},
                    {},
                    SUA_TCP_BROKEN},
        FramingCase{"LengthAboveTheBoundBreaksTheStream",
                    {framedWithBody("Content-Length: 65537", "")},
                    {},
                    SUA_TCP_BROKEN},
        FramingCase{"MalformedLengthBreaksTheStream",
                    {kOptions + framedWithBody("Content-Length: 5x", "hello")},
                    {kOptions},
                    SUA_TCP_BROKEN},
        FramingCase{"EmptyLengthBreaksTheStream",
                    {framedWithBody("Content-Length:", "")},
                    {},
                    SUA_TCP_BROKEN}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST(FramingBounds, HeadersThatNeverEndBreakTheStreamAtTheBound) {
    Connection connection;
    const std::string start = "OPTIONS sip:unit@192.0.2.1 SIP/2.0\r\n";
    sua_tcp_receive_result result = connection.feed(start);
    std::size_t sent = start.size();
    const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    // No blank line is ever sent, and each filler line adds 1012 bytes. The limit of twice the
    // maximum ends the loop even if the stream never breaks.
    while (result == SUA_TCP_RECEIVED && sent < 2 * SUA_MESSAGE_MAX) {
        result = connection.feed(line);
        sent += line.size();
    }
    EXPECT_EQ(result, SUA_TCP_BROKEN);
    // Breaking earlier would refuse header sections that are still within the bound.
    EXPECT_GE(sent, SUA_MESSAGE_MAX);
    EXPECT_LE(connection.slot().rbuf_size, SUA_TCP_RBUF_MAX);
    EXPECT_TRUE(connection.messages().empty());
}

TEST(FramingBounds, LargestBodyIsFramedAndTheBufferShrinksAfterIt) {
    Connection connection;
    // The largest message: its header section and body make SUA_MESSAGE_MAX bytes.
    const std::size_t body = SUA_MESSAGE_MAX - framedWithBody("Content-Length: 65000", "").size();
    const std::string big =
        framedWithBody("Content-Length: " + std::to_string(body), std::string(body, 'b'));
    // Holds only while `body` has five digits, like the 65000 used to measure the header section.
    // That section takes 92 bytes, so the body is `SUA_MESSAGE_MAX` - 92.
    ASSERT_EQ(big.size(), static_cast<std::size_t>(SUA_MESSAGE_MAX));
    // One write; each receive takes what fits, the buffer growing in steps.
    ASSERT_EQ(connection.feed(big), SUA_TCP_RECEIVED);
    for (int i = 0; i < 100 && connection.messages().empty(); ++i)
        ASSERT_EQ(connection.receive(), SUA_TCP_RECEIVED);
    ASSERT_EQ(connection.messages().size(), 1u);
    EXPECT_EQ(connection.messages()[0], big);
    // The buffer is still large right after delivery; the receive of the next, small message
    // brings it back to its initial size.
    EXPECT_GT(connection.slot().rbuf_size, SUA_TCP_RBUF_INITIAL);
    ASSERT_EQ(connection.feed(kOptions), SUA_TCP_RECEIVED);
    EXPECT_EQ(connection.slot().rbuf_size, SUA_TCP_RBUF_INITIAL);
    EXPECT_EQ(connection.messages().back(), kOptions);
}

TEST(FramingBounds, NoBufferGrowsWhileTheLayersHeapIsAtItsBound) {
    Connection connection;
    // The bound is shared state outside the connection, so it is put back before the results are
    // checked. The body of 6000 bytes needs more than the initial buffer, and the refused growth
    // breaks the stream.
    sua_testing::setRequestBounds({.heap_requests = 1});
    const std::string big = framedWithBody("Content-Length: 6000", std::string(6000, 'b'));
    sua_tcp_receive_result result = connection.feed(big);
    for (int i = 0; i < 10 && result == SUA_TCP_RECEIVED; ++i) result = connection.receive();
    sua_testing::setRequestBounds({});
    EXPECT_EQ(result, SUA_TCP_BROKEN);
    EXPECT_EQ(connection.slot().rbuf_size, SUA_TCP_RBUF_INITIAL);
    EXPECT_TRUE(connection.messages().empty());
}

TEST(FramingBounds, PeerClosingEndsTheConnection) {
    Connection connection;
    // These ten bytes, "OPTIONS si", are consumed here, so the next receive meets the end of the
    // stream. An unfinished message is then dropped, and the result is an end, not a break.
    ASSERT_EQ(connection.feed(kOptions.substr(0, 10)), SUA_TCP_RECEIVED);
    connection.hangUp();
    EXPECT_EQ(connection.receive(), SUA_TCP_ENDED);
    EXPECT_TRUE(connection.messages().empty());
}

}  // namespace
