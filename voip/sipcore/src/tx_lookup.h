// The lookup a context keeps beside its four transaction lists, so that appending,
// unlinking and finding the transaction of a received message cost the same with sixteen
// thousand live transactions as with one.
//
// Per list it holds where each listed transaction's node sits (by transaction id, for
// unlinking without a walk), the last node (for appending), and the listed transactions by
// their Via branch and by their Call-ID number. Finding gathers the transactions that
// share the message's branch or Call-ID number, the only ones the matching rules can
// accept, and applies those rules to them in list order: the result is the one a walk of
// the whole list gives.
//
// Every operation runs under the list's mutex. The lookup follows the list through the
// context's add and remove operations; when the list was changed around them (its count or
// first node differ from what the lookup saw last) the lookup is built again from the
// list. When it cannot be used (memory short, or an id listed twice) the callers walk the
// list as before. Its memory comes from the allocation hooks and is given back whenever a
// list empties.
#pragma once

#include "sipcore/list.h"

struct sipc_call_id_record;
struct sipc_event_record;
struct sipc_message_record;
struct sipc_transaction_record;
struct sipc_via_record;
struct sipc_tx_lookup;

namespace sipc_detail {

// A new lookup for the four lists of a context, or null when memory is short.
sipc_tx_lookup* lookupCreate();
// Gives everything back; reads no listed transaction. Null is ignored.
void lookupDestroy(sipc_tx_lookup* lookup);

// Appends the transaction to `list` (of kind 0..3): 0, -4 when memory is short (nothing
// changed), 1 when the lookup cannot serve and the caller must append by itself.
int lookupAppend(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                 sipc_transaction_record* transaction);
// Unlinks the first listed transaction with the transaction's id: 0, -1 when none is
// listed, 1 when the caller must walk the list by itself.
int lookupRemove(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                 const sipc_transaction_record* transaction);
// Files a listed transaction anew under the Via branch and Call-ID of the records given
// (which its first Via and Call-ID are about to be), in its place; the records it points
// to now are still alive. Nothing for a transaction not listed.
void lookupRekey(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                 const sipc_transaction_record* transaction, const sipc_via_record* via,
                 const sipc_call_id_record* call_id);
// Points the keys a transaction is matched by (its first Via, Call-ID, From, To and CSeq)
// at the equal records of its request (`via` its first Via), under its list's mutex, as
// the receive path matches by them under it, and with its lookup keys moved along; the
// records it pointed to before are the caller's to free.
void pointKeysAt(sipc_transaction_record* transaction, const sipc_message_record* request,
                 sipc_via_record* via);
// The first listed transaction the event's message belongs to (as
// sipc_transaction_find_in_list judges it) or null; *served is false when the caller must
// walk the list by itself.
sipc_transaction_record* lookupFind(sipc_tx_lookup* lookup, int kind, sipc_list_head* list,
                                    const sipc_event_record* event, bool* served);

}  // namespace sipc_detail
