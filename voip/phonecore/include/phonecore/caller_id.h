// The caller ID of an incoming call: the process-wide number and name buffers handed to
// the voice library, the number rewriting table and how an INVITE's From becomes them.
#pragma once

struct TessivoCore;
struct sipc_message_record;

namespace phonecore {

// At most 20 characters of number and 50 of name.
inline constexpr int kCallerIdNumberSize = 21;
inline constexpr int kCallerIdNameSize = 51;

// The buffers, overwritten by every incoming call (both lines share them: the voice
// library takes them within the same call).
char* callerIdNumber();
char* callerIdName();

// True when the line sends its caller ID as DTMF digits (mode bits 0-2 equal 4).
bool dtmfCallerId(const TessivoCore* lc);

// Fills both buffers from the INVITE: the From user (or host when the From text has no
// "@"), rewritten by the table; the display name; the fall-backs "0123456789" for a direct
// IP call and "P" (private).
void deriveCallerId(const TessivoCore* lc, const sipc_message_record* invite,
                    const char* from_text);

}  // namespace phonecore
