// cwmp_client's command line, sockets and answers.
#include "cwmp/client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cwmp/record.h"
#include "cwmp/record_text.h"
#include "onu/big_endian.h"
#include "onu/rooted_path.h"

namespace cwmp {
namespace {

// Sends at most one record over a Unix datagram socket and prints what comes back. clientMain
// parses the command line into Options and binds its own socket before sending, because an answer
// needs an address to go to. It then receives and prints one datagram per expected record,
// stopping at the first that stays out. Channel owns the socket and its file, so both go away
// however clientMain returns.
constexpr const char* kClientPath = "/var/cwmpclient.chanl";
constexpr const char* kDaemonPath = "/var/duziz.iridi";
constexpr int kNoRecord = 1;
constexpr int kFailed = 2;

// `words` keeps the command line's order and is written after the event code, so a later option
// wins over an earlier one at the same offset, and --word 0=5 replaces the event.
struct Options {
    std::optional<uint32_t> event;
    std::vector<std::pair<std::size_t, uint32_t>> words;  // offset, value
    long listen = 0;
    long timeoutMs = 2000;
};

// The whole text must be one number within [min, max]; an empty text, trailing characters or an
// overflow gives none. With the unsigned types used here from_chars takes no minus sign either.
template <typename T>
std::optional<T> number(std::string_view text, T min, T max) {
    T value{};
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// Arguments are read in pairs, since each option takes a value. `ok` starts false for each pair,
// so an unknown option is turned down like a bad value.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    constexpr uint32_t kAny = UINT32_MAX;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        std::string_view value = argv[++i];
        std::optional<uint32_t> n;
        // Captures `value` by reference, so --word can first cut "OFFSET=" off it and then have
        // the rest parsed here.
        auto word = [&o, &n, &value](std::size_t offset) {
            if (!(n = number<uint32_t>(value, 0, kAny))) return false;
            o.words.emplace_back(offset, *n);
            return true;
        };
        bool ok = false;
        if (option == "--event") {
            ok = (o.event = number<uint32_t>(value, 0, kAny)).has_value();
        } else if (option == "--reset") {
            if ((n = number<uint32_t>(value, 0, kPorts - 1))) {
                // Sets the port's reset_statistics word; for port 1 that is 4 + 152 + 64 = 220.
                o.words.emplace_back(blockOffset(*n) + 64, 1);
                ok = true;
            }
        } else if (option == "--test-request") {
            ok = word(460);
        } else if (option == "--test-kind") {
            ok = word(464);
        } else if (option == "--select0") {
            ok = word(624);
        } else if (option == "--select1") {
            ok = word(628);
        } else if (option == "--word") {
            const std::size_t eq = value.find('=');
            // The highest offset is 636, which leaves room for the word's four bytes in the
            // 640-byte record. Without an '=' the whole text is parsed as an offset, and the next
            // test turns it down.
            const auto offset = number<std::size_t>(value.substr(0, eq), 0, kRecordSize - 4);
            if (eq != std::string_view::npos && offset) {
                value.remove_prefix(eq + 1);
                ok = word(*offset);
            }
        } else if (option == "--listen") {
            // The comma expression stores the number and yields true, but runs only when the parse
            // succeeded.
            ok = (n = number<uint32_t>(value, 1, 1000000)) && (o.listen = *n, true);
        } else if (option == "--timeout") {
            ok = (n = number<uint32_t>(value, 1, 3600000)) && (o.timeoutMs = *n, true);
        }
        if (!ok) return std::nullopt;
    }
    // With neither option there would be nothing to send and nothing to wait for.
    if (!o.event && o.listen == 0) return std::nullopt;
    return o;
}

// A Unix socket address for `path`, or none (with a message) when the path does not fit.
std::optional<sockaddr_un> address(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // A path of exactly sizeof sun_path is refused too, as the copy below includes the terminating
    // zero.
    if (path.size() >= sizeof a.sun_path) {
        std::fprintf(stderr,
                     "cwmp_client: path longer than a socket address takes (%zu > %zu): %s\n",
                     path.size(), sizeof a.sun_path - 1, path.c_str());
        return std::nullopt;
    }
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// The client's bound socket; the socket file is removed again at the end.
class Channel {
  public:
    // `path_` is set only once bind has succeeded, so a Channel that failed earlier unlinks
    // nothing here.
    ~Channel() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool bind(const std::string& path, const sockaddr_un& a) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return fail("socket", path);
        ::unlink(path.c_str());  // left by an earlier run
        // The socket file is created under the umask, so group and others are kept out from its
        // first moment, not just after chmod. The mask is process-wide and is put back at once.
        const mode_t previous = ::umask(077);
        const int bound = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        ::umask(previous);
        if (bound != 0) return fail("bind", path);
        // Set before chmod, so the file is removed even when chmod fails.
        path_ = path;
        return ::chmod(path.c_str(), 0600) == 0 || fail("chmod", path);
    }
    bool send(const unsigned char* record, const std::string& path, const sockaddr_un& a) {
        const ssize_t n =
            ::sendto(fd_, record, kRecordSize, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        return n == static_cast<ssize_t>(kRecordSize) || fail("send to", path);
    }
    // The next datagram within `timeoutMs`, or none.
    std::optional<std::vector<unsigned char>> receive(long timeoutMs) {
        // Fixed once, so that waits interrupted by signals do not add up to more than `timeoutMs`.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const long left =
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
            pollfd ready{fd_, POLLIN, 0};
            // Once the deadline has passed the wait is 0, which still picks up a datagram that is
            // already queued.
            const int n = ::poll(&ready, 1, static_cast<int>(left > 0 ? left : 0));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            std::vector<unsigned char> datagram(kRecordSize + 1);
            // MSG_TRUNC makes recv return the datagram's real length even when it exceeds the
            // buffer.
            const ssize_t got = ::recv(fd_, datagram.data(), datagram.size(), MSG_TRUNC);
            if (got < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            // For an oversized datagram this grows the vector: of 1000 bytes sent, 641 are real
            // and the other 359 are zeros. The size is then right, but bytes past the buffer are
            // not the sender's.
            datagram.resize(static_cast<std::size_t>(got));
            return datagram;
        }
    }

  private:
    bool fail(const char* what, const std::string& path) {
        std::fprintf(stderr, "cwmp_client: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
        return false;
    }
    int fd_ = -1;
    std::string path_;
};

// A short datagram is padded with zeros and a long one cut to 640 bytes; the "size" line tells
// such a record from a proper one.
void print(const std::vector<unsigned char>& datagram, bool first) {
    unsigned char record[kRecordSize] = {};
    std::memcpy(record, datagram.data(), std::min(datagram.size(), kRecordSize));
    std::string text = first ? "" : "\n";
    if (datagram.size() != kRecordSize) text += "size " + std::to_string(datagram.size()) + "\n";
    text += recordText(record);
    std::fputs(text.c_str(), stdout);
    // Lets a reader on a pipe see each record as it arrives instead of at exit.
    std::fflush(stdout);
}

}  // namespace

int clientMain(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs(
            "usage: cwmp_client [--event N] [--reset PORT]... [--test-request N] "
            "[--test-kind N]\n"
            "       [--select0 N] [--select1 N] [--word OFFSET=VALUE]... [--listen N] "
            "[--timeout MS]\n"
            "       (--event or --listen is needed)\n",
            stderr);
        return kFailed;
    }
    const std::string clientPath = onu::rootedPath(kClientPath);
    const std::string daemonPath = onu::rootedPath(kDaemonPath);
    const std::optional<sockaddr_un> client = address(clientPath);
    const std::optional<sockaddr_un> daemon = address(daemonPath);
    if (!client || !daemon) return kFailed;

    Channel channel;
    if (!channel.bind(clientPath, *client)) return kFailed;
    // An event adds one record for its answer: --event 1 --listen 2 waits for three.
    long expected = options->listen;
    if (options->event) {
        unsigned char record[kRecordSize] = {};
        onu::storeBigEndian(record, *options->event, 4);
        for (const auto& [offset, value] : options->words)
            onu::storeBigEndian(record + offset, value, 4);
        if (!channel.send(record, daemonPath, *daemon)) return kFailed;
        ++expected;
    }
    for (long i = 0; i < expected; ++i) {
        // Each record gets the full timeout afresh, so the whole run may take `expected` times as
        // long.
        const auto datagram = channel.receive(options->timeoutMs);
        if (!datagram) {
            std::fprintf(stderr, "cwmp_client: no record within %ld ms\n", options->timeoutMs);
            return kNoRecord;
        }
        print(*datagram, i == 0);
    }
    return 0;
}

}  // namespace cwmp
