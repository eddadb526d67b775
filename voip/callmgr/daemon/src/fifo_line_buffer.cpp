// Cutting the control FIFO's byte stream into command lines.
#include "callmgr/fifo_line_buffer.h"

namespace callmgr {

// Joins bytes from successive calls into newline-ended lines, returning the complete ones and
// keeping an unfinished tail in pending_. A line over kMaxLine is discarded up to its newline and
// counted once, even when it arrives in pieces; empty lines are skipped.
FifoLineBuffer::Result FifoLineBuffer::feed(std::string_view bytes) {
    Result result;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!dropping_) {
            if (pending_.size() + piece.size() > kMaxLine) {
                pending_.clear();
                dropping_ = true;
            } else {
                pending_.append(piece);
            }
        }
        if (end == std::string_view::npos) break;
        if (dropping_) {
            ++result.dropped;
            dropping_ = false;
        } else if (!pending_.empty()) {
            result.lines.push_back(std::move(pending_));
        }
        // A moved-from string has unspecified contents, so it is emptied before the next line.
        pending_.clear();
        bytes.remove_prefix(end + 1);
    }
    return result;
}

void FifoLineBuffer::clear() {
    pending_.clear();
    dropping_ = false;
}

}  // namespace callmgr
