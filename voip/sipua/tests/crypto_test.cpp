// AES-128, Milenage and the Digest computations against their published vectors, and
// the AKA password with the network's MAC check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sipcore/auth.h"
#include "sipua/aes128.h"
#include "sipua/milenage.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_digest.h"

namespace {

// Checks the crypto from the bottom up: the AES block cipher, then the Milenage functions built on
// it, then the AKA password and the Digest answer that use their results. Small helpers turn hex
// text into bytes and back, and write base64, so expected values can stand as text. The TestSet1
// fixture holds one set of inputs and installs its OP, which is state kept outside the fixture and
// has to be reset afterwards. From the same inputs networkNonce plays the network's side, with a
// correct or a spoiled MAC, and the AKA tests feed its nonce to the code that answers.
std::vector<std::uint8_t> bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes the high half of each byte first and in lower case, so 0x69 becomes "69"; expected texts
// must be lower case too.
std::string hex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0x0f];
    }
    return out;
}

// Packs three bytes into 24 bits and writes them as four 6-bit characters, with '=' where the
// input ran out. The 32-byte nonce below makes ten full groups and one of two bytes: 44
// characters, the last one '='.
std::string base64(const std::vector<std::uint8_t>& data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(data[i]) << 16;
        if (i + 1 < data.size()) group |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) group |= data[i + 2];
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += i + 1 < data.size() ? kAlphabet[group >> 6 & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

TEST(Aes128, EncryptsTheAppendixC1Block) {
    const auto key = bytes("000102030405060708090a0b0c0d0e0f");
    const auto plain = bytes("00112233445566778899aabbccddeeff");
    std::uint8_t cipher[16];
    // Installs the key in the module's shared schedule, which aes128_encrypt_block then uses
    // without being given a key.
    aes128_set_key(key.data());
    aes128_encrypt_block(plain.data(), cipher);
    EXPECT_EQ(hex(cipher, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    // In place, through a schedule of the caller's own.
    aes128_key_schedule schedule;
    aes128_expand_key(&schedule, key.data());
    std::uint8_t block[16];
    std::memcpy(block, plain.data(), 16);
    // Input and output are the same buffer, so the cipher must not read plaintext after it has
    // begun to write the result.
    aes128_encrypt_with(&schedule, block, block);
    EXPECT_EQ(hex(block, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

// Test set 1 of the Milenage conformance data.
struct TestSet1 : ::testing::Test {
    const std::vector<std::uint8_t> k = bytes("465b5ce8b199b49faa5f0a2ee238a6bc");
    const std::vector<std::uint8_t> rand = bytes("23553cbe9637a89d218ae64dae47bf35");
    const std::vector<std::uint8_t> sqn = bytes("ff9bb4d0b607");
    const std::vector<std::uint8_t> amf = bytes("b9b9");
    // The OP outlives the fixture object, so TearDown passes null to keep it from reaching the
    // next test.
    void SetUp() override { ASSERT_EQ(milenage_set_op_hex("cdc202d5123e20f62b6d676ac72cb318"), 0); }
    void TearDown() override { milenage_set_op(nullptr); }
};

TEST_F(TestSet1, OpcAndF1ToF5MatchTheConformanceData) {
    std::uint8_t opc[16];
    milenage_opc_for(k.data(), opc);
    EXPECT_EQ(hex(opc, 16), "cd63cb71954a9f4e48a5994e37a02baf");
    // milenage_opc takes no key and works with the schedule set last, so this call must come
    // first; milenage_opc_for is given K itself.
    aes128_set_key(k.data());
    milenage_opc(opc);
    EXPECT_EQ(hex(opc, 16), "cd63cb71954a9f4e48a5994e37a02baf");

    std::uint8_t mac[8];
    // Only f1 takes SQN and AMF; f2345 below depends on K and RAND alone, which lets a receiver
    // compute AK before it knows SQN.
    milenage_f1(k.data(), rand.data(), sqn.data(), amf.data(), mac);
    EXPECT_EQ(hex(mac, 8), "4a9ffac354dfafb3");

    std::uint8_t res[8], ck[16], ik[16], ak[6];
    milenage_f2345(k.data(), rand.data(), res, ck, ik, ak);
    EXPECT_EQ(hex(res, 8), "a54211d5e3ba50bf");
    EXPECT_EQ(hex(ck, 16), "b40ba9a3c58b2a05bbf0d987b21bf8cb");
    EXPECT_EQ(hex(ik, 16), "f769bcd751044604127672711c6d3441");
    EXPECT_EQ(hex(ak, 6), "aa689c648370");
}

TEST(Milenage, OpIsASettingThatDefaultsToZeroAndRefusesBadText) {
    const auto k = bytes("465b5ce8b199b49faa5f0a2ee238a6bc");
    std::uint8_t zero_op_opc[16], opc[16];
    milenage_opc_for(k.data(), zero_op_opc);
    EXPECT_EQ(milenage_set_op_hex("cdc202d5123e20f62b6d676ac72cb31"), -2);  // 31 digits
    // The length is right at 32 characters, so this is refused for its last two, which are not hex
    // digits.
    EXPECT_EQ(milenage_set_op_hex("cdc202d5123e20f62b6d676ac72cb3xx"), -2);
    milenage_opc_for(k.data(), opc);
    EXPECT_EQ(hex(opc, 16), hex(zero_op_opc, 16));  // unchanged by the refused texts
    // Upper case digits are accepted and give the same OPc as the lower case text in the fixture.
    ASSERT_EQ(milenage_set_op_hex("CDC202D5123E20F62B6D676AC72CB318"), 0);
    milenage_opc_for(k.data(), opc);
    EXPECT_EQ(hex(opc, 16), "cd63cb71954a9f4e48a5994e37a02baf");
    milenage_set_op(nullptr);
}

// The nonce a network of test set 1 would send: RAND, then SQN xor AK, AMF and MAC-A.
std::string networkNonce(const TestSet1& set, bool spoil_mac) {
    std::uint8_t mac[8], res[8], ck[16], ik[16], ak[6];
    milenage_f1(set.k.data(), set.rand.data(), set.sqn.data(), set.amf.data(), mac);
    milenage_f2345(set.k.data(), set.rand.data(), res, ck, ik, ak);
    // Flips the lowest bit of the last MAC byte, b3 to b2 for this set; all else in the nonce
    // stays correct, so only the MAC check can refuse it.
    if (spoil_mac) mac[7] ^= 1;
    std::vector<std::uint8_t> nonce = set.rand;
    // SQN travels hidden under AK: ff9bb4d0b607 xor aa689c648370 gives 55f328b43577. The whole
    // nonce is 16 + 6 + 2 + 8 = 32 bytes.
    for (int i = 0; i < 6; ++i) nonce.push_back(set.sqn[i] ^ ak[i]);
    nonce.insert(nonce.end(), set.amf.begin(), set.amf.end());
    nonce.insert(nonce.end(), mac, mac + 8);
    return base64(nonce);
}

TEST_F(TestSet1, AkaPasswordIsResOrResIkCkOnceTheNetworkIsAuthenticated) {
    // The key is passed on as a C string, which works because this K contains no zero byte.
    const std::string key(k.begin(), k.end());  // the key text's bytes are K
    const std::string nonce = networkNonce(*this, false);
    char out[SUA_AKA_PASSWORD_SIZE];
    ASSERT_EQ(sua_aka_password(key.c_str(), nonce.c_str(), 1, out, sizeof out), 0);
    EXPECT_STREQ(out, "a54211d5e3ba50bf");
    // Version 2 extends the password: RES, then IK, then CK, all as hex text, 16 + 32 + 32 = 80
    // characters.
    ASSERT_EQ(sua_aka_password(key.c_str(), nonce.c_str(), 2, out, sizeof out), 0);
    EXPECT_STREQ(out,
                 "a54211d5e3ba50bf"
                 "f769bcd751044604127672711c6d3441"
                 "b40ba9a3c58b2a05bbf0d987b21bf8cb");
}

TEST_F(TestSet1, AkaRefusesASpoiledMacAShortNonceAndBadArguments) {
    const std::string key(k.begin(), k.end());
    const std::string spoiled = networkNonce(*this, true);
    char out[SUA_AKA_PASSWORD_SIZE];
    // Filled beforehand so that the empty string expected below proves the failure path clears the
    // buffer and leaves no old password in it.
    std::strcpy(out, "stale");
    EXPECT_EQ(sua_aka_password(key.c_str(), spoiled.c_str(), 1, out, sizeof out),
              SUA_AKA_MAC_FAILURE);
    EXPECT_STREQ(out, "");
    // 31 bytes of nonce: too short for RAND and AUTN.
    const std::string good = networkNonce(*this, false);
    // Forty characters are ten whole base64 groups, so the text decodes cleanly and is refused
    // only for being two bytes short of the 32 needed.
    const std::string short_nonce = good.substr(0, 40);  // 30 decoded bytes
    EXPECT_EQ(sua_aka_password(key.c_str(), short_nonce.c_str(), 1, out, sizeof out),
              SUA_AKA_SHORT_NONCE);
    EXPECT_STREQ(out, "");
    // Another key (the network's MAC then does not fit), another version, a small buffer.
    EXPECT_EQ(sua_aka_password("another key", good.c_str(), 1, out, sizeof out),
              SUA_AKA_MAC_FAILURE);
    EXPECT_EQ(sua_aka_password(key.c_str(), good.c_str(), 3, out, sizeof out), -2);
    // 80 bytes would hold the 16 characters of version 1, yet are refused: the buffer must fit the
    // longest password, 80 characters and the terminator, whatever the version.
    EXPECT_EQ(sua_aka_password(key.c_str(), good.c_str(), 1, out, 80), -2);
    EXPECT_EQ(sua_aka_password(nullptr, good.c_str(), 1, out, sizeof out), -2);
}

TEST_F(TestSet1, AkaChallengeIsAnsweredWithResAsPasswordOrRefused) {
    const std::string key(k.begin(), k.end());
    for (const bool spoiled : {false, true}) {
        const std::string nonce = networkNonce(*this, spoiled);
        sipc_www_authenticate_record* challenge = nullptr;
        ASSERT_EQ(sipc_www_authenticate_create(&challenge), 0);
        const std::string text =
            "Digest realm=\"ims.net\", nonce=\"" + nonce + "\", qop=\"auth\", algorithm=AKAv1-MD5";
        ASSERT_EQ(sipc_www_authenticate_parse_text(challenge, text.c_str()), 0);
        sipc_authorization_record* record = nullptr;
        const int built =
            sua_build_authorization(challenge, "sip:ims.net", "user@ims.net", key.c_str(), nullptr,
                                    &record, "REGISTER", "0a4f113b", 1);
        // Freed before the branch so that both outcomes release it; the record is read afterwards
        // and so must not point into the challenge.
        sipc_www_authenticate_destroy(challenge);
        if (spoiled) {
            EXPECT_EQ(built, -1);  // never answered with an empty password
            EXPECT_EQ(record, nullptr);
            // There is nothing to release here, as a refused challenge leaves the record null.
            continue;
        }
        ASSERT_EQ(built, 0);
        // HA1 over the RES password; the AKA response leaves nc, cnonce and qop out.
        char ha1[SUA_DIGEST_HEX_SIZE], response[SUA_DIGEST_HEX_SIZE];
        // The password that enters HA1 is the hex text of RES, not its eight raw bytes.
        sua_digest_ha1("user@ims.net", "ims.net", "a54211d5e3ba50bf", nullptr, nullptr, ha1);
        sua_digest_response(ha1, nonce.c_str(), nullptr, nullptr, nullptr, 1, "REGISTER",
                            "sip:ims.net", response);
        // The record keeps the response with its quotes, while algorithm and qop are compared
        // without any.
        EXPECT_EQ(std::string(record->response), "\"" + std::string(response) + "\"");
        EXPECT_STREQ(record->algorithm, "AKAv1-MD5");
        EXPECT_STREQ(record->qop, "auth");
        sipc_authorization_destroy(record);
    }
}

TEST(Digest, Rfc2617ExampleWithAndWithoutQop) {
    char ha1[SUA_DIGEST_HEX_SIZE], response[SUA_DIGEST_HEX_SIZE];
    const char* nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    // Nonce and cnonce are passed but do not enter this HA1, which covers only user, realm and
    // password.
    sua_digest_ha1("Mufasa", "testrealm@host.com", "Circle Of Life", nonce, "0a4f113b", ha1);
    EXPECT_STREQ(ha1, "939e7578ed9e3c518a452acee763bce9");
    sua_digest_response(ha1, nonce, "00000001", "0a4f113b", "auth", 0, "GET", "/dir/index.html",
                        response);
    EXPECT_STREQ(response, "6629fae49393a05397450978507c4ef1");
    // Without qop the hash covers just HA1, the nonce and the hash of method and URI, so the same
    // inputs give another response.
    sua_digest_response(ha1, nonce, nullptr, nullptr, nullptr, 0, "GET", "/dir/index.html",
                        response);
    EXPECT_STREQ(response, "670fd8c2df070c60b045671b8b24ff02");
    // An AKA answer hashes as if without qop although the header carries it.
    sua_digest_response(ha1, nonce, "00000001", "0a4f113b", "auth", 1, "GET", "/dir/index.html",
                        response);
    EXPECT_STREQ(response, "670fd8c2df070c60b045671b8b24ff02");
}

}  // namespace
