// Feature codes (the numbering plan): supplementary-service codes dialled on a line, some
// acting locally, and calls between the unit's own lines (the internal phone book).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/dialplan_help.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_log.h"
#include "callmgr/line_state.h"
#include "callmgr/voip_ports.h"
#include "dialplan_log.h"
#include "dialplan_patterns.h"
#include "phonecore/line_core.h"
#include "phonecore/proxy_config.h"

namespace flash = callmgr::flash;
using callmgr::dialplan::detail::validLine;

namespace {

// prefix, prefix length, maximum length, feature id, strip prefix, drop final '#',
// description; scanned in this order.
constexpr qlx_numbering_plan kNumberingPlan[] = {
    {"*31#", 4, 40, 0, 0, 1, "Caller ID Display"},
    {"*31*", 4, 40, 1, 0, 1, "Caller ID Hidden"},
    {"*21*", 4, 40, 2, 0, 0, "Enable CFU"},
    {"#21#", 4, 4, 3, 0, 0, "Disable CFU"},
    {"*#21#", 5, 5, 28, 0, 0, "CFU Status"},
    {"*69*", 4, 40, 4, 0, 0, "Enable CFB"},
    {"#69#", 4, 4, 5, 0, 0, "Disable CFB"},
    {"*#69#", 5, 5, 30, 0, 0, "CFB STATUS"},
    {"*61*", 4, 40, 6, 0, 0, "Enable CFNR"},
    {"#61#", 4, 4, 7, 0, 0, "Disable CFNR"},
    {"*#61#", 5, 5, 29, 0, 0, "CFNR Status"},
    {"*43#", 4, 4, 8, 1, 0, "Enable CallWaiting"},
    {"#43#", 4, 4, 9, 1, 0, "Disable CallWaiting"},
    {"*33#", 4, 4, 10, 0, 1, "Activate MCID"},
    {"*54*", 4, 40, 11, 0, 1, "Set Call out restriction"},
    {"#54*", 4, 40, 12, 0, 1, "Disable Call out restriction"},
    {"*26#", 4, 4, 13, 0, 0, "Enable DND"},
    {"#26#", 4, 4, 18, 0, 0, "Disable DND"},
    {"*51*", 4, 40, 19, 0, 0, "Set Abbreviated dial phonebook"},
    {"**", 2, 40, 20, 0, 1, "Start Abbreviated dial"},
    {"#51*", 4, 40, 21, 0, 1, "Disable Abbreviated dial phonebook"},
    {"*52*", 4, 40, 22, 0, 1, "Set Hotline"},
    {"#52#", 4, 4, 23, 0, 0, "Cancel Hotline"},
    {"*55*", 4, 9, 24, 0, 1, "Set Alarm"},
    {"#55#", 4, 9, 25, 0, 0, "Disable Alarm"},
    {"*50#", 4, 4, 26, 0, 0, "Enable Interception service"},
    {"#50#", 4, 4, 27, 0, 0, "Disable Interception service"},
};
// Computed from the array, so a row added to the table also reaches callers that read the count
// through qlx_numbering_plan_table.
constexpr int kRows = static_cast<int>(sizeof kNumberingPlan / sizeof kNumberingPlan[0]);

// Feature ids with a local effect.
enum FeatureId {
    // The values here must equal the feature id column of kNumberingPlan, since
    // DoSetFeatureByNumberingPlan switches on that column: the "*43#" row carries 8 and so lands
    // on kEnableCallWaiting.
    kCallerIdDisplay = 0,
    kCallerIdHidden = 1,
    kEnableCallWaiting = 8,
    kDisableCallWaiting = 9,
    kActivateMcid = 10,
    kSetHotline = 22,
};

// rfc_flags bit: internal calls between the unit's own ports are looked up.
constexpr uint32_t kInternalCallLookup = 0x40;

// "..N.": the dial code of the keys ** N *, which addresses line N - 1.
std::string internalCode(int line) {
    // The number in the code counts from 1 while line indexes count from 0, so internalCode(2)
    // gives "..2." for line index 1.
    return ".." + std::to_string(line) + ".";
}

}  // namespace

