// The connected party's number from the P-Asserted-Identity headers of an answer, shown on
// the phone as a call-waiting type caller ID.
#pragma once

#include <string>
#include <string_view>

struct sipc_message_record;

namespace phonecore {

// Longest identity shown, in characters.
inline constexpr std::size_t kIdentityMax = 63;
// Longest wait for the caller-ID generator to finish, in ms.
inline constexpr int kCallerIdWaitMs = 3000;

// The number of a "<tel:number;params>" value (up to the first ';' or '>' after "<tel:",
// at most kIdentityMax characters); empty when the value carries none.
std::string telIdentity(std::string_view value);
// Walks the answer's P-Asserted-Identity headers; the first one whose tel number is all
// digits is sent to the line's caller-ID generator, waiting at most kCallerIdWaitMs for
// it to finish. True when one was shown.
bool showConnectedIdentity(int chid, const sipc_message_record* response);

}  // namespace phonecore
