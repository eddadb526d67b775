// wdt_listen's command line and read loop.
#include "watchdog/listen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "watchdog/feed_stream.h"

namespace watchdog {
namespace {

// Turns the bytes of a FIFO or an inherited descriptor into one timed line per event on standard
// output, and sums up the session in the exit status. listenMain parses the options, gets a
// non-blocking descriptor and passes both to run, which polls, reads and pushes the bytes into a
// FeedStream. The stream's callback prints the events and leaves the last feed's time and a
// bad-bytes flag for the loop, which needs them for the gap check and the final status.
constexpr const char* kUsageText =
    "usage: wdt_listen (--fifo PATH | --fd N) [--period MS] [--duration MS]\n";

// A gap returns kGap at once, even when bad bytes were printed before it; kFailed covers refused
// options, an unusable descriptor and a poll error.
enum Status { kClean = 0, kBadBytes = 1, kFailed = 2, kGap = 3 };

struct Options {
    std::string fifo;
    int fd = -1;
    long periodMs = 0;    // 0: no gap check
    long durationMs = 0;  // 0: until the writer closes
};

std::optional<long> number(const char* text, long min, long max) {
    long value = 0;
    const std::string_view s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "5ms"; empty or overflowing text already sets the error.
    if (error != std::errc() || end != s.data() + s.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const char* value = argv[++i];
        std::optional<long> n;
        if (option == "--fifo") {
            options.fifo = value;
            continue;
        }
        // A known option with a bad number matches no later name either, so it falls through to
        // the same refusal as an unknown option.
        if (option == "--fd" && (n = number(value, 0, 65535))) {
            options.fd = static_cast<int>(*n);
        } else if (option == "--period" && (n = number(value, 1, 86400000))) {
            options.periodMs = *n;
        } else if (option == "--duration" && (n = number(value, 1, 86400000))) {
            options.durationMs = *n;
        } else {
            return std::nullopt;
        }
    }
    // True when both sources are given or neither is: exactly one must be chosen.
    if (options.fifo.empty() == (options.fd < 0)) return std::nullopt;
    return options;
}

// The FIFO opened for reading without waiting for a writer (created when missing); -1 with
// a message when that fails.
int openFifo(const std::string& path) {
    // An existing path is accepted here whatever it is; the S_ISFIFO check after the open sorts
    // out directories and plain files.
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "wdt_listen: mkfifo %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    struct stat st {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        std::fprintf(stderr, "wdt_listen: %s: %s\n", path.c_str(),
                     fd < 0 ? std::strerror(errno) : "not a FIFO");
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

class Clock {
  public:
    long elapsedMs() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int run(const Options& options, int fd) {
    const Clock clock;
    bool sawBad = false;
    // -1 until the first feed, so a slow start never counts as a gap. Bad bytes do not move it.
    long lastFeed = -1;
    FeedStream stream([&](bool feed, std::string_view bad) {
        const long now = clock.elapsedMs();
        if (feed) {
            std::printf("123 %ld\n", now);
            lastFeed = now;
            return;
        }
        sawBad = true;
        std::string hex;
        char digits[3];
        for (const char c : bad) {
            // Without the cast, a byte such as 0x80 would be sign-extended where char is signed
            // and print as "ff".
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
            hex += digits;
        }
        std::printf("bad %s %ld\n", hex.c_str(), now);
    });
    // One and a half periods: 200 gives 300, and 0 stays 0, which turns the check off.
    const long gapLimit = options.periodMs + options.periodMs / 2;
    for (;;) {
        const long now = clock.elapsedMs();
        if (options.durationMs && now >= options.durationMs) break;
        if (gapLimit && lastFeed >= 0 && now - lastFeed > gapLimit) {
            std::printf("gap %ld %ld\n", now - lastFeed, now);
            return kGap;
        }
        long wait = options.durationMs ? options.durationMs - now : 1000;
        // The extra millisecond matches the strict comparison above: with a feed at 100, a limit
        // of 300 and now 150, the wait is 251, so poll times out at 401, when 301 exceeds 300.
        if (gapLimit && lastFeed >= 0) wait = std::min(wait, lastFeed + gapLimit + 1 - now);
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(std::max(wait, 1L)));
        if (n < 0 && errno != EINTR) {
            std::fprintf(stderr, "wdt_listen: poll: %s\n", std::strerror(errno));
            return kFailed;
        }
        // After a timeout or a signal the loop goes back to test the duration and the gap against
        // a fresh time.
        if (n <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            stream.push(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        break;  // the writer closed
    }
    // Must run before sawBad is read: a feed left incomplete at the end is reported as bad bytes
    // here.
    stream.finish();
    return sawBad ? kBadBytes : kClean;
}

}  // namespace

int listenMain(int argc, char** argv) {
    // Line buffering lets a reader on a pipe see each event as it happens, not when a block fills.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs(kUsageText, stderr);
        return kFailed;
    }
    int fd = options->fd;
    if (!options->fifo.empty()) {
        fd = openFifo(options->fifo);
    } else if (fcntl(fd, F_GETFD) < 0) {
        std::fprintf(stderr, "wdt_listen: descriptor %d is not open\n", fd);
        fd = -1;
    } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (fd < 0) return kFailed;
    return run(*options, fd);
}

}  // namespace watchdog
