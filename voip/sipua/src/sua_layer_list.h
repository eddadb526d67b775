// The layer's own list of transactions (sua.transactions: lone requests, and those moved
// out of released calls and dialogs, kept until they are done), with an index beside it so
// that finding one by id and the release pass cost what is asked and what is due, not a
// walk of the whole list.
//
// The index files each kept transaction under the second from which the release rules can
// first call it done (sua_layer_release_second); the release pass looks only at those whose
// second has come, and frees the done ones newest first, as a walk of the list would. A
// transaction's rules only change when it ends (the kill handler asks for a new look) or
// when its start time is moved (the forced refresh does). When the list was changed around
// the index (its count or first node differ from what the index saw last) the index is
// built again from the list; when it cannot be (memory short, a transaction kept twice)
// the walks are used. Everything here runs under the layer lock.
#pragma once

#include <cstdint>

struct sipc_transaction_record;

// Puts the transaction at the head of the layer's list: 0, or -4 when memory is short.
int sua_layer_keep(sipc_transaction_record* transaction);
// The newest kept transaction with that id, or null.
sipc_transaction_record* sua_layer_find(int tid);
// The kept transaction ended or its start time moved: the next release pass looks at it.
// Transactions not kept are ignored.
void sua_layer_recheck(const sipc_transaction_record* transaction);
// Unlinks and hands to `release`, newest first, every kept transaction that `done` calls
// done at `now`.
void sua_layer_release_done(std::int32_t now,
                            bool (*done)(const sipc_transaction_record*, std::int32_t),
                            void (*release)(sipc_transaction_record*));
// Drops the index (the list was reset or emptied by hand).
void sua_layer_forget();

// The first second at which the release rules may call the transaction done (defined with
// the rules themselves).
std::int32_t sua_layer_release_second(const sipc_transaction_record* transaction);
// Frees a transaction the layer no longer keeps: its owner record, its NAPTR record and
// the transaction itself (defined with the release rules).
void sua_layer_transaction_free(sipc_transaction_record* transaction);
