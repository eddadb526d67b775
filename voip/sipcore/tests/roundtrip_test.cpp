// Parse, serialize, parse again: over the typical messages of tests/messages the two
// records are equal field by field, and the second serialization equals the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "message_dump.h"
#include "parse_support.h"
#include "sipcore/replaces.h"
#include "sipcore/serializer.h"

namespace {

std::vector<std::filesystem::path> messageFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(ONU_SOURCE_DIR "/voip/sipcore/tests/messages"))
        files.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the runs and their failure output
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the CRLF line ends and body bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SipRoundTrip, ParseSerializeParseKeepsEveryField) {
    auto files = messageFiles();
    // Keeps the test from passing with nothing checked when the directory is empty or has lost
    // files.
    ASSERT_GE(files.size(), 30u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string original = readFile(file);
        int status = 0;
        auto first = sipc_test::parse(original, &status);
        ASSERT_EQ(status, 0);
        sipc_test::OwnedText text;
        std::size_t length = 0;
        ASSERT_EQ(sipc_message_format(first.get(), text.out(), &length), 0);
        // Built from the reported length rather than up to a terminator, so a zero byte in a body
        // would not cut the text short.
        std::string serialized(text.get(), length);
        auto second = sipc_test::parse(serialized, &status);
        ASSERT_EQ(status, 0) << serialized;
        // Replaces is read into its field but, by design, not written back.
        sipc_replaces_record* replaces = first->replaces;
        // Detached for the comparison only and put back right after, so that the first record owns
        // it again when it is destroyed.
        first->replaces = nullptr;
        EXPECT_EQ(sipc_test::messageDump(second.get()), sipc_test::messageDump(first.get()));
        first->replaces = replaces;
        EXPECT_EQ(second->replaces, nullptr);
        // Counts what follows the first blank line, 4 being the length of its separator: with 300
        // bytes in all and the separator at 280, the body has 16. The written Content-Length must
        // match this.
        std::size_t bodyLength = serialized.size() - serialized.find("\r\n\r\n") - 4;
        EXPECT_EQ(std::string(second->content_length->value), std::to_string(bodyLength));
        sipc_test::OwnedText again;
        ASSERT_EQ(sipc_message_format(second.get(), again.out(), &length), 0);
        EXPECT_EQ(std::string(again.get(), length), serialized);
    }
}

}  // namespace