// The returned pointer refers to the static table, so the caller must not free it. A null count is
// accepted when only the rows are wanted.
extern "C" const qlx_numbering_plan* qlx_numbering_plan_table(int* count) {
    if (count) *count = kRows;
    return kNumberingPlan;
}

// The result steers MatchFeatureCodeAction: 0 means the code was dealt with on the unit and
// nothing is dialled, 1 means the dialled text must still go out as a call. Ids without a case
// here, such as 2 for "*21*", take the default and are sent out.
extern "C" int DoSetFeatureByNumberingPlan(TessivoCore* lc, const qlx_numbering_plan* row) {
    if (!lc || !row) return 1;
    switch (row->feature_id) {
        case kCallerIdDisplay:
            std::printf("\r\n DoSetFeatureByNumberingPlan , set FXS_ONE_SHOT_CID_DISPLAY");
            // OR-ing the bit in keeps the other feature flags. The return of 1 then lets the
            // number that follows the prefix be called.
            lc->fxsfeatureFlags |= FXS_ONE_SHOT_CID_DISPLAY;
            return 1;
        case kCallerIdHidden:
            std::printf("\r\n DoSetFeatureByNumberingPlan , set FXS_ONE_SHOT_CID_HIDDEN");
            lc->fxsfeatureFlags |= FXS_ONE_SHOT_CID_HIDDEN;
            return 1;
        case kEnableCallWaiting:
            std::printf("\r\n enable call waiting");
            lc->call_waiting = 1;
            return 0;
        case kDisableCallWaiting:
            std::printf("\r\n disable call waiting");
            lc->call_waiting = 0;
            return 0;
        case kActivateMcid:
            std::printf("\r\n DoSetFeatureByNumberingPlan , set MCID");
            lc->fxsfeatureFlags |= FXS_MCID_REQUESTED;
            return 0;
        case kSetHotline:
            std::printf("\r\nFXS_HOTLINE_ACTIVATE");
            return 1;
        default:
            return 1;
    }
}

extern "C" int MakeFeatureCodeCallCommand(TessivoCore* lc, int ssid, char* command,
                                          const qlx_numbering_plan* row) {
    // A return of 0 leaves the command, the session state and the dialled keys untouched.
    if (!lc || !command || !row || !validLine(lc->chid)) return 0;
    std::string number(lc->dial_data);
    if (row->strip_prefix == 1) number.erase(0, row->prefix_length);
    // Applies per row: "*52*5551#" becomes "call *52*5551", while "*21*5551#" keeps its '#'
    // because that row has drop_pound 0.
    if (row->drop_pound == 1 && !number.empty() && number.back() == '#') number.pop_back();
    // The caller's buffer must hold DIALPLAN_COMMAND_SIZE bytes; a longer command is cut to fit.
    std::snprintf(command, DIALPLAN_COMMAND_SIZE, "call %s", number.c_str());
    SetSessionState(lc->chid, ssid, SS_STATE_CALLOUT);
    ResetDialData(lc);
    return 1;
}

// Folds the outcome to "is there a command to run": a code handled locally gives 0 just like no
// match, although its effect on the line has already taken place.
extern "C" int MatchFeatureCode(TessivoCore* lc, int key, int ssid, char* command) {
    return MatchFeatureCodeAction(lc, key, ssid, command) == FEATURE_CODE_DIALLED ? 1 : 0;
}

