// Cutting the control FIFO's byte stream into command lines.
//
// Writers put one command per line into the FIFO, but a read may end anywhere: in the
// middle of a line, or after several. FifoLineBuffer keeps the unfinished end of one read
// and joins it to the next, so a command is run only once its newline has arrived, whole,
// whatever the chunking. Empty lines give no command. A line longer than kMaxLine is
// dropped up to its newline (the caller is told once per dropped line), so a writer that
// never sends a newline cannot make the buffer grow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace callmgr {

class FifoLineBuffer {
  public:
    // The longest command line kept; longer ones are dropped.
    static constexpr std::size_t kMaxLine = 255;

    // What one chunk of bytes gave: the lines it completed, in order, and how many
    // over-long lines it finished dropping.
    struct Result {
        std::vector<std::string> lines;
        int dropped = 0;
    };

    // Adds the bytes of one read.
    Result feed(std::string_view bytes);
    // The bytes of the line not yet finished (for tests and logs).
    std::string_view pending() const { return pending_; }
    // Forgets the unfinished line (the FIFO was opened anew).
    void clear();

  private:
    std::string pending_;
    bool dropping_ = false;  // inside an over-long line, up to its newline
};

}  // namespace callmgr
