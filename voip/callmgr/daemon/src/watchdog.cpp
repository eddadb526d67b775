// The watchdog the daemon feeds: command line, opening, feeding.
#include "callmgr/watchdog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "phonecore/uglib.h"

namespace callmgr {
namespace {

// Keeps an outside watchdog content by writing a fixed message to a pipe or FIFO.
// parseWatchdogOptions checks the command line, openWatchdog turns the options into a descriptor
// and period, and feedWatchdog does one write, to be repeated at the interval from
// watchdogIntervalMs. A period of 0 or less, or a negative descriptor, turns feeding into a no-op.
constexpr char kFeed[4] = {'1', '2', '3', '\0'};
constexpr int kStrangeDescriptor = 4096;
constexpr unsigned kMaxPeriod = 86400;

// A whole decimal number that fits an int.
bool readInt(const char* text, int& value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    // Trailing text such as "12s" is refused because end stops at the "s". The INT bounds matter
    // where long is wider than int. value stays untouched on failure.
    if (*end != '\0' || errno != 0 || number < INT_MIN || number > INT_MAX) return false;
    value = static_cast<int>(number);
    return true;
}

}  // namespace

const char* watchdogUsage() {
    return "usage: solar [-wdt <descriptor> <period> | -wdt_fifo <path> <period>]\n"
           "  -wdt       feed the watchdog through an inherited pipe descriptor\n"
           "  -wdt_fifo  feed the watchdog through a FIFO\n"
           "  period     the watchdog's period in seconds (fed every 2 x period / 5 s)\n";
}

bool parseWatchdogOptions(int argc, const char* const* argv, WatchdogOptions& options,
                          std::string& error) {
    options = {};
    // Anything but exactly three arguments counts as running without a watchdog, not as an error;
    // the arguments are not looked at.
    if (argc != 4) return true;
    const std::string option = argv[1];
    // The period is read before the option name is examined, so a bad period is reported first
    // even for an unknown option.
    if (!readInt(argv[3], options.period)) {
        error = std::string("the period is not a number: ") + argv[3];
        return false;
    }
    if (option == "-wdt") {
        if (!readInt(argv[2], options.fd) || options.fd < 0) {
            error = std::string("the watchdog descriptor is not a number: ") + argv[2];
            return false;
        }
        // F_GETFD has no side effect and fails for a closed descriptor, so a wrong number is
        // reported at startup instead of at the first feed.
        if (fcntl(options.fd, F_GETFD) < 0) {
            error = "the watchdog descriptor " + std::to_string(options.fd) + " is not open";
            return false;
        }
        options.kind = WatchdogOptions::Kind::pipe;
        return true;
    }
    if (option == "-wdt_fifo") {
        if (argv[2][0] == '\0') {
            error = "the watchdog FIFO path is empty";
            return false;
        }
        options.path = argv[2];
        options.kind = WatchdogOptions::Kind::fifo;
        return true;
    }
    error = "unknown option " + option;
    return false;
}

// Succeeds with a reset watchdog when none was asked for, so false means only that the FIFO could
// not be opened.
bool openWatchdog(const WatchdogOptions& options, Watchdog& watchdog) {
    watchdog = {};
    if (options.kind == WatchdogOptions::Kind::none) return true;
    watchdog.period = options.period;
    if (options.kind == WatchdogOptions::Kind::pipe) {
        std::printf("watch dog pipe mode ");
        std::fflush(stdout);
        if (options.fd > kStrangeDescriptor)
            QLX_SIP_LOG(QLX_LOG_INFO, "VoIP:Error: a strange pipe-number = %d\n", options.fd);
        watchdog.fd = options.fd;
    } else {
        QLX_SIP_LOG(QLX_LOG_INFO, "VoIP:watch dog fifo  mode \n");
        // Opened in blocking mode, so this waits until a reader has the FIFO open. With O_NONBLOCK
        // already set here, the open would fail when no reader is there yet, which is why the flag
        // is added afterwards.
        watchdog.fd = open(options.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (watchdog.fd < 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "VoIP:can't open fifo '%s'\n", options.path.c_str());
            return false;
        }
        // A watchdog that stops reading must not stop the daemon in a write.
        fcntl(watchdog.fd, F_SETFL, fcntl(watchdog.fd, F_GETFL) | O_NONBLOCK);
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "QLX_WATCHDOG_period is %d\n", watchdog.period);
    // The cast makes negative periods very large, so one comparison covers both ends: -1 becomes
    // 4294967295. The period is only logged, not refused.
    if (static_cast<unsigned>(watchdog.period) > kMaxPeriod)
        QLX_SIP_LOG(QLX_LOG_INFO, "VoIP:Watchdog: an illegal timeout = %d\n", watchdog.period);
    return true;
}

void feedWatchdog(Watchdog& watchdog) {
    if (watchdog.period <= 0 || watchdog.fd < 0) return;
    // Four bytes are sent, the closing zero included; a shorter write counts as a failure.
    const ssize_t written = write(watchdog.fd, kFeed, sizeof kFeed);
    if (written == static_cast<ssize_t>(sizeof kFeed)) {
        watchdog.failed = false;
        return;
    }
    // Only the first failure of a row is logged; a complete write clears the mark, so a later
    // failure is logged again.
    if (!watchdog.failed)
        QLX_SIP_LOG(QLX_LOG_ERROR, "watchdog feed failed: %s\n",
                    written < 0 ? std::strerror(errno) : "short write");
    watchdog.failed = true;
}

// Two fifths of the period, cut to whole seconds because the division comes before the scaling: 30
// gives 12000 ms, and 7 gives 14 / 5 = 2, so 2000 ms. The long long arithmetic keeps large periods
// from overflowing before the cap at UINT_MAX, and negative ones give 0.
unsigned watchdogIntervalMs(int period) {
    const long long ms = 2LL * period / 5 * 1000;
    if (ms <= 0) return 0;
    return ms > UINT_MAX ? UINT_MAX : static_cast<unsigned>(ms);
}

}  // namespace callmgr
