// Line ends of SIP text, found by length so that a NUL byte cannot end a scan early.
#pragma once

namespace sipc_detail {

// Line-end search over [p, end): 0 with next set after the line end (CR LF counts as
// one); -5 when the text ends before a CR or LF; -2 when the next line begins with a
// blank or tab (a folded line). line_end is set to the first CR or LF when found.
int findLineEnd(const char* p, const char* end, const char** line_end, const char** next);

// Length of the line end at p: 2 for CR LF, 1 for a lone CR or LF, 0 otherwise.
inline int lineEndLength(const char* p, const char* end) {
    if (p >= end) return 0;
    if (*p == '\r') return (p + 1 < end && p[1] == '\n') ? 2 : 1;
    return *p == '\n' ? 1 : 0;
}

}  // namespace sipc_detail
