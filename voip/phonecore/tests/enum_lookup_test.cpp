// ENUM lookup against the fake `host` on PATH: the command's words, the URIs of its answer,
// and every way the command can fail, time out or answer too much.
#include "phonecore/enum_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "onu/fakes/fake_command.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"
#include "sipcore/alloc.h"

namespace {

using Words = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// One NAPTR record line of `host -t naptr` for a SIP URI.
std::string naptr(const std::string& uri) {
    // The URI is the replacement part of the record's regexp field, between the second and the
    // third '!'. The closing '!' is what ends it: for sip:x@y the field reads !^.*$!sip:x@y!.
    return "4.3.2.1.e164.arpa has NAPTR record 100 10 \"u\" \"E2U+sip\" \"!^.*$!" + uri + "!\" .\n";
}

class EnumLookupTest : public ::testing::Test {
  protected:
    // The mask is global, so a value left by another test would otherwise carry over into this
    // one.
    void SetUp() override { qlx_debug_mask = 0; }
    // Default-constructed limits go back in after each test, since they too outlive the fixture.
    void TearDown() override { phonecore::enumlookup::setLimits({}); }

    // The lookup's URIs, or none when it fails (-1).
    std::optional<Words> lookup(const char* domain = "4.3.2.1.e164.arpa") {
        // The list starts as a bogus non-null pointer, so the null check on failure proves that
        // enum_lookup itself cleared it.
        enum_answer_list* list = reinterpret_cast<enum_answer_list*>(1);
        const int found = enum_lookup(domain, &list);
        if (found < 0) {
            EXPECT_EQ(list, nullptr);
            return std::nullopt;
        }
        Words uris;
        for (int i = 0; i < found; ++i) uris.emplace_back(list->sip_address[i]);
        // Slots past the count must be null up to ENUM_MAX_ANSWERS: with 3 answers, that is index
        // 3 onwards.
        for (int i = found; i < ENUM_MAX_ANSWERS; ++i) EXPECT_EQ(list->sip_address[i], nullptr);
        // The URIs have been copied into strings by now, so nothing returned points into the
        // released list.
        enum_result_release(list);
        return uris;
    }

    // Must be declared before host, which is built from its path; members are destroyed in reverse
    // order, so the folder also outlives the fake command.
    onu::testing::TempDir dir;
    onu::fakes::HostOnPath host{dir.path()};
};

TEST_F(EnumLookupTest, TheAnswersSipUrisComeBackInOrder) {
    host.command().answer({}, ";; header line\n" + naptr("sip:1234@example.net") +
                                  naptr("sip:info@example.org;transport=tcp") +
                                  naptr("sip:+1234@192.0.2.7:5062"));
    EXPECT_EQ(lookup(), (Words{"sip:1234@example.net", "sip:info@example.org;transport=tcp",
                               "sip:+1234@192.0.2.7:5062"}));
    // The command gets its words as they are, without a shell.
    host.command().answer({}, naptr("sip:x@y"));
    EXPECT_EQ(lookup("1.e164.arpa; touch $HOME/x"), Words{"sip:x@y"});
    const auto calls = host.command().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Words{"host", "-t", "naptr", "4.3.2.1.e164.arpa"}));
    EXPECT_EQ(calls[1], (Words{"host", "-t", "naptr", "1.e164.arpa; touch $HOME/x"}));
}

TEST_F(EnumLookupTest, AtMostTenAnswersAreKept) {
    std::string answer;
    // Twelve records, sip:0 to sip:11, are two more than the list holds. The first ten stay in
    // order, so the last one kept is sip:9.
    for (int i = 0; i < 12; ++i) answer += naptr("sip:" + std::to_string(i) + "@example.net");
    host.command().answer({}, answer);
    const auto uris = lookup();
    ASSERT_TRUE(uris);
    ASSERT_EQ(uris->size(), 10u);
    EXPECT_EQ(uris->front(), "sip:0@example.net");
    EXPECT_EQ(uris->back(), "sip:9@example.net");
}

