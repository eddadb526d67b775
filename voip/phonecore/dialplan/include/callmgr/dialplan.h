// The dial plan engine: each line's digit map compiled into POSIX extended regular
// expressions, against which the keys dialled so far are classified.
//
// InitializeChannelDialPlan() builds a line's plan when its phone core starts and
// FreeChannelDialPlan() releases it. From the digit map come the main pattern (a whole
// number), the partial patterns P[k] (the first k elements of some alternative), the
// continuation patterns X[k] (some alternative goes on after k keys) and the replace
// rules (an alternative with '<source:target>' rewrites part of the number). Two companion
// plans come from their own texts: the special plan (numbers complete as soon as they
// match) and the unset-prefix plan (numbers that get no line prefix).
//
// MatchDialProcess2() answers, for the keys dialled so far: 0 no match, 1 full match,
// 2 full match while a longer number may still match, 3 partial match only.
//
// Memory: the generated pattern text of one line is held to a budget
// (kDialPlanTextBudget), because compiled expressions cost a few hundred bytes per
// character of pattern; a digit map whose patterns would exceed it, or any single pattern
// over DIALPLAN_MAX_PATTERN_CHARS, leaves the plan not valid (logged), and the
// dial-out-disable flag then decides as for any invalid map. A partial or continuation
// pattern with no alternative to draw from never matches. Main thread only.
#pragma once

#include <regex.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Limits of a digit map.
#define MAXDIAL_NUM 20                    // elements per alternative
#define DIALPLAN_MAX_DOTS 5               // '.' per alternative
#define MAX_DIALPLAN_LENGTH 4098          // characters of replace-rule list text
#define DIALPLAN_MAX_TARGET 10            // characters of a replace target
#define DIALPLAN_MAX_PATTERN_CHARS 20490  // characters of one generated pattern
#define DIALPLAN_PARTIALS 21              // pRegex: main + partial patterns 1..20
#define DIALPLAN_CONTINUATIONS 19         // pRegex_X: continuation patterns 1..18 (+1)
#define DIALPLAN_SECOND_DIALTONES 10
#define DIALPLAN_MAX_LINES 2

// Match results of MatchDialProcess2().
enum dialplan_match {
    DIALPLAN_NO_MATCH = 0,
    DIALPLAN_FULL_MATCH = 1,
    DIALPLAN_FULL_AND_PARTIAL_MATCH = 2,
    DIALPLAN_PARTIAL_MATCH = 3,
};

// One replace rule: an alternative of the digit map, in digit-map order.
typedef struct dialplan_replace_rule {
    regex_t expression;  // the alternative with '<source:target>' reduced to its source
    int inculde_dot;     // 1 when the alternative holds '.'
    char p_replace_target[DIALPLAN_MAX_TARGET + 1];  // empty when none
    int p_replace_soure_length;                      // characters of the source inside '<...:'
    int p_replace_start;                             // characters of the alternative before '<'
    struct dialplan_replace_rule* next;
} dialplan_replace_rule;

typedef struct dialplan_second_dialtone {
    char prefix[12];
    int length;
} dialplan_second_dialtone;

// A line's plan; one per line, zero at start.
typedef struct dialplan_ctx {
    int bUseReplaceRule;  // number of replace rules (0: no rewriting)
    uint8_t plan_valid;   // main, partial and continuation patterns compiled
    uint8_t unset_prefix_valid;
    uint8_t partial_plan_valid;  // never set
    dialplan_replace_rule* replace_list;
    regex_t pRegex[DIALPLAN_PARTIALS];         // 0 main, k partial for k keys
    regex_t pRegex_X[DIALPLAN_CONTINUATIONS];  // [k - 1]: continuation after k keys
    uint8_t special_valid;
    regex_t special_plan;
    regex_t unset_prefix_plan;
    int max_elements_dialplan;  // the element limit
    uint8_t second_dialtone_count;
    dialplan_second_dialtone second_dialtone[DIALPLAN_SECOND_DIALTONES];
    // Bookkeeping of this implementation: bit k set when pRegex[k] / pRegex_X[k - 1] is
    // compiled (a pattern without alternatives is left uncompiled and never matches), and
    // the generated pattern text of the plan, in bytes.
    uint32_t compiled_partials;
    uint32_t compiled_continuations;
    size_t generated_bytes;
} dialplan_ctx;

