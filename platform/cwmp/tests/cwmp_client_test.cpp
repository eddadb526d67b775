// cwmp_client against a responder in the test that plays the call manager's socket: the
// request built from the options, answers and unsolicited records printed decoded, no
// answer in time, and paths that do not fit a socket address.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cwmp/record.h"
#include "onu/big_endian.h"
#include "onu/testing/child_process.h"
#include "onu/testing/file_text.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"

namespace {

using onu::testing::ChildProcess;

// Runs the client program as a child process and exchanges datagrams with it over Unix sockets
// under a temporary root. Responder binds its socket before the client starts, so the request has
// somewhere to go. A test takes the request, may send answers to the client's own socket path,
// then collects the output and exit status with finish(). The last test needs no Responder,
// because it expects each of its command lines to be refused with status 2.
sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure starts zeroed and its last path byte is never written, so the path stays
    // terminated; a longer path is cut short.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

// The call manager's side of the channel: bound to <root>/var/duziz.iridi.
class Responder {
  public:
    explicit Responder(const std::filesystem::path& root) : root_(root) {
        std::filesystem::create_directories(root / "var");
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        const sockaddr_un a = addressOf(root / "var/duziz.iridi");
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    }
    ~Responder() { close(fd_); }

    // The next request, or an empty one after 5 s.
    std::vector<unsigned char> request() {
        pollfd ready{fd_, POLLIN, 0};
        // A timeout (0) and an error (-1) both give an empty request, so a silent client fails the
        // size check in the test instead of hanging it.
        if (poll(&ready, 1, 5000) != 1) return {};
        std::vector<unsigned char> bytes(1000);
        const ssize_t n = recv(fd_, bytes.data(), bytes.size(), 0);
        // A datagram arrives whole in one recv, so the trimmed size is the size the client sent.
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    // Sends `bytes` to the client's socket, as the call manager does: from a new socket.
    void answer(const std::vector<unsigned char>& bytes) {
        // Call this only after request() has returned a record: sendto fails while the client's
        // socket path does not exist yet.
        const int out = socket(AF_UNIX, SOCK_DGRAM, 0);
        const sockaddr_un a = addressOf(root_ / "var/cwmpclient.chanl");
        EXPECT_EQ(sendto(out, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a),
                         sizeof a),
                  static_cast<ssize_t>(bytes.size()));
        close(out);
    }

