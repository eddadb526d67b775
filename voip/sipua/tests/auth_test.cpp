// Digest answers to challenges, the challenge store, the credentials list and the
// credentials added to requests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sipcore/alloc.h"
#include "sipcore/auth.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_digest.h"
#include "sipua/sua_nonce.h"
#include "sua_test_support.h"

namespace {

using sua_test::format;
using sua_test::header;
using sua_test::parse;

// The store and the credentials live in the layer's context; each test leaves both empty.
struct AuthTest : ::testing::Test {
    // Runs after a test that stopped at a failed ASSERT as well. Leftovers would upset tests that
    // count used store entries or expect `sua.credentials` to be null.
    void TearDown() override {
        sua_nonce_store_clear();
        sua_auth_info_clear_all();
    }
};

// The records are released by the library's own destroy function, not by `delete`; a null pointer
// never reaches this call.
struct ChallengeDeleter {
    void operator()(sipc_www_authenticate_record* r) const { sipc_www_authenticate_destroy(r); }
};
using Challenge = std::unique_ptr<sipc_www_authenticate_record, ChallengeDeleter>;

// Takes the header's value without its name, and the caller owns the result. The checks are EXPECT
// because ASSERT cannot stand in a function that returns a value, so a record is handed back even
// after a failed parse.
Challenge challenge(const char* text) {
    sipc_www_authenticate_record* record = nullptr;
    EXPECT_EQ(sipc_www_authenticate_create(&record), 0);
    EXPECT_EQ(sipc_www_authenticate_parse_text(record, text), 0) << text;
    return Challenge(record);
}

// Uses the record up: it is destroyed here, so a caller formats it once and must not touch it
// afterwards. The text belongs to the library's allocator and is copied before it is released; a
// null text becomes an empty string.
std::string formatted(sipc_authorization_record* record) {
    char* text = nullptr;
    EXPECT_EQ(sipc_authorization_format(record, &text), 0);
    std::string out = text != nullptr ? text : "";
    sipc_mem_release(text);
    sipc_authorization_destroy(record);
    return out;
}

// The request digest a server computes for a password, from what the header says.
std::string expectedResponse(const std::string& user, const std::string& realm,
                             const std::string& password, const std::string& nonce, const char* nc,
                             const char* cnonce, const std::string& method,
                             const std::string& uri) {
    // A null `nc` stands for a challenge without qop: then neither the count nor the client nonce
    // enters the digest, and the response covers only HA1, the nonce and the hash of method and
    // URI.
    char ha1[SUA_DIGEST_HEX_SIZE], response[SUA_DIGEST_HEX_SIZE];
    sua_digest_ha1(user.c_str(), realm.c_str(), password.c_str(), nullptr, nullptr, ha1);
    sua_digest_response(ha1, nonce.c_str(), nc, cnonce, nc != nullptr ? "auth" : nullptr, 0,
                        method.c_str(), uri.c_str(), response);
    return response;
}

// The client nonce and the count are passed in rather than generated, so the answer is the same on
// each run and can be compared with the RFC's published one.
TEST_F(AuthTest, DigestAnswersRfc2617Example) {
    const Challenge c = challenge(
        "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    sipc_authorization_record* record = nullptr;
    ASSERT_EQ(sua_build_authorization(c.get(), "/dir/index.html", "Mufasa", "Circle Of Life",
                                      nullptr, &record, "GET", "0a4f113b", 1),
              0);
    const std::string text = formatted(record);
    // This one value depends on the user, realm, password, method, URI, nonce, count, client nonce
    // and qop together. The checks below only show that the fields a server needs are also written
    // out.
    EXPECT_NE(text.find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("username=\"Mufasa\""), std::string::npos) << text;
    EXPECT_NE(text.find("realm=\"testrealm@host.com\""), std::string::npos) << text;
    EXPECT_NE(text.find("uri=\"/dir/index.html\""), std::string::npos) << text;
    EXPECT_NE(text.find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos) << text;
    EXPECT_NE(text.find("cnonce=\"0a4f113b\""), std::string::npos) << text;
    EXPECT_NE(text.find("nc=00000001"), std::string::npos) << text;
    // The challenge offers both auth and auth-int. The search text alone would match either, but
    // the response above comes out right only for auth.
    EXPECT_NE(text.find("qop=auth"), std::string::npos) << text;
    // The challenge names no algorithm; the answer states MD5 all the same.
    EXPECT_NE(text.find("algorithm=MD5"), std::string::npos) << text;
}

TEST_F(AuthTest, ChallengeVariants) {
    // `result` is the return code of the build. A null `present` or `absent` means that there is
    // nothing to look for.
    struct Case {
        const char* challenge;
        int nc;
        int result;
        const char* present;  // in the header, when built
        const char* absent;
    };
    // The two Basic rows show the order of the checks: without a nonce the result is -5 whatever
    // the scheme, and only with one does the scheme give -1. Lower-case md5 is accepted and
    // written as MD5, while an unknown qop such as "au" is left out and the answer is built
    // without it.
    const Case cases[] = {
        {"Digest realm=\"r\", nonce=\"n\", algorithm=\"MD5\"", 1, 0, "algorithm=MD5", "qop="},
        {"Digest realm=\"r\", nonce=\"n\", algorithm=md5", 1, 0, "algorithm=MD5", nullptr},
        {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", 1, -1, nullptr, nullptr},
        {"Basic realm=\"r\"", 1, -5, nullptr, nullptr},
        {"Basic realm=\"r\", nonce=\"n\"", 1, -1, nullptr, nullptr},
        {"Digest realm=\"r\", qop=\"auth\"", 1, -5, nullptr, nullptr},
        {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", 10, 0, "nc=00000010", nullptr},
        {"Digest realm=\"r\", nonce=\"n\", qop=\"au\"", 1, 0, nullptr, "qop="},
        {"Digest nonce=\"n\"", 1, 0, "realm=\"\"", nullptr},
    };
    for (const Case& test : cases) {
        const Challenge c = challenge(test.challenge);
        sipc_authorization_record* record = nullptr;
        EXPECT_EQ(sua_build_authorization(c.get(), "sip:r", "u", "p", nullptr, &record, "REGISTER",
                                          "abcdef01", test.nc),
                  test.result)
            << test.challenge;
        // A refused challenge must leave the caller's pointer null, so there is nothing to format
        // or destroy.
        if (test.result != 0) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        // Formatting destroys the record, so the text is kept for both searches.
        const std::string text = formatted(record);
        if (test.present != nullptr) {
            EXPECT_NE(text.find(test.present), std::string::npos) << test.challenge << " " << text;
        }
        if (test.absent != nullptr) {
            EXPECT_EQ(text.find(test.absent), std::string::npos) << test.challenge << " " << text;
        }
    }
    // Without realm the HA1 takes the empty realm.
    const Challenge c = challenge("Digest nonce=\"n\"");
    sipc_authorization_record* record = nullptr;
    ASSERT_EQ(sua_build_authorization(c.get(), "sip:r", "u", "p", nullptr, &record, "REGISTER",
                                      "abcdef01", 1),
              0);
    // HA1 is here the hash of "u::p". The count and client nonce given to the build do not enter
    // the expected value, because the challenge has no qop.
    EXPECT_NE(formatted(record).find(
                  expectedResponse("u", "", "p", "n", nullptr, nullptr, "REGISTER", "sip:r")),
              std::string::npos);
    // Missing password or challenge.
    EXPECT_EQ(sua_build_authorization(c.get(), "sip:r", "u", nullptr, nullptr, &record, "REGISTER",
                                      "a", 1),
              -2);
    EXPECT_EQ(
        sua_build_authorization(nullptr, "sip:r", "u", "p", nullptr, &record, "REGISTER", "a", 1),
        -2);
}

// HA1 is the hash of user, realm and password, so one made for "u", "r" and "p" must give the same
// answer as the password itself. Nonce, client nonce and count are equal in both calls, which lets
// the whole header values be compared, and also shows that the proxy variant writes the same
// value.
TEST_F(AuthTest, Ha1StandsForThePassword) {
    const Challenge c = challenge("Digest realm=\"r\", nonce=\"n\"");
    char ha1[SUA_DIGEST_HEX_SIZE];
    sua_digest_ha1("u", "r", "p", nullptr, nullptr, ha1);
    sipc_authorization_record* withPassword = nullptr;
    sipc_authorization_record* withHa1 = nullptr;
    ASSERT_EQ(sua_build_authorization(c.get(), "sip:r", "u", "p", nullptr, &withPassword, "INVITE",
                                      "a", 1),
              0);
    ASSERT_EQ(
        sua_build_proxy_authorization(c.get(), "sip:r", "u", "", ha1, &withHa1, "INVITE", "a", 1),
        0);
    EXPECT_EQ(formatted(withPassword), formatted(withHa1));
}

TEST_F(AuthTest, StoreKeepsOneEntryPerCallIdAndRealmAndRefusesWhenFull) {
    // "a" and "A" are meant to be one realm, since realms are compared without regard to case; the
    // nonces 1, 2 and 3 tell the challenges apart.
    const Challenge first = challenge("Digest realm=\"a\", nonce=\"1\"");
    const Challenge again = challenge("Digest realm=\"A\", nonce=\"2\"");
    const Challenge other = challenge("Digest realm=\"b\", nonce=\"3\"");
    ASSERT_EQ(sua_nonce_store_add("c1@h", first.get(), 401), 0);
    // The Call-ID is found in another case too.
    sua_nonce_entry* entry = sua_nonce_store_find("C1@H", first.get());
    ASSERT_NE(entry, nullptr);
    // Copied, because the next add for this realm overwrites the entry in place.
    const std::string firstNonce = entry->cnonce;
    EXPECT_EQ(firstNonce.size(), 16u);
    // A count other than 1, so that the reset by the next add can be seen.
    entry->nc = 7;
    ASSERT_EQ(sua_nonce_store_add("c1@h", again.get(), 407), 0);  // same realm, new challenge
    EXPECT_EQ(sua_nonce_store_find("c1@h", first.get()), entry);
    EXPECT_EQ(entry->nc, 1);
    // The code of the first add stays, although the second passed 407.
    EXPECT_EQ(entry->answer_code, 401);
    // The nonce is kept with its quotes, as it was parsed.
    EXPECT_STREQ(entry->challenge->nonce, "\"2\"");
    EXPECT_NE(entry->cnonce, firstNonce);  // a new challenge, a new client nonce
    ASSERT_EQ(sua_nonce_store_add("c1@h", other.get(), 401), 0);  // another realm
    EXPECT_NE(sua_nonce_store_find("c1@h", other.get()), entry);
    int used = 0;
    // An empty Call-ID marks a free entry.
    for (const sua_nonce_entry& e : sua.nonce_store) used += e.call_id[0] != '\0';
    EXPECT_EQ(used, 2);
    // Up to the store's size; then refused. A Call-ID too long to keep whole is refused.
    for (int i = used; i < MAX_SUA_HTTP_AUTH; ++i)
        ASSERT_EQ(sua_nonce_store_add(("call" + std::to_string(i)).c_str(), first.get(), 401), 0);
    // A full store refuses a new Call-ID; it does not push out an older entry.
    EXPECT_EQ(sua_nonce_store_add("one-too-many", first.get(), 401), -1);
    // Besides testing removal, this frees the one entry that the last add of the test needs. The
    // second removal finds nothing and gives -6.
    EXPECT_EQ(sua_nonce_store_remove("call50"), 0);
    EXPECT_EQ(sua_nonce_store_remove("call50"), -6);
    // 63 characters is the longest Call-ID accepted. One more gives -2, not the -1 of a full
    // store, as an entry is free by now.
    EXPECT_EQ(sua_nonce_store_add(std::string(64, 'x').c_str(), first.get(), 401), -2);
    EXPECT_EQ(sua_nonce_store_add(std::string(63, 'x').c_str(), first.get(), 401), 0);
}

TEST_F(AuthTest, CredentialsAreFoundByExactUserAndRealmWithTheEmptyRealmAsFallback) {
    // The arguments are user, authentication name, password, HA1 and realm. User 1001 gets one
    // record for a realm and one with the empty realm; user 100 has an HA1 in place of a password.
    ASSERT_EQ(sua_add_authentication_info("1001", "id1001", "pw", "", "example.com"), 0);
    ASSERT_EQ(sua_add_authentication_info("1001", "any1001", "pw", "", ""), 0);
    ASSERT_EQ(sua_add_authentication_info("100", "id100", "", "0123", "Example.COM"), 0);
    struct Case {
        const char* user;
        const char* realm;
        const char* userid;  // null: none found
    };
    // Quotes and case of the realm do not matter, but its whole length does. An exact realm wins
    // over the empty one, and a user without an empty-realm record, such as 100, gets nothing for
    // a foreign realm. With a null realm, 1001 gets the record that was added first.
    const Case cases[] = {
        {"1001", "example.com", "id1001"},
        {"1001", "\"EXAMPLE.com\"", "id1001"},
        {"1001", "other.org", "any1001"},       // the record without realm
        {"1001", "\"example.co\"", "any1001"},  // no prefix match
        {"100", "\"example.com\"", "id100"},    // 1001 is another user
        {"100", "other.org", nullptr},
        {"10", "example.com", nullptr},  // no substring match
        {"1001", nullptr, "id1001"},
    };
    for (const Case& test : cases) {
        const sua_auth_info* found = sua_auth_info_find(test.user, test.realm);
        if (test.userid == nullptr) {
            EXPECT_EQ(found, nullptr) << test.user << " " << test.realm;
        } else {
            ASSERT_NE(found, nullptr) << test.user << " " << test.realm;
            EXPECT_STREQ(found->userid, test.userid) << test.user << " " << test.realm;
        }
    }
    EXPECT_STREQ(sua_auth_info_find("100", "example.com")->ha1, "0123");
    EXPECT_EQ(sua_auth_info_clear_all(), 0);
    EXPECT_EQ(sua_auth_info_find("1001", nullptr), nullptr);
}

// A password or name cut to fit would be stored without complaint and then fail at the server, so
// a value that is one character too long must give an error.
TEST_F(AuthTest, CredentialsThatCannotServeAreRefusedNotCut) {
    const std::string longest(SUA_AUTH_FIELD_MAX, 'p');
    const std::string tooLong(SUA_AUTH_FIELD_MAX + 1, 'p');
    EXPECT_EQ(sua_add_authentication_info("", "id", "pw", "", ""), -2);
    EXPECT_EQ(sua_add_authentication_info("u", nullptr, "pw", "", ""), -2);
    // Neither a password nor an HA1: no digest could be computed from this record.
    EXPECT_EQ(sua_add_authentication_info("u", "id", "", "", "r"), -2);
    EXPECT_EQ(sua_add_authentication_info("u", "id", tooLong.c_str(), "", "r"), -2);
    EXPECT_EQ(sua_add_authentication_info(tooLong.c_str(), "id", "pw", "", "r"), -2);
    // None of the refused calls left a partly filled record in the list.
    EXPECT_EQ(sua.credentials, nullptr);
    ASSERT_EQ(sua_add_authentication_info("u", "id", longest.c_str(), "", "r"), 0);
    EXPECT_EQ(sua_auth_info_find("u", "r")->passwd, longest);
}

struct MessageDeleter {
    void operator()(sipc_message_record* m) const { sipc_message_destroy(m); }
};
using Message = std::unique_ptr<sipc_message_record, MessageDeleter>;

// The From user 1001 selects the credentials, the Request-URI goes into the digest, and the
// Call-ID is the key in the challenge store.
constexpr const char* kRegister =
    "REGISTER sip:example.com SIP/2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK1\n"
    "From: <sip:1001@example.com>;tag=1\n"
    "To: <sip:1001@example.com>\n"
    "Call-ID: 42@127.0.0.2\n"
    "CSeq: 1 REGISTER\n"
    "Content-Length: 0\n\n";

// `challenges` is either empty or whole header lines, each with its line end, because
// Content-Length follows directly.
std::string answerWith(const std::string& challenges) {
    return "SIP/2.0 401 Unauthorized\n"
           "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK1\n"
           "From: <sip:1001@example.com>;tag=1\n"
           "To: <sip:1001@example.com>;tag=2\n"
           "Call-ID: 42@127.0.0.2\n"
           "CSeq: 1 REGISTER\n" +
           challenges + "Content-Length: 0\n\n";
}

// Reads a quoted or a bare value: `username="auth1001"` gives auth1001 and `nc=00000001,` gives
// 00000001. A missing name gives an empty string.
std::string parameter(const std::string& value, const std::string& name) {
    const std::size_t at = value.find(name + "=");
    if (at == std::string::npos) return {};
    std::size_t start = at + name.size() + 1;
    const bool quotedValue = value[start] == '"';
    if (quotedValue) ++start;
    // A bare value at the very end has no comma after it; `end` is then npos and `substr` takes
    // the rest.
    const std::size_t end = value.find(quotedValue ? '"' : ',', start);
    return value.substr(start, end - start);
}

TEST_F(AuthTest, AnAnsweredChallengeIsRecordedAndAnsweredAgainWithTheNextCount) {
    // The user 1001 and the authentication name auth1001 differ on purpose, to show which of them
    // the header carries.
    ASSERT_EQ(sua_add_authentication_info("1001", "auth1001", "secret", "", "example.com"), 0);
    const Message answer(parse(answerWith(
        "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"abc\", qop=\"auth\"\n")));
    ASSERT_TRUE(answer);
    Message request(parse(kRegister));
    ASSERT_EQ(sua_add_authorization(request.get(), answer.get()), 0);
    const std::string first = *header(format(request.get()), "Authorization");
    EXPECT_EQ(parameter(first, "username"), "auth1001");
    EXPECT_EQ(parameter(first, "nc"), "00000001");
    // The layer makes up the client nonce, so it has to be read back before the expected response
    // can be computed.
    const std::string cnonce = parameter(first, "cnonce");
    EXPECT_EQ(parameter(first, "response"),
              expectedResponse("auth1001", "example.com", "secret", "abc", "00000001",
                               cnonce.c_str(), "REGISTER", "sip:example.com"));

    // A fresh request with the same Call-ID and no answer: the challenge can now come only from
    // the store.
    Message refresh(parse(kRegister));
    ASSERT_EQ(sua_add_authorization(refresh.get(), nullptr), 0);
    const std::string second = *header(format(refresh.get()), "Authorization");
    EXPECT_EQ(parameter(second, "nc"), "00000002");
    // The client nonce stays as long as the stored challenge does; only the count moves on, and
    // with it the response.
    EXPECT_EQ(parameter(second, "cnonce"), cnonce);
    EXPECT_EQ(parameter(second, "response"),
              expectedResponse("auth1001", "example.com", "secret", "abc", "00000002",
                               cnonce.c_str(), "REGISTER", "sip:example.com"));

    // The entry goes with its owner's Call-ID; then nothing is added.
    ASSERT_EQ(sua_nonce_store_remove("42@127.0.0.2"), 0);
    Message later(parse(kRegister));
    // Having no stored challenge is no error: the call returns 0 and leaves the request as it was.
    ASSERT_EQ(sua_add_authorization(later.get(), nullptr), 0);
    EXPECT_FALSE(header(format(later.get()), "Authorization"));
}

TEST_F(AuthTest, ProxyChallengeOfAnAnonymousCallUsesTheAuthenticationUserName) {
    // The empty realm lets this record serve whatever realm the proxy names.
    ASSERT_EQ(sua_add_authentication_info("1001", "auth1001", "secret", "", ""), 0);
    const Message answer(
        parse(answerWith("Proxy-Authenticate: Digest realm=\"proxy.net\", nonce=\"xyz\"\n")));
    Message request(
        parse("INVITE sip:2002@example.com SIP/2.0\n"
              "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK1\n"
              "From: \"Anonymous\" <sip:anonymous@anonymous.invalid>;tag=1\n"
              "To: <sip:2002@example.com>\n"
              "Call-ID: 43@127.0.0.2\n"
              "CSeq: 20 INVITE\n"
              "Content-Length: 0\n\n"));
    EXPECT_EQ(sua_add_authorization(request.get(), answer.get()), -6);  // anonymous has none
    // The name set on the message replaces the From user in the search for credentials. The header
    // still carries the record's own authentication name.
    ASSERT_EQ(sipc_message_auth_username_set(request.get(), "1001"), 0);
    ASSERT_EQ(sua_add_authorization(request.get(), answer.get()), 0);
    const std::string value = *header(format(request.get()), "Proxy-Authorization");
    EXPECT_EQ(parameter(value, "username"), "auth1001");
    EXPECT_EQ(parameter(value, "realm"), "proxy.net");
    EXPECT_EQ(parameter(value, "response"),
              expectedResponse("auth1001", "proxy.net", "secret", "xyz", nullptr, nullptr, "INVITE",
                               "sip:2002@example.com"));
    const auto* proxyChallenge = static_cast<sipc_www_authenticate_record*>(
        sipc_list_element_at(&answer->proxy_authenticate_list, 0));
    const sua_nonce_entry* entry = sua_nonce_store_find("43@127.0.0.2", proxyChallenge);
    ASSERT_NE(entry, nullptr);
    // The answer's status line says 401, so the 407 follows from the challenge having come in
    // Proxy-Authenticate.
    EXPECT_EQ(entry->answer_code, 407);
}

// The codes tell the causes apart: -5 for an answer without a challenge, -6 for no credentials, -1
// for an algorithm that is not supported and -2 for a null request.
TEST_F(AuthTest, RequestsAndAnswersThatCannotBeAnswered) {
    ASSERT_EQ(sua_add_authentication_info("1001", "auth1001", "secret", "", "example.com"), 0);
    Message request(parse(kRegister));
    const Message noChallenge(parse(answerWith("")));
    EXPECT_EQ(sua_add_authorization(request.get(), noChallenge.get()), -5);
    const Message otherRealm(
        parse(answerWith("WWW-Authenticate: Digest realm=\"elsewhere\", nonce=\"n\"\n")));
    EXPECT_EQ(sua_add_authorization(request.get(), otherRealm.get()), -6);
    // The realm matches the credentials this time, so the algorithm is the only reason left for
    // refusal.
    const Message sha(parse(answerWith(
        "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n\", algorithm=SHA-256\n")));
    EXPECT_EQ(sua_add_authorization(request.get(), sha.get()), -1);
    EXPECT_EQ(sua_add_authorization(nullptr, sha.get()), -2);
    // The same request went through each of the failures, so this shows that none of them left a
    // header behind.
    EXPECT_FALSE(header(format(request.get()), "Authorization"));
}

}  // namespace
