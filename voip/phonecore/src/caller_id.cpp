// Caller ID of incoming calls: the buffers, the rewriting table and the derivation from
// the INVITE's From.
#include "phonecore/caller_id.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "callmgr/flash_config.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/line_core.h"
#include "phonecore/uglib.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"

namespace phonecore {

namespace {

namespace flash = callmgr::flash;

char number[kCallerIdNumberSize];
char name[kCallerIdNameSize];

// A caller number is rewritten by the first row whose prefix it starts with.
struct CallerIdReplacement {
    const char* prefix;
    const char* replacement;
    const char* description;
};
constexpr CallerIdReplacement kReplacements[] = {
    {"+49", "0", "Caller ID Replace"},
    {"49", "0", "Caller ID Replace"},
    {"+", "00", "Caller ID Replace"},
};

// Candidates shorter than this are not taken as a number.
constexpr std::size_t kMinimumNumberLength = 3;

void copyInto(char* buffer, std::size_t size, std::string_view text) {
    const std::size_t length = std::min(text.size(), size - 1);
    if (length != 0) std::memcpy(buffer, text.data(), length);  // an empty view may have no data
    buffer[length] = '\0';
}

bool allDigits(const char* text) {
    for (const char* c = text; *c != '\0'; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    return true;
}

// Takes `candidate` as the number when it is long enough: copied, rewritten when asked,
// and dropped again when DTMF caller ID cannot send it.
void takeNumber(const TessivoCore* lc, std::string_view candidate, bool rewrite) {
    if (candidate.size() < kMinimumNumberLength) return;
    copyInto(number, sizeof number, candidate);
    if (rewrite) replace_caller_id();
    if (dtmfCallerId(lc) && !allDigits(number)) number[0] = '\0';
}

std::string_view unquoted(const char* display) {
    if (display == nullptr) return {};
    std::string_view text = display;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

char* callerIdNumber() {
    return number;
}

char* callerIdName() {
    return name;
}

bool dtmfCallerId(const TessivoCore* lc) {
    return (lc->caller_id_mode & 0x7) == 4;
}

void deriveCallerId(const TessivoCore* lc, const sipc_message_record* invite,
                    const char* from_text) {
    number[0] = '\0';
    name[0] = '\0';
    const sipc_name_addr* from = invite->from;
    if (from != nullptr) {
        const bool hasAt = from_text != nullptr && std::strchr(from_text, '@') != nullptr;
        takeNumber(lc, hasAt ? from->url.user : from->url.host, true);
        copyInto(name, sizeof name, unquoted(from->display_name));
    }
    if (number[0] != '\0') {
        if (name[0] == '\0') copyInto(name, sizeof name, "P");
        return;
    }
    takeNumber(lc, name, false);
    const bool directCall = invite->req_uri.user[0] == '\0';
    if (directCall && (flash::read(flash::fxsport_flag, lc->chid) & 0x1u) == 0)
        copyInto(number, sizeof number, "0123456789");
    if (number[0] == '\0') {
        copyInto(number, sizeof number, "P");
        copyInto(name, sizeof name, "P");
    }
}

}  // namespace phonecore

void replace_caller_id(void) {
    char* number = phonecore::callerIdNumber();
    const std::string_view text = number;
    for (const auto& row : phonecore::kReplacements) {
        if (text.substr(0, std::strlen(row.prefix)) != row.prefix) continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "before replace cid caller_id = %s\n", number);
        std::string rewritten = row.replacement;
        rewritten += text.substr(std::strlen(row.prefix));
        phonecore::copyInto(number, phonecore::kCallerIdNumberSize, rewritten);
        QLX_SIP_LOG(QLX_LOG_INFO, "after replace cid caller_id = %s\n", number);
        return;
    }
}
