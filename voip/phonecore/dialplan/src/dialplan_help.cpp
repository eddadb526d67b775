// The dial-plan helpers: numbers prepared with the star address, the line prefix and the
// replace rules, turned into request URIs and call commands, and the dial plan's decision
// to dial, wait or refuse.
#include "callmgr/dialplan_help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/alarm_clock.h"
#include "callmgr/dial_address.h"
#include "callmgr/dialplan.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_ports.h"
#include "dialplan_log.h"
#include "dialplan_patterns.h"
#include "phonecore/proxy_config.h"
#include "sipcore/default_port.h"

namespace flash = callmgr::flash;
using callmgr::dialplan::detail::validLine;

namespace {

// rfc_flags bits read here.
constexpr uint32_t kDialShortRuleWithoutDot = 0x800;
constexpr uint32_t kDigitmapErrorDialoutDisable = 0x800000;

// A proxy on this port gets no port suffix in DialPlanAddProxyToUri.
constexpr uint16_t kDefaultSipPort = SIPC_DEFAULT_PORT;

// Copies `text` into out (size bytes); false when it does not fit.
bool put(char* out, std::size_t size, const std::string& text) {
    // The test is >= because the terminator needs a byte too: a text of 15 characters needs a
    // buffer of 16. On failure out is left untouched.
    if (!out || text.size() >= size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// The number as it is dialled out: star address, else line prefix and replace rules.
bool prepare(int chid, const char* number, std::string& out, char separator) {
    // A number that holds the separator is tried as a star address first. When that succeeds,
    // neither the line prefix nor the replace rules apply; when it does not, the number goes on as
    // ordinary keys.
    if (std::strchr(number, separator)) {
        std::string uri(std::strlen(number) + 5, '\0');
        if (tessivoc_star_address_to_uri(number, uri.data(), separator) == 0) {
            // Going through c_str() stops at the first terminator, so spare zero bytes of the
            // buffer do not become part of out.
            out = uri.c_str();
            return true;
        }
    }
    dialplan_ctx* ctx = GetChannelDialPlan(chid);
    std::string working = number;
    // Both tests must allow the line prefix. With prefix 9 the number 125 becomes 9125, and the
    // replace rules are matched against that longer text, so their positions count the prefix too.
    if (!UnsetPrefixMatch(ctx, number) && IsAllDigits(number)) {
        working = std::string(flash::readText(flash::dial_prefix, chid)) + number;
    }
    int start = 0;
    int length = 0;
    char target[DIALPLAN_MAX_TARGET + 1] = "";
    if (MatchReplaceRuleProcess(ctx, working.c_str(), &start, &length, target) != 1) {
        out = working;
        return true;
    }
    // The rule's place counts characters of the rule, which may stand for fewer keys.
    const std::size_t from = std::min<std::size_t>(start, working.size());
    // Both positions are clamped to the length of the text because substr throws when its start
    // lies past the end.
    const std::size_t to = std::min<std::size_t>(from + length, working.size());
    // For the rule 1<2:34>x and 125, start and length are both 1, so from is 1 and to is 2: "1",
    // "34" and "5" are joined. A matching rule without '<' gives 0, 0 and an empty target, which
    // leaves the text as it was.
    out = working.substr(0, from) + target + working.substr(to);
    DIALPLAN_HELP_LOG("replace finish,pszUserUrlAddPrefixDial=%s pSipUrl=%s\n", working.c_str(),
                      out.c_str());
    return true;
}

// Only the first character counts. Null or empty text must not yield a zero character, since
// strchr in prepare would then find the terminator of any number.
char separatorOf(const char* separator) {
    return separator && *separator ? *separator : '*';
}

}  // namespace

// Returns 0 with the text in out, or -1 when number is null or the result does not fit.
// DialPlanPrepareNumber has already checked the line when it calls here.
extern "C" int CatenateDialPlanString(int chid, const char* number, char* out, size_t out_size,
                                      const char* separator) {
    std::string prepared;
    if (!number || !prepare(chid, number, prepared, separatorOf(separator))) return -1;
    return put(out, out_size, prepared) ? 0 : -1;
}

extern "C" int DialPlanPrepareNumber(int chid, const char* number, char* out, size_t out_size,
                                     const char* separator) {
    if (!validLine(chid) || !number) return -1;
    if (number == out) std::printf("UNEXPECTED: Src and dest are the same.\n");
    const std::string source = number;  // the output may be the same buffer
    // A number that is already a URI is copied as it is, with no star address, prefix or rule
    // applied. The comparison is case-sensitive.
    if (source.compare(0, 4, "sip:") == 0) return put(out, out_size, source) ? 0 : -1;
    return CatenateDialPlanString(chid, source.c_str(), out, out_size, separator);
}

// Rewrites text in place: 125 becomes sip:125@host, with a colon and the port added when it is not
// the default. Text that already starts with sip: returns 0 unchanged, so a second call does no
// harm.
extern "C" int DialPlanAddProxyToUri(TessivoCore* lc, char* text, size_t size) {
    if (!lc || !text || !validLine(lc->chid)) return -1;
    if (std::strncmp(text, "sip:", 4) == 0) return 0;
    // The default proxy's own index wins over proxy_index; an index outside the line's proxy
    // blocks falls back to block 0.
    int block = lc->default_proxy ? lc->default_proxy->index : lc->proxy_index;
    if (block < 0 || block >= flash::kProxiesPerLine) block = 0;
    const std::string host(flash::readText(flash::host, lc->chid, block));
    const unsigned port = flash::read(flash::port, lc->chid, block);
    std::string uri = "sip:" + std::string(text) + "@" + host;
    if (port != kDefaultSipPort) uri += ":" + std::to_string(port);
    // The URI is complete in its own string before put copies it back, so a URI that is too long
    // leaves text as it was.
    return put(text, size, uri) ? 0 : -1;
}

extern "C" int DialPlanNumberToUri(TessivoCore* lc, const char* number, char* out, size_t out_size,
                                   const char* separator) {
    if (!lc || DialPlanPrepareNumber(lc->chid, number, out, out_size, separator) != 0) return -1;
    return DialPlanAddProxyToUri(lc, out, out_size);
}

// Returns 1 with the command text, or 0 on failure. command must have room for
// DIALPLAN_COMMAND_SIZE bytes. Only with_call equal to 1 adds "call " and moves the session to the
// call-out state; DialPlanTransferDialled passes 0 to get the bare number.
extern "C" int DialPlanMakeCallCommand(TessivoCore* lc, int ssid, char* command, int with_call,
                                       const char* number) {
    if (!lc || !command || !validLine(lc->chid)) return 0;
    const int chid = lc->chid;
    const char* source = number;
    const char* separator = ".";
    // The sources are tried in order: the caller's number, the one-key entry, the abbreviated
    // entry, then the raw keys. The first three use '.' as the star address separator, the raw
    // keys use '*'.
    if (!source) source = tessivoc_one_key_dial(chid, lc->dial_data, nullptr);
    if (!source) source = qlx_abbreviated_dial_lookup(chid, lc->dial_data);
    if (!source) {
        source = lc->dial_data;
        separator = "*";
    }
    const std::string prefix = with_call == 1 ? "call " : "";
    std::string dialled(source);  // the dial buffers are emptied below
    char prepared[DIALPLAN_COMMAND_SIZE];
    // The room is reduced by the prefix so that the final snprintf cannot cut the number. With
    // "call " the number may have at most DIALPLAN_COMMAND_SIZE - 6 characters, which leaves one
    // byte for the terminator.
    const bool made = DialPlanPrepareNumber(chid, dialled.c_str(), prepared,
                                            sizeof prepared - prefix.size(), separator) == 0;
    // The keys are cleared whether or not the number could be prepared, so a number that is too
    // long does not stay behind for the next attempt.
    ResetDialData(lc);
    if (!made) {
        DIALPLAN_HELP_LOG("number %s does not fit the command text\n", dialled.c_str());
        command[0] = '\0';
        return 0;
    }
    // This comes after the failure return, so a refused number leaves the session state alone.
    if (with_call == 1) SetSessionState(chid, ssid, SS_STATE_CALLOUT);
    std::snprintf(command, DIALPLAN_COMMAND_SIZE, "%s%s", prefix.c_str(), prepared);
    return 1;
}

extern "C" int DialPlanCallDialled(TessivoCore* lc, int ssid, char* command) {
    return DialPlanMakeCallCommand(lc, ssid, command, 1, nullptr);
}

extern "C" int DialPlanCallNumber(TessivoCore* lc, int ssid, char* command, const char* number) {
    return DialPlanMakeCallCommand(lc, ssid, command, 1, number);
}

namespace {

// The plan cannot be used: dialling is refused when the configuration says so, else every
// number passes.
int withoutPlan() {
    if (flash::rfcFlags() & kDigitmapErrorDialoutDisable) {
        std::printf("dial plan parsing error and SIP_DIGITMAP_ERROR_DIALOUT_DISABLE\n");
        return 0;
    }
    DIALPLAN_HELP_LOG("always pass  Dial Plan because no dialplan!\n");
    return 1;
}

int classify(TessivoCore* lc, dialplan_ctx* ctx) {
    dpMatchParam param{lc->dial_data, lc->dial_data_index};
    return MatchDialProcess2(ctx, &param);
}

}  // namespace

// Returns 0 to refuse, 1 to pass and 2 to wait for more keys. With the digit map disabled or no
// usable plan the answer comes back without a command being built; only dial() below acts on the
// number.
extern "C" int DoDialPlanTryCallxxx_2(TessivoCore* lc, int ssid, char* command, int make_call) {
    if (!lc || !validLine(lc->chid)) return 0;
    if (flash::read(flash::digitmap_enable, lc->chid) == 0) return 1;
    dialplan_ctx* ctx = GetChannelDialPlan(lc->chid);
    if (!ctx->plan_valid) return withoutPlan();
    // With make_call 0 the number goes to a blind transfer and command is not touched, which is
    // why DialPlanTryTransfer may pass null for it.
    auto dial = [&] {
        if (make_call) {
            DialPlanMakeCallCommand(lc, ssid, command, 1, nullptr);
        } else {
            DialPlanTransferDialled(lc, ssid);
        }
        return 1;
    };
    switch (classify(lc, ctx)) {
        case DIALPLAN_FULL_MATCH:
            return dial();
        case DIALPLAN_FULL_AND_PARTIAL_MATCH:
            // The number is complete but a longer one is possible. With the flag set and a
            // matching rule that has no dot, it is dialled at once: for 12|12x the keys 12 match
            // the rule 12. Otherwise the short timer gives the user time for another key.
            if ((flash::rfcFlags() & kDialShortRuleWithoutDot) &&
                checkMatchRuleWithoutDot(ctx, lc->dial_data)) {
                return dial();
            }
            DIALPLAN_HELP_LOG("start stort timer timeout=%d\n", lc->dial_short_timer);
            qlx_timerLaunch(lc->dial_interval_timeout,
                            static_cast<unsigned>(lc->dial_short_timer) * 1000u);
            return 2;
        case DIALPLAN_PARTIAL_MATCH:
            std::printf("%s(%d)FIXME\n", __func__, __LINE__);
            return 2;
        case DIALPLAN_NO_MATCH:
            std::printf("no match %s(%d)\n", __func__, __LINE__);
            return 0;
        default:
            return 0;
    }
}

extern "C" int DialPlanTryCallInvite(TessivoCore* lc, int ssid, char* command) {
    const int result = DoDialPlanTryCallxxx_2(lc, ssid, command, 1);
    DIALPLAN_HELP_LOG("\r\n DialPlanTryCallInvite return %d\n", result);
    return result;
}

extern "C" int DialPlanTryTransfer(TessivoCore* lc, int ssid) {
    return DoDialPlanTryCallxxx_2(lc, ssid, nullptr, 0);
}

// Gives only a verdict: it starts no timer and dials nothing. A number that matches only in part
// counts as no match here, while DoDialPlanTryCallxxx_2 answers 2 for it.
extern "C" int DoDialPlanCheck(TessivoCore* lc) {
    if (!lc || !validLine(lc->chid)) return 0;
    if (flash::read(flash::digitmap_enable, lc->chid) == 0) {
        DIALPLAN_HELP_LOG("always pass  digitmap_enable disable!\n");
        return 1;
    }
    dialplan_ctx* ctx = GetChannelDialPlan(lc->chid);
    if (!ctx->plan_valid) return withoutPlan();
    const int result = classify(lc, ctx);
    if (result == DIALPLAN_FULL_MATCH || result == DIALPLAN_FULL_AND_PARTIAL_MATCH) {
        DIALPLAN_HELP_LOG("DoDialPlanCheck match dial plan\n");
        return 1;
    }
    DIALPLAN_HELP_LOG("DoDialPlanCheck NO match  dial plan\n");
    return 0;
}

// Returns 1 only when the digit map is enabled and the plan is valid, the case in which
// DoDialPlanCheck really matches the keys instead of giving a fixed answer.
extern "C" int DialPlanJudgesNumbers(TessivoCore* lc) {
    if (!lc || !validLine(lc->chid) || flash::read(flash::digitmap_enable, lc->chid) == 0) return 0;
    return GetChannelDialPlan(lc->chid)->plan_valid ? 1 : 0;
}

extern "C" int SecondDialtoneCheck(TessivoCore* lc) {
    if (!lc || !validLine(lc->chid)) return 0;
    const dialplan_ctx* ctx = GetChannelDialPlan(lc->chid);
    const std::size_t keys = std::strlen(lc->dial_data);
    for (int i = 0; i < ctx->second_dialtone_count && i < DIALPLAN_SECOND_DIALTONES; ++i) {
        const dialplan_second_dialtone& entry = ctx->second_dialtone[i];
        // The lengths must be equal, so an entry 9 matches after the key 9 but no longer after 90.
        if (static_cast<std::size_t>(entry.length) == keys &&
            std::strncmp(entry.prefix, lc->dial_data, keys) == 0) {
            DIALPLAN_HELP_LOG("match sencond_dialtone_index %d , key is %s\n", i, entry.prefix);
            return 1;
        }
    }
    return 0;
}
