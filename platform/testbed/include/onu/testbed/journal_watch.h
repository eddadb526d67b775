// Test support: waiting for a line to appear in a growing file (a voice journal, a log), as
// journal-wait.sh does from a shell. Each wait looks only at lines after the last one found.
//
//   onu::testbed::JournalWatch journal(root / "voice.jsonl");
//   auto ring = journal.waitFor("\"call\":\"vnh_SetRingFxs\".*\"ring\":1", 3s);
//   ASSERT_TRUE(ring) << "no ring";
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace onu::testbed {

class JournalWatch {
  public:
    explicit JournalWatch(std::filesystem::path file) : file_(std::move(file)) {}

    // The first line after the last one found that matches the extended regular expression
    // `regex`, waiting up to `timeout`; none when it did not come.
    std::optional<std::string> waitFor(const std::string& regex, std::chrono::milliseconds timeout);

    // Lines before this one (1-based) are no longer looked at.
    long position() const { return after_; }
    // Looks only at lines written from now on.
    void skipToEnd();

  private:
    std::filesystem::path file_;
    long after_ = 0;
};

}  // namespace onu::testbed
