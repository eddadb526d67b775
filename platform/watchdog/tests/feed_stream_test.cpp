// The watchdog's byte stream: feeds found across read boundaries, anything else reported
// as bad runs that end where the next feed could start.
#include "watchdog/feed_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The events of `reads` pushed one after another: "F" per feed, "B:<bytes>" per bad run.
std::vector<std::string> events(const std::vector<std::string>& reads) {
    std::vector<std::string> out;
    watchdog::FeedStream stream([&](bool feed, std::string_view bad) {
        out.push_back(feed ? "F" : "B:" + std::string(bad));
    });
    for (const std::string& r : reads) stream.push(r);
    stream.finish();
    return out;
}

using namespace std::string_literals;

TEST(FeedStream, CutsFeedsAndBadRuns) {
    const struct {
        std::vector<std::string> reads;
        std::vector<std::string> expected;
    } cases[] = {
        {{"123\0"s}, {"F"}},
        {{"123\0"s + "123\0"s}, {"F", "F"}},
        {{"1"s, "23"s, "\0"s}, {"F"}},             // split across reads
        {{"ABCD123\0"s}, {"B:ABCD", "F"}},         // garbage, then in step again
        {{"124\0"s}, {"B:124\0"s}},                // near miss
        {{"1123\0"s}, {"B:1", "F"}},               // resynchronised on the next '1'
        {{"123"s}, {"B:123"}},                     // unfinished at the end
        {{"123\n"s, "123\0"s}, {"B:123\n", "F"}},  // a text line instead
        {{"\0\0\0\0"s}, {"B:\0\0\0\0"s}},
    };
    for (const auto& c : cases) EXPECT_EQ(events(c.reads), c.expected) << c.reads[0];
}

}  // namespace
