// The watchdog's view of what the call manager writes to it: a byte stream cut into feeds,
// the four bytes "123" and a NUL, and runs of anything else.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace watchdog {

inline constexpr std::string_view kFeed{"123\0", 4};

class FeedStream {
  public:
    // Called once per feed, or with the bytes of a run that is not one.
    using Sink = std::function<void(bool feed, std::string_view bad)>;

    explicit FeedStream(Sink sink) : sink_(std::move(sink)) {}

    // Takes the next bytes as they arrived; a feed split across reads is still one feed.
    void push(std::string_view bytes);

    // The stream has ended: bytes of an unfinished feed are reported as bad.
    void finish();

  private:
    std::string pending_;
    Sink sink_;
};

}  // namespace watchdog
