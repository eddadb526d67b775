// Cutting the control FIFO's byte stream into command lines, whatever the chunking.
#include "callmgr/fifo_line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using callmgr::FifoLineBuffer;

// Chunks go through the buffer in order, and the finished lines and the drop counts of the
// separate feeds are gathered into one result to compare. The buffer keeps an unfinished line
// between feeds, so a test can call this again on the same buffer to go on with that line. The
// count is added to, so the caller must start it at zero.
std::vector<std::string> feedAll(FifoLineBuffer& buffer, const std::vector<std::string>& chunks,
                                 int* dropped = nullptr) {
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        FifoLineBuffer::Result result = buffer.feed(chunk);
        lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        if (dropped) *dropped += result.dropped;
    }
    return lines;
}

TEST(FifoLineBuffer, SameLinesWhereverTheReadsEnd) {
    const std::string text = "1\ns\n\n123#\nproducttest enable\n";
    const std::vector<std::string> expected = {"1", "s", "123#", "producttest enable"};
    // The cut runs from 0 to the full size, so an empty first and an empty last chunk are covered
    // too.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        FifoLineBuffer buffer;
        EXPECT_EQ(feedAll(buffer, {text.substr(0, cut), text.substr(cut)}), expected)
            << "cut at " << cut;
        EXPECT_TRUE(buffer.pending().empty());
    }
}

TEST(FifoLineBuffer, UnfinishedLineWaitsForItsNewline) {
    FifoLineBuffer buffer;
    EXPECT_TRUE(feedAll(buffer, {"12", "3"}).empty());
    EXPECT_EQ(buffer.pending(), "123");
    EXPECT_EQ(feedAll(buffer, {"#\n"}), std::vector<std::string>{"123#"});
    buffer.feed("x");
    // Without the clear, the "x" would still be pending and the next line would come out as "xq".
    buffer.clear();
    EXPECT_EQ(feedAll(buffer, {"q\n"}), std::vector<std::string>{"q"});
}

TEST(FifoLineBuffer, OverLongLineIsDroppedAndTheNextKept) {
    const std::string longest(FifoLineBuffer::kMaxLine, '5');
    const std::string tooLong(FifoLineBuffer::kMaxLine + 1, '5');
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        int dropped;
    };
    // A line of exactly kMaxLine characters passes and one more drops it. A drop counts once per
    // line, however many chunks it spans: in the last row three long chunks and "tail" are one
    // line.
    const Case cases[] = {
        {{longest + "\n"}, {longest}, 0},
        {{tooLong + "\nq\n"}, {"q"}, 1},
        {{tooLong.substr(0, 100), tooLong.substr(100), "\ns\n"}, {"s"}, 1},
        // A writer that never ends its line: the buffer stays bounded, the next line counts.
        {{tooLong, tooLong, tooLong, "tail\nx\n"}, {"x"}, 1},
    };
    for (const Case& c : cases) {
        FifoLineBuffer buffer;
        int dropped = 0;
        EXPECT_EQ(feedAll(buffer, c.chunks, &dropped), c.lines);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_LE(buffer.pending().size(), FifoLineBuffer::kMaxLine);
    }
}

}  // namespace
