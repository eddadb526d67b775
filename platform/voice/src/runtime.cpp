// Process-wide line simulator: set-up from the environment, locking, journal.
#include "runtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "feature_word.h"
#include "script_line.h"
#include "virtual_clock.h"

namespace voicesim {

// Holds the process's one simulator and brings it up to date whenever a library call enters.
// enter() takes the mutex, sets up on first use, queues what the control socket received and then
// applies the commands that are due; the caller keeps the returned lock while it works and
// journals. Script lines and control lines go through the same parser into the same queue. Set-up
// errors are reported and the simulator carries on without the failed part.
Runtime& Runtime::instance() {
    // Never destroyed: the call manager's second thread may still print while the process
    // exits.
    static Runtime* const runtime = new Runtime;
    return *runtime;
}

std::unique_lock<std::mutex> Runtime::enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_) setUp();
    // Read before apply(), so a command that is due at once already takes effect for this call.
    for (const std::string& line : control_.receive()) {
        if (std::string error = command(line); !error.empty()) {
            report("control socket: " + error);
        }
    }
    // A value here is the exit status of a due `end` command.
    if (const std::optional<int> status = sim_.apply(now())) {
        write(entry("end").num("status", *status));
        control_.close();
        // _exit skips the usual flushing and destructors, so buffered output has to be written out
        // first.
        std::fflush(nullptr);
        _exit(*status);
    }
    return lock;
}

void Runtime::reset() {
    // Locks directly instead of through enter(), which would apply due commands to the state about
    // to be dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    tearDown();
    setUp();
}

void Runtime::setUp() {
    ready_ = true;
    // The clock comes first because journal entries may carry its time. Its error is held back
    // until the journal is open, so that it is recorded there too.
    const char* clockError = vclock::configure();
    if (const char* path = std::getenv("VOICE_JOURNAL"); path && *path) {
        journalFd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (journalFd_ < 0) report(std::string("journal ") + path + ": " + std::strerror(errno));
    }
    if (clockError) report(clockError);
    FeatureWord feature = featureWordFromEnvironment();
    for (const std::string& error : feature.errors) report(error);
    feature_[0] = feature.word[0];
    feature_[1] = feature.word[1];
    channels_ = channelCount(feature_);
    const char* rtp = std::getenv("VOICE_RTP");
    media_.enable(rtp && std::strcmp(rtp, "1") == 0);
    if (rtp && *rtp && std::strcmp(rtp, "0") != 0 && std::strcmp(rtp, "1") != 0) {
        report("VOICE_RTP must be 0 or 1; no media is sent");
    }
    if (const char* ms = std::getenv("VOICE_CALLER_ID_MS"); ms && *ms) {
        char* end = nullptr;
        const long long value = std::strtoll(ms, &end, 10);
        // The number must fill the whole text: "200ms" stops at the "m" and is refused, as are 0
        // and negative values.
        if (*end == '\0' && value > 0)
            sim_.setCallerIdMs(value);
        else
            report("VOICE_CALLER_ID_MS must be a positive number of ms; 200 is used");
    }
    if (const char* path = std::getenv("VOICE_SCRIPT"); path && *path) loadScript(path);
    if (const char* path = std::getenv("VOICE_CONTROL"); path && *path) {
        if (std::string error = control_.open(path); !error.empty()) report(error);
    }
}

void Runtime::tearDown() {
    control_.close();
    if (journalFd_ >= 0) ::close(journalFd_);
    journalFd_ = -1;
    // A fresh simulator drops the queued commands along with the line state.
    sim_ = LineSimulator();
    media_.clear();
    ready_ = false;
}

// A bad line is reported with its number and skipped, and does not move the time that later lines
// build on.
void Runtime::loadScript(const char* path) {
    std::ifstream in(path);
    if (!in) {
        report(std::string("script ") + path + ": " + std::strerror(errno));
        return;
    }
    std::string text;
    int64_t previous = 0;
    for (int number = 1; std::getline(in, text); ++number) {
        const ParsedLine line = parseLine(text);
        if (!line.error.empty()) {
            report(std::string("script ") + path + ":" + std::to_string(number) + ": " +
                   line.error);
            continue;
        }
        if (line.commands.empty()) continue;
        // The lines "@100 ...", "+50 ..." and one without a prefix fall due at 100, 150 and 150
        // ms. The first line counts from 0.
        previous = dueTime(line, previous);
        for (const Command& c : line.commands) {
            // A full queue ends the loading; what was queued before stays.
            if (!sim_.schedule(previous, c)) {
                report(std::string("script ") + path + ":" + std::to_string(number) +
                       ": too many queued commands");
                return;
            }
        }
    }
}

std::string Runtime::command(std::string_view text) {
    const ParsedLine line = parseLine(text);
    if (!line.error.empty()) return line.error;
    // Relative times count from the moment of arrival: "+50" received at 1000 ms is due at 1050.
    const int64_t due = dueTime(line, now());
    for (const Command& c : line.commands) {
        if (!sim_.schedule(due, c)) return "too many queued commands";
    }
    return {};
}

int64_t Runtime::now() const {
    return vclock::elapsedMs();
}

JsonObject Runtime::entry(const char* call) const {
    JsonObject json;
    if (vclock::isVirtual()) json.num("t", vclock::elapsedMs());
    json.str("call", call);
    return json;
}

void Runtime::write(const JsonObject& entry) {
    if (journalFd_ < 0) return;
    const std::string line = entry.done() + "\n";
    // O_APPEND and one write per entry: lines of several processes never interleave.
    if (::write(journalFd_, line.data(), line.size()) < 0) {
        // Printed directly, because report() would call write() again.
        std::fprintf(stderr, "voiceapi: journal write failed: %s\n", std::strerror(errno));
    }
}

// Goes to stderr as well, so the error is still seen when no journal is open.
void Runtime::report(const std::string& error) {
    std::fprintf(stderr, "voiceapi: %s\n", error.c_str());
    write(entry("error").str("text", error.c_str()));
}

}  // namespace voicesim
