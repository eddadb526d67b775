// The TCP transport in the running layer, against TCP peers on the loopback (IPv4, and
// IPv6 where ::1 can be bound): answers on the arriving connection, one reused outgoing
// connection, broken streams, keep-alives, a full table and a peer that stops reading.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "registration_support.h"
#include "sipcore/message.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_message_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_tl_tcp.h"
#include "tcp_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_test::EventGuard;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::TcpListener;
using sua_test::TcpPeer;
using sua_test::waitEvent;

std::string options(const std::string& callId, const std::string& via, const std::string& host) {
    return "OPTIONS sip:unit@" + host + " SIP/2.0\nVia: SIP/2.0/TCP " + via + ";branch=z9hG4bK" +
           callId + "\nFrom: <sip:peer@" + host + ">;tag=p\nTo: <sip:unit@" + host +
           ">\nCall-ID: " + callId + "\nCSeq: 1 OPTIONS\nContent-Length: 0\n\n";
}

// The layer listening with TCP on one address (IPv4 or IPv6, by the text).
class TcpLayer {
  public:
    explicit TcpLayer(const std::string& address, bool virtualTime = false)
        : ipv6_(address.find(':') != std::string::npos), layer_(virtualTime), address_(address) {
        sua_set_ipv6_use(ipv6_ ? 1 : 0);
        socket_ = sua_open_listener(6, address.c_str(), 0, ipv6_ ? 10 : 2, 0, 0);
        if (socket_ < 0) throw std::runtime_error("no TCP listener");
        sua_option_set(ipv6_ ? 12 : 8, const_cast<char*>(address.c_str()), 0);
        sua_set_public_contact(address.c_str(), sua_tl_tcp.port, 0);
    }
    ~TcpLayer() { sua_set_ipv6_use(0); }

    int socket() const { return socket_; }
    int port() const { return sua_tl_tcp.port; }
    const std::string& address() const { return address_; }
    // The Via sent-by of a peer at that port on the same loopback.
    std::string peerVia(int port) const {
        return (ipv6_ ? "[" + address_ + "]" : address_) + ":" + std::to_string(port);
    }
    std::string host() const { return ipv6_ ? "[" + address_ + "]" : address_; }

  private:
    bool ipv6_;
    Layer layer_;
    std::string address_;
    int socket_ = -1;
};

int usedSlots() {
    int used = 0;
    sua_tcp_slot slot{};
    for (int i = 0; i < SUA_TCP_SLOTS; ++i) used += sua_tcp_slot_copy(i, &slot) ? 1 : 0;
    return used;
}

// The slot of the connection whose peer has that port, or -1.
int slotOfPeerPort(int port) {
    sua_tcp_slot slot{};
    for (int i = 0; i < SUA_TCP_SLOTS; ++i)
        if (sua_tcp_slot_copy(i, &slot) && slot.remote_port == port) return i;
    return -1;
}

// The layer's socket of the connection whose peer has that port.
std::optional<int> slotSocket(int port) {
    sua_tcp_slot slot{};
    const int index = slotOfPeerPort(port);
    if (index < 0 || !sua_tcp_slot_copy(index, &slot)) return std::nullopt;
    return slot.socket;
}

// Whether the socket sends small segments at once (no wait for the peer's acknowledgement).
bool sendsWithoutDelay(int socket) {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Sends OPTIONS on a peer connection and answers the request event with 200; the answer
// as the peer reads it.
std::optional<std::string> optionsAnswered(TcpPeer& peer, const TcpLayer& layer,
                                           const std::string& callId) {
    peer.send(options(callId, layer.peerVia(peer.port()), layer.host()));
    EventGuard received{waitEvent(SUA_MESSAGE_NEW)};
    if (received.event == nullptr) return std::nullopt;
    {
        Locked lock;
        if (sua_options_post_answer(received.event->tid, 200, nullptr) != 0) return std::nullopt;
    }
    return peer.receive();
}

int sendOptionsTo(const TcpLayer& layer, const std::string& hostPort) {
    Locked lock;
    sipc_message_record* request = nullptr;
    const std::string to = "<sip:peer@" + hostPort + ">";
    const std::string from = "<sip:1001@" + layer.host() + ">";
    if (sua_options_make_request(&request, to.c_str(), from.c_str(), "", "", layer.socket()) != 0)
        return -1;
    return sua_options_post_request(request);
}

class TcpByFamily : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (std::string(GetParam()).find(':') != std::string::npos &&
            !sua_test::ipv6LoopbackUsable())
            GTEST_SKIP() << "::1 cannot be bound here";
    }
};