  private:
    std::filesystem::path root_;
    int fd_ = -1;
};

void setWord(std::vector<unsigned char>& r, std::size_t offset, uint32_t value) {
    // The offset counts bytes, and the vector must already hold offset + 4 of them.
    onu::storeBigEndian(r.data() + offset, value, 4);
}

// Compares whole lines, so "port0.packets_sent 15" would not match "port0.packets_sent 1500".
bool hasLine(const std::string& out, const std::string& line) {
    for (const std::string& l : onu::testing::linesOf(out)) {
        if (l == line) return true;
    }
    return false;
}

TEST(CwmpClient, SendsTheRequestAndPrintsAnswersDecoded) {
    onu::testing::TempRoot root;
    Responder daemon(root.path());
    ChildProcess client({CWMP_CLIENT_PATH, "--event", "2", "--reset", "1", "--test-request", "1",
                         "--select0", "0", "--select1", "5", "--word", "600=0x2a", "--listen",
                         "1"});
    std::vector<unsigned char> request = daemon.request();
    // Fatal on a mismatch, because the answer below is a copy of this request and is written at
    // fixed offsets.
    ASSERT_EQ(request.size(), cwmp::kRecordSize);
    // Checked while the client still waits for its answer, since its socket is expected to be gone
    // once it exits.
    struct stat st {};
    ASSERT_EQ(stat((root.path() / "var/cwmpclient.chanl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Zero-filled, so the comparison also proves that bytes no option sets are sent as zero.
    std::vector<unsigned char> expected(cwmp::kRecordSize);
    setWord(expected, 0, 2);
    setWord(expected, cwmp::blockOffset(1) + 64, 1);
    setWord(expected, 460, 1);
    setWord(expected, 624, 0);
    setWord(expected, 628, 5);
    // From --word 600=0x2a: a byte offset and a hexadecimal value, which the answer brings back as
    // test.port_test_requested 42.
    setWord(expected, 600, 42);
    EXPECT_EQ(request, expected);

    // Words set in the request stay in the answer, which is why port1.reset_statistics 1 and
    // test.request 1 are expected in the output.
    std::vector<unsigned char> answer = request;
    setWord(answer, 0, 4);
    setWord(answer, cwmp::blockOffset(0) + 8, 1500);
    setWord(answer, cwmp::blockOffset(0) + 28, 3);
    std::memcpy(answer.data() + cwmp::blockOffset(0) + 132, "PCMU", 4);
    // Stored as 00 00 de ad; the leading zeros are skipped, so the run is reported at 62, not 60.
    setWord(answer, cwmp::blockOffset(1) + 60, 0xdead);  // a word no field names
    setWord(answer, 632, 1);
    daemon.answer(answer);
    // The 9 is byte 7 of the record and byte 3 of port 0's block, hence "port0.unnamed 3:09".
    // Fields past the eighth byte are expected to print as empty, as port1.codec does.
    daemon.answer({0, 0, 0, 1, 0, 0, 0, 9});  // a short unsolicited record

    std::string out;
    EXPECT_EQ(client.finish(&out), 0) << out;
    // A blank line separates the two printed records.
    const std::string first = out.substr(0, out.find("\n\n"));
    const std::string second = out.substr(out.find("\n\n") + 2);
    for (const char* line :
         {"event 4", "port0.packets_sent 1500", "port0.incoming_calls_received 3",
          "port0.codec PCMU", "port1.reset_statistics 1", "port1.unnamed 62:dead", "test.request 1",
          "test.select1 5", "test.port_test_requested 42", "test.result0 1"}) {
        EXPECT_TRUE(hasLine(first, line)) << line << "\n" << first;
    }
    EXPECT_FALSE(hasLine(first, "port2.packets_sent 0")) << "an empty third block is left out";
    for (const char* line : {"size 8", "event 1", "port0.unnamed 3:09", "port1.codec "}) {
        EXPECT_TRUE(hasLine(second, line)) << line << "\n" << second;
    }
    EXPECT_FALSE(std::filesystem::exists(root.path() / "var/cwmpclient.chanl"));
}

TEST(CwmpClient, NoAnswerInTimeEndsWithStatusOne) {
    onu::testing::TempRoot root;
    Responder daemon(root.path());
    ChildProcess client({CWMP_CLIENT_PATH, "--event", "1", "--timeout", "150"});
    // Taking the request shows that it was sent, so status 1 comes from the missing answer and not
    // from a failed send.
    EXPECT_EQ(daemon.request().size(), cwmp::kRecordSize);
    std::string out;
    EXPECT_EQ(client.finish(&out), 1);
    EXPECT_EQ(out, "");
}

TEST(CwmpClient, RefusesPathsLongerThanASocketAddressAndBadCommandLines) {
    onu::testing::TempDir dir;
    // 100 characters plus "/var/duziz.iridi" already exceed the 108 bytes of sun_path on Linux,
    // yet the name is short enough for a directory.
    const std::string longRoot = (dir.path() / std::string(100, 'r')).string();
    std::filesystem::create_directories(longRoot + "/var");
    {
        onu::testing::ScopedEnv root("ONU_ROOT", longRoot);
        const auto run = onu::testing::runProgram({CWMP_CLIENT_PATH, "--event", "1"});
        EXPECT_EQ(run.status, 2);
        // The refusal must come before the client creates anything in var.
        EXPECT_TRUE(std::filesystem::is_empty(longRoot + "/var"));
    }
    onu::testing::TempRoot root;
    // In order: no options, no event, an event that is no number, a reset value of 3, a word
    // offset of 637, a word without "=", and --listen without its value.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--timeout", "10"},
        {"--event", "x"},
        {"--event", "1", "--reset", "3"},
        {"--event", "1", "--word", "637=1"},
        {"--event", "1", "--word", "12"},
        {"--event", "1", "--listen"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {CWMP_CLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(onu::testing::runProgram(argv).status, 2) << (args.empty() ? "" : args.back());
    }
}

}  // namespace