// The settings a line's plan is built from (texts of the line record).
typedef struct dialplan_config {
    uint8_t enable;          // digitmap_enable
    const char* digitmap;    // up to 4098 bytes
    uint8_t special_enable;  // special_plan_enable
    const char* special_plan;
    const char* dial_prefix;  // a non-empty prefix enables the unset-prefix plan
    const char* prefix_rule;  // the unset-prefix plan
} dialplan_config;

// The keys dialled so far; pDialData may be shortened in place (a trailing '#').
typedef struct dpMatchParam {
    char* pDialData;
    int nDialDataLen;
} dpMatchParam;

// Builds the plan of line `chid` (any previous plan of the line is released first).
void InitializeChannelDialPlan(int chid, const dialplan_config* config);
// Releases everything of the plan of line `chid`.
void FreeChannelDialPlan(int chid);
// The plan of line `chid`, or null for a line out of range.
dialplan_ctx* GetChannelDialPlan(int chid);

// Builds and releases a plan in any context (the line forms above use these).
void InitializeDialPlan(dialplan_ctx* ctx, const dialplan_config* config);
void ReleaseDialPlan(dialplan_ctx* ctx);

// Classifies the dialled keys (see enum dialplan_match).
int MatchDialProcess2(dialplan_ctx* ctx, dpMatchParam* pdpMatchParam);
// 1 with the start, source length and target of the first replace rule that matches the
// whole number, else 0. `target` holds DIALPLAN_MAX_TARGET + 1 bytes.
int MatchReplaceRuleProcess(dialplan_ctx* ctx, const char* number, int* start, int* source_length,
                            char* target);
// 1 when a replace rule without '.' matches the number.
int checkMatchRuleWithoutDot(dialplan_ctx* ctx, const char* number);
// 1 when the unset-prefix plan is compiled and matches the number.
int UnsetPrefixMatch(dialplan_ctx* ctx, const char* number);
// 1 when every character is '0' to '9' (also for the empty text).
int IsAllDigits(const char* text);

#ifdef __cplusplus
}  // extern "C"

#include <string>
#include <string_view>
#include <vector>

namespace callmgr::dialplan {

// The most generated pattern text one line's plan may hold, in bytes (main, partial,
// continuation, replace-rule, special and unset-prefix patterns together).
inline constexpr std::size_t kDialPlanTextBudget = 24 * 1024;

// What the plan translation makes of a digit map, before compiling.
struct PlanTexts {
    bool ok = false;
    std::string main;
    std::string partial[DIALPLAN_PARTIALS];                // [k], k = 1 .. limit
    std::string continuation[DIALPLAN_CONTINUATIONS + 1];  // [k], k = 1 .. limit - 1
    int limit = 0;
    std::size_t bytes = 0;  // text of the patterns to compile
};
// The plan translation of a digit map; not ok when the map is not valid or its patterns
// would exceed `budget` bytes or a pattern DIALPLAN_MAX_PATTERN_CHARS (nothing big is
// built then). An empty partial or continuation text means "never matches".
PlanTexts translatePlan(std::string_view digitmap, std::size_t budget = kDialPlanTextBudget);

// The simple translation: anchored ('^12$|^3[0-9]$') or prefix mode ('^12|^3[0-9]').
struct SimpleText {
    bool ok = false;
    std::string text;
};
SimpleText translateSimple(std::string_view digitmap, bool anchored);

}  // namespace callmgr::dialplan
#endif