TEST_P(TcpByFamily, RequestIsAnsweredOnTheConnectionItCameIn) {
    TcpLayer layer(GetParam());
    TcpPeer peer(GetParam(), layer.address(), layer.port());
    const auto answer = optionsAnswered(peer, layer, "in-1");
    ASSERT_TRUE(answer);
    EXPECT_EQ(sua_test::firstLine(*answer), "SIP/2.0 200 OK");
    EXPECT_EQ(*sua_test::header(*answer, "Call-ID"), "in-1");
    EXPECT_EQ(usedSlots(), 1);  // no connection of its own for the answer
    const int slot = slotOfPeerPort(peer.port());
    ASSERT_GE(slot, 0);
    sua_tcp_slot copy{};
    ASSERT_TRUE(sua_tcp_slot_copy(slot, &copy));
    EXPECT_EQ(copy.incoming, 1);
    EXPECT_STREQ(copy.remote_ip, GetParam());
    EXPECT_TRUE(sendsWithoutDelay(copy.socket));
}

TEST_P(TcpByFamily, RequestsOutOpenOneConnectionAndReuseIt) {
    TcpLayer layer(GetParam());
    TcpListener registrar(GetParam());
    std::unique_ptr<TcpPeer> connection;
    for (int round = 0; round < 2; ++round) {
        const int tid = sendOptionsTo(layer, registrar.hostPort());
        ASSERT_GT(tid, 0);
        if (connection == nullptr) {
            const int fd = registrar.accept();
            ASSERT_GE(fd, 0);
            connection = std::make_unique<TcpPeer>(fd);
        }
        const auto request = connection->receive();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->rfind("OPTIONS ", 0), 0u);
        EXPECT_NE(sua_test::header(*request, "Via")->find("SIP/2.0/TCP"), std::string::npos);
        connection->send(sua_test::okFor(*request));
        EventGuard answered{waitEvent(SUA_OUTSIDE_REQUEST_2XX)};
        ASSERT_NE(answered.event, nullptr);
        EXPECT_EQ(answered.event->tid, tid);
    }
    EXPECT_EQ(registrar.accept(200ms), -1);  // the second request took the same connection
    const auto outgoing = slotSocket(registrar.port());
    ASSERT_TRUE(outgoing);
    EXPECT_TRUE(sendsWithoutDelay(*outgoing));
}

INSTANTIATE_TEST_SUITE_P(Loopback, TcpByFamily, ::testing::Values("127.0.3.1", "::1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find(':') != std::string::npos
                                        ? std::string("IPv6")
                                        : std::string("IPv4");
                         });

TEST(TcpTransport, BrokenStreamClosesOnlyThatConnection) {
    TcpLayer layer("127.0.3.2");
    TcpPeer liar("127.0.3.2", layer.address(), layer.port());
    TcpPeer honest("127.0.3.2", layer.address(), layer.port());
    liar.send("MESSAGE sip:unit@127.0.3.2 SIP/2.0\nCall-ID: bad\nContent-Length: -20\n\n");
    EXPECT_TRUE(liar.closedWithin(2s));
    const auto answer = optionsAnswered(honest, layer, "still-served");
    ASSERT_TRUE(answer);
    EXPECT_EQ(sua_test::firstLine(*answer), "SIP/2.0 200 OK");
}

TEST(TcpTransport, RegistrationsFallDueWhenAConnectionThisSideOpenedIsClosed) {
    TcpLayer layer("127.0.3.7");
    TcpListener registrar("127.0.3.7");
    ASSERT_GT(sendOptionsTo(layer, registrar.hostPort()), 0);
    TcpPeer toRegistrar(registrar.accept());
    ASSERT_TRUE(toRegistrar.receive());
    sua_test::ListedRegistration registration;
    // A peer's own connection ending changes nothing: it cannot make the unit register.
    {
        TcpPeer visitor("127.0.3.8", layer.address(), layer.port());
        ASSERT_TRUE(eventually([] { return usedSlots() == 2; }));
    }
    ASSERT_TRUE(eventually([] { return usedSlots() == 1; }));
    EXPECT_EQ(registration.madeDue(), 0);
    // The registrar closing the connection makes every registration due at once.
    toRegistrar.hangUp();
    EXPECT_TRUE(eventually([&] { return registration.madeDue() >= 3600; }, 1s));
    EXPECT_EQ(usedSlots(), 0);
}

