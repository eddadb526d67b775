// Publication records: kept in the context's list; nothing in the system makes one, but
// the answers, the release pass and the stop treat any record in it.
#include <strings.h>

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/message.h"
#include "sipcore/text.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sua_internal.h"

namespace {

// Makes, frees and finds publication records. sua_pub_new only fills a record and sua_pub_free
// only releases it, so linking it into sua.publications and unlinking it are left to the caller.
// The searches walk that list, clear their result first and return 0 when found or -6 when not.
constexpr int kLastId = 32767;
// The publication counter: it restarts at 0 from 32767, a new record takes it plus one.
int g_publication_counter = 0;

}  // namespace

int sua_pub_new(sua_pub_rec** publication, const char* aor, const char* expiry) {
    *publication = static_cast<sua_pub_rec*>(sipc_mem_alloc(sizeof(sua_pub_rec)));
    if (*publication == nullptr) return -4;
    sua_pub_rec* made = *publication;
    std::memset(made, 0, sizeof *made);
    // Ids run from 1 to 32767: after 32767 the counter drops to 0 and the next record gets 1.
    if (g_publication_counter == kLastId) g_publication_counter = 0;
    made->id = ++g_publication_counter;
    sua_copy_text(made->aor, sizeof made->aor, aor);
    // Without an expiry the period is 0, which turns off the refreshes by age in the periodic
    // pass.
    made->period = expiry != nullptr ? sipc_str_to_int(expiry) : 0;
    return 0;
}

void sua_pub_free(sua_pub_rec* publication) {
    if (publication == nullptr) return;
    // The challenge is found through the transaction's Call-ID, so it is dropped before the
    // transaction is handed over.
    sua_forget_challenge(publication->last_transaction);
    sua_transaction_to_layer(publication->last_transaction);
    sipc_mem_release(publication);
}

int sua_pub_take_etag(sua_pub_rec** publication, const sipc_transaction_record* transaction,
                      const sipc_message_record* answer) {
    *publication = nullptr;
    for (sua_pub_rec* p = sua.publications; p != nullptr; p = p->next) {
        // Matched by pointer, so only the publication's latest transaction finds it.
        if (p->last_transaction != transaction) continue;
        *publication = p;
        if (answer != nullptr && answer->status >= 200 && answer->status <= 299) {
            const char* etag = sua_header_value(answer, "sip-etag");
            // A 2xx without a tag keeps the earlier one, which a later refresh may still need.
            if (etag != nullptr && etag[0] != '\0') sua_copy_text(p->etag, sizeof p->etag, etag);
        }
        return 0;
    }
    return -6;
}

int sua_pub_find_by_aor(sua_pub_rec** publication, const char* aor) {
    *publication = nullptr;
    // A null address matches nothing and gives -6; letter case is ignored.
    for (sua_pub_rec* p = sua.publications; aor != nullptr && p != nullptr; p = p->next) {
        if (strcasecmp(p->aor, aor) == 0) {
            *publication = p;
            return 0;
        }
    }
    return -6;
}

int sua_pub_find_by_tid(sua_pub_rec** publication, int tid) {
    *publication = nullptr;
    for (sua_pub_rec* p = sua.publications; p != nullptr; p = p->next) {
        // A record that has sent nothing yet has no transaction and is passed over.
        if (p->last_transaction != nullptr && p->last_transaction->transactionid == tid) {
            *publication = p;
            return 0;
        }
    }
    return -6;
}
