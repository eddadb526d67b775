// The calls whose records may have changed since the release pass last looked at them.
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
void sua_call_watch_end();
// Forgets everything (the layer starts or stops).
void sua_call_watch_reset();
