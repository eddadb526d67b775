// The one line simulator of the process behind the library's calls: set up from the
// environment on first use, locked around every call, fed from the script file and the
// control socket, and writing the journal.
//
//   VOICE_SCRIPT   script file of timed commands, read at start (see script_line.h)
//   VOICE_CONTROL  path of the control socket for voicectl
//   VOICE_JOURNAL  file the calls are appended to, one JSON object per line
//   VOICE_CLOCK    "virtual" for the virtual clock (see virtual_clock.h)
//   VOICE_FXS ...  the feature word (see feature_word.h)
//   VOICE_RTP      "1": running RTP sessions send and count packets (see rtp_media.h)
//   VOICE_CALLER_ID_MS  how long a caller ID takes to send, in ms (default 200)
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "control_socket.h"
#include "json_object.h"
#include "line_simulator.h"
#include "rtp_media.h"

namespace voicesim {

class Runtime {
  public:
    static Runtime& instance();

    // Takes the lock, sets the simulator up on first use, reads the control socket and
    // applies the commands that are due. An `end` command that is due ends the process
    // here with its exit status.
    std::unique_lock<std::mutex> enter();

    // Forgets everything and sets the simulator up again from the environment.
    void reset();

    // Queues one command line arriving now; an error text for a bad line, else empty.
    // Call with the lock held.
    std::string command(std::string_view line);

    LineSimulator& sim() { return sim_; }
    RtpMedia& media() { return media_; }
    const uint32_t (&feature() const)[2] { return feature_; }
    int64_t now() const;
    bool validChannel(int chid) const { return chid >= 0 && chid < channels_; }

    // A journal entry for `call`, stamped with the virtual time when that clock runs.
    JsonObject entry(const char* call) const;
    void write(const JsonObject& entry);

  private:
    Runtime() = default;
    void setUp();
    void tearDown();
    void loadScript(const char* path);
    void report(const std::string& error);

    std::mutex mutex_;
    bool ready_ = false;
    LineSimulator sim_;
    RtpMedia media_;
    ControlSocket control_;
    int journalFd_ = -1;
    uint32_t feature_[2] = {0, 0};
    int channels_ = 0;
};

// Which results a journal entry shows: failures only (a status), or every one (an answer).
enum class ShowResult { IfFailed, Always };

// Runs `body` (entry, runtime) -> result under the lock and journals the entry it filled
// with the result as `show` says.
template <typename Body>
int journaled(const char* call, Body&& body, ShowResult show = ShowResult::IfFailed) {
    Runtime& runtime = Runtime::instance();
    const auto lock = runtime.enter();
    JsonObject entry = runtime.entry(call);
    const int result = body(entry, runtime);
    if (result != 0 || show == ShowResult::Always) entry.num("result", result);
    runtime.write(entry);
    return result;
}

// For polls: `body` (entry, runtime) -> true when it delivered something, which alone is
// journaled. Returns 0, or -1 when the body says the call was bad.
template <typename Body>
int polled(const char* call, Body&& body) {
    Runtime& runtime = Runtime::instance();
    const auto lock = runtime.enter();
    JsonObject entry = runtime.entry(call);
    bool bad = false;
    if (body(entry, runtime, bad)) runtime.write(entry);
    return bad ? -1 : 0;
}

}  // namespace voicesim
