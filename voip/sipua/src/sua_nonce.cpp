// The challenge store's release side: entries are dropped with the call, registration,
// subscription or publication whose Call-ID they carry, and all at once when the layer
// stops.
#include "sipua/sua_nonce.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "sipcore/auth.h"
#include "sipcore/single_headers.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sua_internal.h"

namespace {

void clearEntry(sua_nonce_entry& entry) {
    sipc_www_authenticate_destroy(entry.challenge);
    std::memset(&entry, 0, sizeof entry);
}

}  // namespace

int sua_nonce_store_remove(const char* call_id) {
    if (call_id == nullptr) return -2;
    for (sua_nonce_entry& entry : sua.nonce_store) {
        if (entry.call_id[0] != '\0' && strcasecmp(entry.call_id, call_id) == 0) {
            clearEntry(entry);
            return 0;
        }
    }
    return -6;
}

void sua_nonce_store_clear() {
    for (sua_nonce_entry& entry : sua.nonce_store) {
        if (entry.call_id[0] != '\0' || entry.challenge != nullptr) clearEntry(entry);
    }
}

void sua_forget_challenge(const sipc_transaction_record* transaction) {
    if (transaction == nullptr || transaction->call_id == nullptr ||
        transaction->call_id->local_part == nullptr)
        return;
    char text[256];
    const sipc_call_id_record* id = transaction->call_id;
    if (id->host != nullptr)
        std::snprintf(text, sizeof text, "%s@%s", id->local_part, id->host);
    else
        std::snprintf(text, sizeof text, "%s", id->local_part);
    sua_nonce_store_remove(text);
}
