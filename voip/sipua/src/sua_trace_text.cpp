// Message texts for the log without the credentials they carry.
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "sipcore/alloc.h"
#include "sipua/sua_utils.h"

namespace {

// Copies a message for the log in one pass over its lines, replacing the values of credential
// headers with a marker. Two flags steer the pass: one says whether the headers are still running,
// the other whether the current header is being hidden. The result is a terminated string that the
// caller must release with sipc_mem_release.
constexpr std::string_view kHidden = " <hidden>";
constexpr const char* kCredentialHeaders[] = {"authorization", "proxy-authorization"};

// The length of the header name ending at the line's colon when it names credentials.
std::size_t credentialNameEnd(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return 0;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    for (const char* header : kCredentialHeaders) {
        // Sizes are compared first, so a longer name that merely starts with "authorization" does
        // not match. For "Authorization : x" the trimmed name has 13 characters, the colon is at
        // 14 and the result is 15.
        if (name.size() == std::strlen(header) &&
            strncasecmp(name.data(), header, name.size()) == 0)
            return colon + 1;
    }
    return 0;
}

}  // namespace

char* sua_trace_text(const char* text, std::size_t length) {
    std::string shown;
    shown.reserve(length + 1);
    std::string_view rest(text, length);
    bool inHeaders = true;
    bool hiding = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // The npos case needs its own branch: npos + 1 wraps to 0, which would give an empty line
        // and a loop that never ends.
        const std::string_view line =
            rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        if (!inHeaders) {
            shown.append(line);
            continue;
        }
        // The first empty line ends the headers; the body after it is copied unchanged.
        if (line == "\r\n" || line == "\n") {
            inHeaders = false;
            shown.append(line);
            continue;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            if (!hiding) shown.append(line);  // a folded value goes with its header
            continue;
        }
        const std::size_t nameEnd = credentialNameEnd(line);
        // Set anew by each header line, and left alone by folded lines so that they share the fate
        // of the header above them.
        hiding = nameEnd != 0;
        if (!hiding) {
            shown.append(line);
            continue;
        }
        shown.append(line.substr(0, nameEnd)).append(kHidden);
        // The original line ending is put back, so the log keeps the message's line structure.
        if (line.ends_with("\r\n"))
            shown.append("\r\n");
        else if (line.ends_with('\n'))
            shown.append("\n");
    }
    auto* out = static_cast<char*>(sipc_mem_alloc(shown.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, shown.c_str(), shown.size() + 1);
    return out;
}