extern "C" int MatchFeatureCodeAction(TessivoCore* lc, int key, int ssid, char* command) {
    if (!lc || !validLine(lc->chid)) return FEATURE_CODE_NONE;
    const int n = lc->dial_data_index;
    if (n <= 0 || n >= TESSIVO_DIAL_SIZE) return 0;
    // No prefix in the table is the start of another, so a dialled text fits one row at most. A
    // new row that breaks this would make the table order decide.
    for (const qlx_numbering_plan& row : kNumberingPlan) {
        if (n < row.prefix_length || std::strncmp(lc->dial_data, row.prefix, row.prefix_length)) {
            continue;
        }
        const char* type = nullptr;
        if (n == row.prefix_length) {
            // A bare prefix counts only for rows that take nothing after it: "#21#" fires on its
            // fourth key, while "*21*" has a maximum of 40 and goes on collecting.
            if (row.max_length != n) continue;
            type =
                "match the prefixrange maxnumber type 1 , must dial out to sip server or set "
                "call feature";
        } else {
            // The closing '#' counts towards the maximum, so "*55*" with its limit of 9 leaves
            // room for four keys and the '#'. "#21#5" is refused here, being 5 keys against 4.
            if (n > row.max_length) continue;
            std::printf(" in prefix min <--> max range");
            // With keys after the prefix the end is unknown until a '#' or the timeout key
            // arrives; until then "*21*555" gives no match, and the next call scans again with the
            // longer text.
            if (lc->dial_data[n - 1] != '#' && key != DIALPLAN_KEY_TIMEOUT) continue;
            type = "match the prefixrange maxnumber type 2 , must dial out to sip server ";
        }
        std::printf("%s", type);
        qlx_log_chan_printf(QLX_LOG_CM, lc, "%s\n", row.description);
        if (DoSetFeatureByNumberingPlan(lc, &row) == 0) return FEATURE_CODE_LOCAL;
        return MakeFeatureCodeCallCommand(lc, ssid, command, &row) ? FEATURE_CODE_DIALLED
                                                                   : FEATURE_CODE_NONE;
    }
    return FEATURE_CODE_NONE;
}

// Returns 1 when dial_code addresses another line of this unit. A code already in the "..N." form
// is accepted as it is; otherwise the number is compared with those configured for the other lines
// and dial_code is rewritten to that form.
extern "C" int qlx_checkInternalPhoneBook(TessivoCore* lc) {
    if (!lc || !validLine(lc->chid)) return 0;
    NUMBERING_PLAN_LOG("\r\n check qlx_checkInternalPhoneBook 001 ******\n");
    const int lines = std::min(g_MaxVoIPPorts, MAX_VOIP_PORTS);
    for (int i = 1; i <= lines; ++i) {
        if (i - 1 == lc->chid || internalCode(i) != lc->dial_code) continue;
        NUMBERING_PLAN_LOG("\r\n match internal call port=%d dial_code=%s******\n", i - 1,
                           lc->dial_code);
        return 1;
    }
    // The flag governs just the lookup by number; "..N." codes have been handled above without it.
    if (!(flash::rfcFlags() & kInternalCallLookup) || !lc->ports || !lc->dial_code[0]) return 0;
    for (int j = 0; j < lines; ++j) {
        if (j == lc->chid) continue;
        sipc_list_head* proxies = &lc->ports[j].proxies;
        for (int pos = 0; sipc_list_past_end(proxies, pos) == 0; ++pos) {
            const auto* config =
                static_cast<const tessivo_proxy_config*>(sipc_list_element_at(proxies, pos));
            // The index selects the proxy block read from the configuration, so an entry outside
            // the range is skipped and the walk goes on with the next one.
            if (!config || config->index < 0 || config->index >= flash::kProxiesPerLine) continue;
            std::string_view number = flash::readText(flash::user, j, config->index);
            // auth_id stands in only when user is empty, not when user holds a different number.
            if (number.empty()) number = flash::readText(flash::auth_id, j, config->index);
            if (number.empty() || number != lc->dial_code) continue;
            // The command interpreter takes "..N." only: the final '.' belongs to the code.
            std::snprintf(lc->dial_code, sizeof lc->dial_code, "%s", internalCode(j + 1).c_str());
            // The stored length has to follow the rewritten text: a long number replaced by "..2."
            // now has length 4.
            lc->dial_code_len = static_cast<int>(std::strlen(lc->dial_code));
            NUMBERING_PLAN_LOG("\r\n match internal call port=%d dial_code=%s******\n", j,
                               lc->dial_code);
            // The first hit ends the search, so if two lines share a number the lower line index
            // gets the call.
            return 1;
        }
    }
    return 0;
}
