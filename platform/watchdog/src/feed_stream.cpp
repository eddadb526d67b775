// Cutting the watchdog's byte stream into feeds and bad runs.
#include "watchdog/feed_stream.h"

namespace watchdog {

void FeedStream::push(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t at = 0;
    while (at < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(at);
        if (rest.substr(0, kFeed.size()) == kFeed) {
            sink_(true, {});
            at += kFeed.size();
            continue;
        }
        if (rest.size() < kFeed.size() && kFeed.substr(0, rest.size()) == rest) break;
        // Not a feed: the bad run goes up to where the next one could start.
        std::size_t next = rest.find(kFeed[0], 1);
        if (next == std::string_view::npos) next = rest.size();
        sink_(false, rest.substr(0, next));
        at += next;
    }
    pending_.erase(0, at);
}

void FeedStream::finish() {
    if (!pending_.empty()) sink_(false, pending_);
    pending_.clear();
}

}  // namespace watchdog
