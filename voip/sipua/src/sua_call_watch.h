// The calls whose records may have changed since the release pass last looked at them;
// and, for the id pass, the periodic pass and the 2xx retransmission, which calls can have
// work for them and in what order a walk of the list would meet them, so that none of
// them walks every call when the watch can tell.
//
// The release rules of calls depend on the calls' records and their transactions' states,
// and on time in whole seconds only. So the pass looks at every call on its first run in a
// new second, and in between only at the calls touched since its last run: those found by
// id or by a received request, new ones, those whose transactions reported a step or
// ended, those renumbered, and those the pass itself changed. The watch knows the order of
// the calls it saw listed, so the pass takes the touched ones in list order without walking
// the list. Everything here runs under the layer lock; a touched call is only a pointer to
// compare (one not listed is never read).
#pragma once

#include <cstdint>
#include <vector>

struct sua_call_rec;
struct sua_dialog_rec;

void sua_call_touch(const sua_call_rec* call);
// The call was just put at the head of the layer's call list.
void sua_call_watch_listed(const sua_call_rec* call);
// The call is being freed.
void sua_call_watch_forget(const sua_call_rec* call);
// The release pass begins at that second: true when it must look at every call.
bool sua_call_watch_begin(std::int32_t now);
// Whether the pass that began must look at the call.
bool sua_call_watch_wants(const sua_call_rec* call);
// The calls the pass that began must look at, in the order of the call list (newest
// first); false when the watch cannot tell and the pass must walk the list.
bool sua_call_watch_wanted(std::vector<sua_call_rec*>* calls);
// Whether the call is still listed (it was not released meanwhile).
bool sua_call_watch_listed_now(const sua_call_rec* call);
// How many calls are listed; -1 when the watch lost track of some (memory short).
long sua_call_watch_listed_count();
void sua_call_watch_end();
// The id pass (sua_update_ids): the calls whose numbering may have changed since it last
// ran, those listed or touched since, in the order of the call list (newest first); false
// when the watch cannot tell (a call listed other than through sua_call_watch_listed,
// memory short), and the pass must walk every call. `head` is the head of the call list.
bool sua_call_watch_numbering(const sua_call_rec* head, std::vector<sua_call_rec*>* calls);
// The id pass numbered those calls, or walked every call: what was noted for it, the
// touches of its own numbering included, is forgotten.
void sua_call_watch_numbered();
// The periodic pass (sua_periodic_actions): a call that may have work there from now on,
// as it has a client transaction or a session this side refreshes. A dialog not linked by
// the layer (no call noted) makes the pass walk every call from then on.
void sua_call_watch_periodic(const sua_call_rec* call);
void sua_call_watch_periodic_dialog(const sua_dialog_rec* dialog);
// The calls that may have work for the periodic pass, in the order of the call list;
// false when the watch cannot tell, and the pass must walk every call.
bool sua_call_watch_periodic_calls(const sua_call_rec* head, std::vector<sua_call_rec*>* calls);
// The order of a listed call: greater for a call nearer the head; false when unknown.
bool sua_call_watch_order(const sua_call_rec* call, std::uint64_t* order);
// Forgets everything (the layer starts or stops).
void sua_call_watch_reset();