// A request that cannot be read is answered on the connection it came in on.
TEST(TcpTransport, UnreadableRequestIsAnsweredOnItsConnection) {
    TcpLayer layer("127.0.0.2");
    TcpPeer peer("127.0.3.9", layer.address(), layer.port());
    std::string bad = options("tcp-bad", layer.peerVia(peer.port()), layer.host());
    bad.replace(0, bad.find(" SIP/2.0"), "OPTIONS <sip:unit@" + layer.host() + ">");
    peer.send(bad);
    const auto answer = peer.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->substr(0, answer->find('\r')), "SIP/2.0 400 Bad Request-URI");
    EXPECT_NE(answer->find("Call-ID: tcp-bad\r\n"), std::string::npos) << *answer;
}

// A request the stream cannot be framed past is answered on its connection, which then
// closes: one without Content-Length (which a stream must carry), and one larger than
// any message may be (by its Content-Length, or by headers that never end in time). The
// request before it in the stream is served; nothing of the refused one reaches anybody.
TEST(TcpTransport, RequestThatBreaksTheStreamIsAnsweredBeforeTheConnectionCloses) {
    TcpLayer layer("127.0.3.10");
    struct Case {
        const char* what;
        std::string tail;  // what follows the request's first lines
        const char* statusLine;
    };
    const Case cases[] = {
        {"no Content-Length", "\n", "SIP/2.0 400 Missing Content-Length"},
        {"Content-Length beyond the largest message", "Content-Length: 70000\n\n",
         "SIP/2.0 513 Message Too Large"},
        {"headers beyond the largest message",
         [] {
             std::string lines;
             while (lines.size() < static_cast<std::size_t>(SUA_MESSAGE_MAX))
                 lines += "X-Filler: " + std::string(500, 'f') + "\n";
             return lines;
         }(),
         "SIP/2.0 513 Message Too Large"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcpPeer peer("127.0.3.10", layer.address(), layer.port());
        const std::string callId = "broken-" + std::to_string(++n);
        std::string refused = options(callId, layer.peerVia(peer.port()), layer.host());
        refused.erase(refused.find("Content-Length: 0\n\n")).append(c.tail);
        // No more than the layer reads: bytes left unread would turn its close into a reset.
        refused = sua_test::crlf(refused).substr(0, SUA_MESSAGE_MAX);
        peer.sendRaw(
            sua_test::crlf(options("before-" + callId, layer.peerVia(peer.port()), layer.host())) +
            refused);
        EventGuard before{waitEvent(SUA_MESSAGE_NEW)};
        ASSERT_NE(before.event, nullptr);
        ASSERT_NE(before.event->request, nullptr);
        EXPECT_EQ(sua_test::header(sua_test::format(before.event->request), "Call-ID"),
                  "before-" + callId);
        const auto answer = peer.receive();
        ASSERT_TRUE(answer);
        EXPECT_EQ(sua_test::firstLine(*answer), c.statusLine);
        EXPECT_EQ(*sua_test::header(*answer, "Call-ID"), callId);
        EXPECT_TRUE(peer.closedWithin(2s));
        EXPECT_EQ(waitEvent(SUA_MESSAGE_NEW, 100ms), nullptr);
    }
}

TEST(TcpTransport, KeepAlivesGoOutOnEveryConnectionAtThePeriod) {
    // Past any keep-alive due time an earlier test in this process left on the system clock.
    sua_test::g_virtual_us += 10LL * 24 * 3600 * 1000000;
    TcpLayer layer("127.0.3.3", true);
    TcpPeer peer("127.0.3.3", layer.address(), layer.port());
    ASSERT_TRUE(eventually([] { return usedSlots() == 1; }));
    // Without the option nothing goes out, however long.
    sua_test::advanceSeconds(60);
    EXPECT_FALSE(peer.readSome(300ms));
    int period = 30000;
    sua_option_set(1, &period, 0);
    sua_wakeup();
    // The first cycle after the option is set sends at once; then one per period.
    auto first = peer.readSome(2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "\r\n\r\n");
    sua_test::advanceSeconds(29);
    EXPECT_FALSE(peer.readSome(300ms));
    sua_test::advanceSeconds(1.5);
    const auto second = peer.readSome(2s);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "\r\n\r\n");
    sua_test::advanceSeconds(30);
    const auto third = peer.readSome(2s);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, "\r\n\r\n");
}