TEST_F(EnumLookupTest, FailuresGiveNoAnswer) {
    struct Case {
        const char* name;
        std::string out;
        int status;
    };
    // Three of these outputs contain a good record and must fail all the same: because of a later
    // broken record, the exit status 1, or the 71680 blanks that follow it. A partial answer is
    // not handed out.
    const Case cases[] = {
        // The last "sip:" has no closing '!', even after good records.
        {"missing bang", naptr("sip:1@a") + "100 10 \"u\" \"E2U+sip\" \"!^.*$!sip:2@b\" .\n", 0},
        {"no sip address", "Host 4.3.2.1.e164.arpa not found: 3(NXDOMAIN)\n", 0},
        {"failing command", naptr("sip:1@a"), 1},
        {"nothing", "", 0},
        {"too much", naptr("sip:1@a") + std::string(70 * 1024, ' '), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.command().answer({}, c.out, c.status);
        EXPECT_EQ(lookup(), std::nullopt);
    }
    // No `host` to be found at all.
    onu::testing::ScopedEnv path("PATH", dir.str() + "/nothing-here");
    EXPECT_EQ(lookup(), std::nullopt);
}

// Takes the allocator's place in the test below and fails every request.
void* noMemory(std::size_t) {
    return nullptr;
}

TEST_F(EnumLookupTest, NoMemoryForTheAnswerEndsTheProcessAsAFailure) {
    host.command().answer({}, naptr("sip:1234@example.net"));
    // The statement runs in a child process, so neither the replaced allocator nor the exit
    // touches the other tests.
    EXPECT_EXIT(
        {
            sipc_alloc_hooks_set(noMemory, nullptr, nullptr);
            enum_answer_list* list = nullptr;
            enum_lookup("4.3.2.1.e164.arpa", &list);
        },
        ::testing::ExitedWithCode(1), "out of memory");
}

TEST_F(EnumLookupTest, AHangingCommandIsKilledAfterFiveSeconds) {
    // The command would take 30 s, so returning earlier shows that the lookup gave up by itself.
    host.command().delay({}, 30);
    const auto started = Clock::now();
    EXPECT_EQ(lookup(), std::nullopt);
    const auto waited = Clock::now() - started;
    // Leaves 100 ms of slack below the five seconds for clock and timer rounding.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::seconds(20));  // well before the command's own 30 s
}

TEST(EnumDomain, TargetsOfDigitsOnlyAreCandidates) {
    qlx_debug_mask = 0;
    struct Case {
        const char* target;
        const char* domain;  // null: no candidate
    };
    // The digits after "sip:" are reversed with a dot after each. Trailing blanks are accepted and
    // reversed along with them, so two blanks after 1234 come out first. A blank between digits, a
    // tab, or blanks alone give no candidate. The last case shows that "sip:" need not start the
    // target.
    const Case cases[] = {
        {"sip:1234", "4.3.2.1.e164.arpa"},
        {"<sip:1234>", nullptr},
        {"sip:1234  ", " . .4.3.2.1.e164.arpa"},
        {"sip:12 34", nullptr},
        {"sip:1234@example.net", nullptr},
        {"sip:", nullptr},
        {"sip:  ", nullptr},
        {"sip:12\t", nullptr},
        {"1234", nullptr},
        {"tel:1;sip:5", "5.e164.arpa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        char* domain = nullptr;
        EXPECT_EQ(tessivo_enum_domain_of_uri(c.target, &domain), c.domain ? 1 : 0);
        // The out pointer may be null when just the verdict is wanted; the verdict must be the
        // same.
        EXPECT_EQ(tessivo_enum_domain_of_uri(c.target, nullptr), c.domain ? 1 : 0);
        if (c.domain) {
            ASSERT_NE(domain, nullptr);
            EXPECT_STREQ(domain, c.domain);
        }
        // The caller owns the domain string. This also runs for the refused targets.
        sipc_mem_release(domain);
    }
}

}  // namespace
