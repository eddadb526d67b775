// The connected party's number shown on the phone once the call is answered.
#include "connected_identity.h"

#include <time.h>

#include "phonecore/uglib.h"
#include "sipcore/generic_header.h"
#include "voiceapi.h"

namespace {

// Pause between two looks at the caller-ID generator: a full wait of 3000 ms makes at most 60 of
// them.
constexpr int kPollMs = 50;

// An empty text counts as not all digits, so an identity without a number is rejected by the same
// test.
bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

// Splits the time into seconds and nanoseconds, because nanosleep wants less than a second in the
// second field: 50 ms become 0 s and 50000000 ns.
void sleepMs(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

namespace phonecore {

// From "<tel:5551;phone-context=x>" it returns "5551". A value without "<tel:" or without a
// closing '>' gives an empty text. Since the '>' is known to exist, the search for the end cannot
// fail.
std::string telIdentity(std::string_view value) {
    const std::size_t start = value.find("<tel:");
    if (start == std::string_view::npos) return {};
    const std::string_view rest = value.substr(start + 5);
    const std::size_t close = rest.find('>');
    if (close == std::string_view::npos) return {};
    const std::size_t end = rest.find_first_of(";>");
    return std::string(rest.substr(0, std::min(end, kIdentityMax)));
}

// A number with a leading '+' is not all digits, so its header is passed over and the next one is
// tried.
bool showConnectedIdentity(int chid, const sipc_message_record* response) {
    sipc_header_record* header = nullptr;
    for (int pos = sipc_message_find_header(response, "P-Asserted-Identity", 0, &header);
         pos >= 0 && header != nullptr;
         pos = sipc_message_find_header(response, "P-Asserted-Identity", pos + 1, &header)) {
        const char* value = header->value != nullptr ? header->value : "";
        QLX_SIP_LOG(QLX_LOG_INFO, "P-Asserted-Identity->hvalue is %s\n", value);
        const std::string identity = telIdentity(value);
        // Skips headers of another kind, such as a sip: URI, before the identity is logged. A tel:
        // value that is empty goes on and fails the digit test.
        if (identity.empty() && std::string_view(value).find("<tel:") == std::string_view::npos)
            continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "[P-Asserted-Identity]identity=%s\n", identity.c_str());
        if (!allDigits(identity)) continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "[P-Asserted-Identity]replease caller id =%s\n",
                    identity.c_str());
        vnh_GenCidAndFxsRing(chid, 1, identity.c_str(), nullptr, identity.c_str(), 1, 0);
        // The generator is polled until it is done, but the main loop waits no longer
        // than kCallerIdWaitMs for it.
        for (int waited = 0; waited < kCallerIdWaitMs; waited += kPollMs) {
            int state = -1;
            // The wait ends on a failed query as well as on state 0. Starting from -1 keeps an
            // unset state from looking like a finished one.
            if (vnh_GetFskCidState(chid, &state) != 0 || state == 0) break;
            sleepMs(kPollMs);
        }
        // Reached after a timeout as well: true means that the number was handed to the generator,
        // not that sending has finished.
        return true;
    }
    return false;
}

}  // namespace phonecore