TEST(TcpTransport, FullTableNeverReplacesTheConnectionsThisSideOpened) {
    TcpLayer layer("127.0.3.4");
    TcpListener registrar("127.0.3.4");
    ASSERT_GT(sendOptionsTo(layer, registrar.hostPort()), 0);
    TcpPeer toRegistrar(registrar.accept());
    ASSERT_TRUE(toRegistrar.receive());
    std::vector<std::unique_ptr<TcpPeer>> flood;
    for (int i = 0; i < SUA_TCP_SLOTS + 5; ++i) {
        flood.push_back(std::make_unique<TcpPeer>("127.0.3.5", layer.address(), layer.port()));
        if (i == SUA_TCP_SLOTS - 2) {
            ASSERT_TRUE(eventually([] { return usedSlots() == SUA_TCP_SLOTS; }));
        }
    }
    // The newest connection is served; the oldest accepted ones made room for it.
    const auto answer = optionsAnswered(*flood.back(), layer, "newest");
    ASSERT_TRUE(answer);
    EXPECT_EQ(usedSlots(), SUA_TCP_SLOTS);
    EXPECT_TRUE(flood.front()->closedWithin(2s));
    // The connection to the registrar is still the one requests take.
    ASSERT_GT(sendOptionsTo(layer, registrar.hostPort()), 0);
    const auto again = toRegistrar.receive();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rfind("OPTIONS ", 0), 0u);
    EXPECT_EQ(registrar.accept(200ms), -1);
}

// A message of that body size to the peer, sent straight through the transport by the
// main thread (holding the layer lock, as every sender does); the result and how long the
// send took.
struct Timed {
    int result;
    std::chrono::milliseconds took;
};
// What a loaded machine may add to the write bound before a send that gave up returns: far
// less than a send that waits for a peer that never reads again.
constexpr int kWakeSlackMs = 10000;

Timed sendBig(std::size_t bodySize, int port, int socket) {
    sipc_message_record* message = sua_test::parse(
        "MESSAGE sip:peer@127.0.3.6 SIP/2.0\nVia: SIP/2.0/TCP 127.0.3.6:5060;branch=z9hG4bKbig\n"
        "From: <sip:unit@127.0.3.6>;tag=u\nTo: <sip:peer@127.0.3.6>;tag=p\nCall-ID: big\n"
        "CSeq: 1 MESSAGE\nContent-Type: text/plain\nContent-Length: " +
        std::to_string(bodySize) + "\n\n" + std::string(bodySize, 'x'));
    if (message == nullptr) return {-100, {}};
    Locked lock;
    const auto start = std::chrono::steady_clock::now();
    const int result = sua_tl_tcp.send_message(nullptr, message, "127.0.3.6", port, socket);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    sipc_message_destroy(message);
    return {result, took};
}

TEST(TcpTransport, PeerThatStopsReadingHoldsNoSenderLongerThanTheWriteBound) {
    TcpLayer layer("127.0.3.6");
    // A peer that stops reading: sends go out while its connection takes them, then are
    // refused at once (not sent yet) while it stays full.
    TcpPeer sleeper("127.0.3.6", layer.address(), layer.port());
    ASSERT_TRUE(optionsAnswered(sleeper, layer, "then-sleeps"));
    const int socket = *slotSocket(sleeper.port());
    Timed sent{0, {}};
    std::chrono::milliseconds longest{0};
    for (int i = 0; i < 1000 && sent.result == 0; ++i) {
        sent = sendBig(SUA_MESSAGE_MAX / 2, sleeper.port(), socket);
        longest = std::max(longest, sent.took);
    }
    EXPECT_EQ(sent.result, 1);
    EXPECT_LT(longest.count(), SUA_TCP_WRITE_BOUND_MS + kWakeSlackMs);

    // A message larger than what the connection can still take: the send gives up after
    // the bound and closes the connection, whose stream is cut.
    const int small = 4096;
    TcpPeer slow("127.0.3.6", layer.address(), layer.port(), small);
    ASSERT_TRUE(optionsAnswered(slow, layer, "slow"));
    const int slowSocket = *slotSocket(slow.port());
    setsockopt(slowSocket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const Timed cut = sendBig(SUA_MESSAGE_MAX, slow.port(), slowSocket);
    EXPECT_EQ(cut.result, -1);
    EXPECT_GE(cut.took.count(), SUA_TCP_WRITE_BOUND_MS);
    EXPECT_LT(cut.took.count(), SUA_TCP_WRITE_BOUND_MS + kWakeSlackMs);
    EXPECT_FALSE(slotSocket(slow.port()));

    // Others are served as before.
    TcpPeer awake("127.0.3.6", layer.address(), layer.port());
    ASSERT_TRUE(optionsAnswered(awake, layer, "awake"));
}

}  // namespace
