// The bound on the state that new INVITEs may create: beyond a number of live calls or of
// server transactions, a new INVITE is refused with 503 and Retry-After, answered
// statelessly within the rate of the layer's stateless answers (sua_stateless.h), so a
// flood of INVITEs can neither exhaust the unit's memory nor make it an amplifier. A call holds its
// records until its transactions end (about 32 s after the call), so the bound counts
// ended calls too, but for incoming calls already refused: their INVITE transactions count
// towards the transaction bound instead.
//
// The dispatch of received requests asks sua_invite_refused_over_bound for every INVITE
// before it makes a transaction for it. Refusals are traced at most once a second, with
// the number refused since the last trace.
#pragma once

struct sipc_message_record;

// Calls (live or ended, not yet released; not those refused) and server transactions
// beyond which a new INVITE is refused.
constexpr int SUA_MAX_LIVE_CALLS = 64;
constexpr int SUA_MAX_SERVER_TRANSACTIONS = 256;
// Seconds a refused caller is asked to wait.
constexpr int SUA_BUSY_RETRY_AFTER = 10;

// For an INVITE that opens a new call (its To has no tag) while the layer is at its
// bound: sends 503 with Retry-After from `socket` without making any state, and returns
// true. Otherwise false. Called under the layer lock.
bool sua_invite_refused_over_bound(const sipc_message_record* invite, int socket);

namespace sua_testing {
// Replaces the two bounds (0 restores the default) and forgets the refusals traced;
// tests reach the bounds with a few requests.
void setInviteBound(int calls, int server_transactions);
}  // namespace sua_testing
