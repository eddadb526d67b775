// MD5 digest: RFC 1321 test vectors, chunked feeding, state clearing, and agreement with
// the system's md5sum on random inputs fed in random pieces.
#include "onu/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "onu/testing/temp_root.h"

namespace {

// Digests are compared as lowercase hex text, the form in which both the RFC vectors and md5sum
// give them. One helper runs a whole start, feed and finish cycle on an input cut into chosen
// pieces, so the same bytes can be hashed whole or split and must give equal text. The clearing
// test drives the state itself, because it inspects the raw bytes afterwards. The random test
// passes its input through a temporary file to an external process, which supplies the expected
// digest.
std::string toHex(const std::uint8_t digest[16]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

// Digest of `data` fed in pieces of the given sizes (the rest in one last piece).
std::string digestInPieces(const std::string& data, const std::vector<std::size_t>& pieces) {
    sipc_md5_state ctx;
    sipc_md5_start(&ctx);
    std::size_t at = 0;
    for (std::size_t n : pieces) {
        // Clamping lets callers list more bytes than there are: 55 bytes with pieces 1, 7, 50 are
        // fed as 1, 7, 47, and the last feed below gets length 0.
        n = std::min(n, data.size() - at);
        sipc_md5_feed(&ctx, data.data() + at, n);
        at += n;
    }
    sipc_md5_feed(&ctx, data.data() + at, data.size() - at);
    std::uint8_t digest[16];
    sipc_md5_finish(digest, &ctx);
    return toHex(digest);
}

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        const char* input;
        const char* digest;
    } kVectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890"
         "123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : kVectors) {
        EXPECT_EQ(digestInPieces(v.input, {}), v.digest) << '"' << v.input << '"';
    }
}

TEST(Md5, PiecesGiveTheSameDigestAsOneFeed) {
    EXPECT_EQ(digestInPieces("abc", {1}), "900150983cd24fb0d6963f7d28e17f72");
    const std::string bytes65(65, 'x');
    // 64 bytes fill exactly one MD5 block, so the last byte has to start a new one.
    EXPECT_EQ(digestInPieces(bytes65, {64}), digestInPieces(bytes65, {}));
    // Padding boundaries: 55, 56 and 63 bytes need one or two final blocks.
    for (std::size_t n : {55u, 56u, 63u, 64u, 119u, 120u}) {
        const std::string data(n, 'q');
        EXPECT_EQ(digestInPieces(data, {1, 7, 50}), digestInPieces(data, {})) << n;
    }
}

TEST(Md5, FinishClearsTheState) {
    sipc_md5_state ctx;
    sipc_md5_start(&ctx);
    // 35 bytes are less than a 64-byte block, so the input is still buffered when finish runs.
    sipc_md5_feed(&ctx, "some input that stays in the buffer", 35);
    std::uint8_t digest[16];
    sipc_md5_finish(digest, &ctx);
    const auto* raw = reinterpret_cast<const unsigned char*>(&ctx);
    // The check spans the whole object, so clearing only some of its fields would fail here.
    for (std::size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
}

std::string md5sumOf(const std::string& path) {
    const std::string command = "md5sum '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    char line[128] = {};
    if (!std::fgets(line, sizeof line, pipe.get())) return {};
    // The digest is the first 32 characters of the line, so the result has length 0 or 32.
    return std::string(line, 32);
}

TEST(Md5, AgreesWithMd5sumOnRandomInputsInRandomPieces) {
    onu::testing::TempDir dir;
    const std::string path = (dir / "input.bin").string();
    std::mt19937 rng(20261216);
    for (int round = 0; round < 25; ++round) {
        // The first five rounds stay near the one- and two-block limits (64 and 128 bytes); later
        // ones span many blocks.
        std::uniform_int_distribution<std::size_t> sizeDist(0, round < 5 ? 130 : 20000);
        std::string data(sizeDist(rng), '\0');
        for (char& c : data) c = static_cast<char>(rng() & 0xFF);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // md5sum opens it.
        std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));

        std::vector<std::size_t> pieces;
        std::uniform_int_distribution<std::size_t> pieceDist(0, 200);
        // The sum may overshoot the data, and pieces may be 0; digestInPieces clamps the excess.
        for (std::size_t total = 0; total < data.size();) {
            pieces.push_back(pieceDist(rng));
            total += pieces.back();
        }
        const std::string expected = md5sumOf(path);
        ASSERT_EQ(expected.size(), 32u) << "md5sum did not run";
        EXPECT_EQ(digestInPieces(data, pieces), expected) << "round " << round;
    }
}

}  // namespace
