// Texts of the SIP status codes.
#include "sipcore/status.h"

namespace {

// Turns status codes into fixed English texts by searching a constant table. A positive code
// counts as success, so 7 gives "success", and a code not in the table, such as -8, gives
// "undefined". The caller must not release the text.
struct StatusText {
    int code;
    const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {0, "success"},         {-1, "undefined error"},     {-2, "bad parameter"},
    {-3, "wrong state"},    {-4, "allocation failure"},  {-5, "syntax error"},
    {-6, "not found"},      {-7, "api not initialized"}, {-10, "no network"},
    {-11, "busy port"},     {-12, "unknown host"},       {-30, "disk full"},
    {-31, "no rights"},     {-32, "file not found"},     {-50, "time out"},
    {-51, "too much call"}, {-52, "wrong format"},       {-53, "no common codec"},
};

}  // namespace

const char* sipc_status_text(int code) {
    if (code > 0) code = 0;
    for (const auto& entry : kStatusTexts)
        if (entry.code == code) return entry.text;
    return "undefined";
}
