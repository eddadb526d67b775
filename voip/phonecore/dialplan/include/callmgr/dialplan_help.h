// The dial-plan helpers: what a line's dialling turns into. The keys collected on a line
// become its command text ("call " and a number or URI, for the text command interpreter)
// or a blind transfer; numbers get the line prefix and the replace rules and become
// request URIs on the line's proxy; the dial plan decides whether to dial now, wait for
// more keys or refuse.
//
// Inputs come from the line core `lc` (chid, dial_data and dial_data_index, dial_code,
// the short timer, the inter-digit timer, the default proxy and proxy index) and from the
// configuration copy (rfc_flags bits 0x40, 0x800, 0x800000; the line's digitmap_enable,
// dial_prefix, proxy blocks and speed-dial tables). Every helper first refuses a line out
// of range ("Invalid chid for dial plan initialization!", answer 0). Output buffers carry
// their size: a result that does not fit is refused (answer 0 / -1) rather than cut.
// Main thread only.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TessivoCore;

// Size of a line's command text.
#define DIALPLAN_COMMAND_SIZE 100

// The number after the star-address conversion, the line prefix and the replace rules,
// into `out` (which must hold an empty text on entry). 0, or -1 when it does not fit.
int CatenateDialPlanString(int chid, const char* number, char* out, size_t out_size,
                           const char* separator);
// As CatenateDialPlanString, but a "sip:" number is copied unchanged. 0 or -1.
int DialPlanPrepareNumber(int chid, const char* number, char* out, size_t out_size,
                          const char* separator);
// Unless `text` starts with "sip:", rewrites it to "sip:<text>@<host>" (":<port>" added
// when the port is not 5060) with the host of the line's proxy block in use. 0, or -1 when
// the result does not fit (text unchanged).
int DialPlanAddProxyToUri(struct TessivoCore* lc, char* text, size_t size);
// DialPlanPrepareNumber then DialPlanAddProxyToUri. 0 or -1.
int DialPlanNumberToUri(struct TessivoCore* lc, const char* number, char* out, size_t out_size,
                        const char* separator);

// Writes the call command for the number (the given one, else the one-key speed dial,
// else the abbreviated-dialling entry, else the dialled keys) into `command`
// (DIALPLAN_COMMAND_SIZE bytes), preceded by "call " when with_call is 1 (the session then
// becomes "outgoing"); empties the line's dial buffers. 1, or 0 when nothing was written.
int DialPlanMakeCallCommand(struct TessivoCore* lc, int ssid, char* command, int with_call,
                            const char* number);
int DialPlanCallDialled(struct TessivoCore* lc, int ssid, char* command);
int DialPlanCallNumber(struct TessivoCore* lc, int ssid, char* command, const char* number);
// Blind transfer of the session's call to the dialled number: REFER with its URI.
int DialPlanTransferDialled(struct TessivoCore* lc, int ssid);

// 1 dialled (command made or REFER sent), 2 wait for more keys, 0 no match or refused.
int DoDialPlanTryCallxxx_2(struct TessivoCore* lc, int ssid, char* command, int make_call);
int DialPlanTryCallInvite(struct TessivoCore* lc, int ssid, char* command);
int DialPlanTryTransfer(struct TessivoCore* lc, int ssid);
// 1 when the dialled keys may be dialled now.
int DoDialPlanCheck(struct TessivoCore* lc);
// 1 when the line's digit map judges the dialled keys; 0 when every number passes (the map
// is off, or it could not be read and dialling is not refused for that).
int DialPlanJudgesNumbers(struct TessivoCore* lc);
// 1 when the dialled keys equal an entry of the second-dial-tone table (always empty).
int SecondDialtoneCheck(struct TessivoCore* lc);

// One row of the feature-code table (the numbering plan).
typedef struct qlx_numbering_plan {
    char prefix[40];
    unsigned char prefix_length;
    unsigned char max_length;
    int feature_id;
    int strip_prefix;  // 1: the prefix is removed from the number sent
    int drop_pound;    // 1: a final '#' is removed from the number sent
    char description[60];
} qlx_numbering_plan;

// The key value that stands for the expiry of the inter-digit timer.
#define DIALPLAN_KEY_TIMEOUT 20

// The feature-code table, in scan order, and its size.
const qlx_numbering_plan* qlx_numbering_plan_table(int* count);
// 1 when a feature code matched and its number went into `command`; 0 otherwise (no row
// matched, or the feature acted locally).
int MatchFeatureCode(struct TessivoCore* lc, int key, int ssid, char* command);
// The same check with its two kinds of 0 told apart, for callers that must not go on to
// dial a code the unit has already acted on.
enum { FEATURE_CODE_NONE = 0, FEATURE_CODE_DIALLED = 1, FEATURE_CODE_LOCAL = 2 };
int MatchFeatureCodeAction(struct TessivoCore* lc, int key, int ssid, char* command);
// 0 when the feature acted locally and nothing is dialled, 1 otherwise.
int DoSetFeatureByNumberingPlan(struct TessivoCore* lc, const qlx_numbering_plan* row);
// "call " and the dialled keys (prefix stripped / final '#' dropped as the row says);
// the session becomes "outgoing".
int MakeFeatureCodeCallCommand(struct TessivoCore* lc, int ssid, char* command,
                               const qlx_numbering_plan* row);
// 1 when the dial code addresses another line of the unit (dial_code then names it as
// "..N."), else 0.
int qlx_checkInternalPhoneBook(struct TessivoCore* lc);

#ifdef __cplusplus
}  // extern "C"
#endif
