// Standard reason phrases of SIP status codes.
#include "sipcore/serializer.h"

namespace {

// Maps a SIP status code to its fixed English phrase by scanning a constant table, with null for
// codes the table does not hold.
struct Phrase {
    int code;
    const char* text;
};

// The entries are in ascending order for the reader only: the scan does not depend on it. If a
// code were listed twice, the first entry would win.
constexpr Phrase kPhrases[] = {
    {100, "Trying"},
    {180, "Ringing"},
    {181, "Call Is Being Forwarded"},
    {182, "Queued"},
    {183, "Session Progress"},
    {200, "OK"},
    {202, "Accepted"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {305, "Use Proxy"},
    {380, "Alternative Service"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Conditional Request Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Unsupported Uri Scheme"},
    {420, "Bad Extension"},
    {421, "Extension Required"},
    {422, "Session Interval Too Small"},
    {423, "Interval Too Short"},
    {480, "Temporarily not available"},
    {481, "Call Leg/Transaction Does Not Exist"},
    {482, "Loop Detected"},
    {483, "Too Many Hops"},
    {484, "Address Incomplete"},
    {485, "Ambiguous"},
    {486, "Busy Here"},
    {487, "Request Cancelled"},
    {488, "Not Acceptable Here"},
    {489, "Bad Event"},
    {491, "Request Pending"},
    {493, "Undecipherable"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "SIP Version not supported"},
    {600, "Busy Everywhere"},
    {603, "Decline"},
    {604, "Does not exist anywhere"},
    {606, "Not Acceptable"},
};

}  // namespace

// The result points to a string literal, so it stays valid for the whole run and must not be
// released. Callers have to handle null.
const char* sipc_reason_phrase_for(int code) {
    int cls = code / 100;
    // Integer division gives the class: 486 / 100 is 4 and passes, while 99 gives 0 and 700 gives
    // 7, which are refused without a scan. A code such as 499 passes here but finds no entry and
    // still ends in null.
    if (cls < 1 || cls > 6) return nullptr;
    for (const auto& phrase : kPhrases)
        if (phrase.code == code) return phrase.text;
    return nullptr;
}
