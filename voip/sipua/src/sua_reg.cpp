// Registration records: one per registrar binding of a line, with the line key that
// ties incoming requests and the registrar's Contacts to it.
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "onu/md5.h"
#include "sipcore/alloc.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"

namespace {

// Creates, frees and finds registration records. sua_reg_init copies the texts, gives the record
// an id and derives its line key, but does not link it into sua.registrations. The searches walk
// that list by id or by latest transaction, clearing their result first. A record must be unlinked
// before sua_reg_free, which also drops its stored challenge and passes its transaction to the
// layer.
constexpr const char* kTraceSource = "sua_reg";
constexpr int kLastId = 32767;
// Seconds a new registration starts with until its period is changed.
constexpr int kDefaultPeriod = 3600;

// The registration counter: ids run 1..32767 and start again at 1.
int g_last_registration_id = 0;

// Contact and route are optional: null becomes an empty text, so a null result can only mean that
// memory ran out.
char* copyOrEmpty(const char* text) {
    return sipc_str_duplicate(text != nullptr ? text : "");
}

// Derives the line key from who registers, where and from which address, with random text added so
// that two registrations of the same line get different keys. The address of record and registrar
// must not be null, as their lengths are taken.
void lineKey(sua_reg_rec* registration) {
    const int itf = sua_itf_of_socket(registration->out_socket);
    char random[16];
    sua_random_text_into(random, sizeof random);
    char local[128] = "";
    char public_host[65] = "";
    char public_port[10] = "";
    // Without a known interface the address texts stay empty and still take their places in the
    // digest.
    if (itf >= 0) {
        sua_guess_ip_for_via(sua_ipv6_use() ? 10 : 2, local, sizeof local, itf);
        if (sua.sua_tl != nullptr && sua.sua_tl->get_public_contact != nullptr)
            sua.sua_tl->get_public_contact(public_host, sizeof public_host, public_port,
                                           sizeof public_port, itf);
    }
    sipc_md5_state md5;
    sipc_md5_start(&md5);
    const char* parts[] = {
        registration->aor, registration->registrar, local, public_host, public_port, random};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        // The colons keep neighbouring parts apart: "ab" and "c" would otherwise hash the same as
        // "a" and "bc".
        if (i > 0) sipc_md5_feed(&md5, ":", 1);
        sipc_md5_feed(&md5, parts[i], std::strlen(parts[i]));
    }
    std::uint8_t digest[16];
    sipc_md5_finish(digest, &md5);
    char hex[33];
    // Each byte gives two digits and a closing zero that the next byte overwrites; the last write
    // ends at index 32, which fills hex exactly.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    // The key is cut to its field, leaving one byte for the closing zero.
    sipc_str_copy_n(registration->line, hex, SUA_LINE_KEY_SIZE - 1);
}

void freeTexts(sua_reg_rec* registration) {
    sipc_mem_release(registration->aor);
    sipc_mem_release(registration->registrar);
    sipc_mem_release(registration->contact);
    sipc_mem_release(registration->route);
}

}  // namespace

int sua_reg_init(sua_reg_rec** registration, const char* aor, const char* registrar,
                 const char* contact, const char* route, int out_socket) {
    std::printf("sua_reg_init , ipv6_enable is %d\n", sua_ipv6_use());
    *registration = static_cast<sua_reg_rec*>(sipc_mem_alloc(sizeof(sua_reg_rec)));
    if (*registration == nullptr) return -4;
    sua_reg_rec* made = *registration;
    std::memset(made, 0, sizeof *made);
    // After 32767 comes 1, so 0 is never an id and sua_reg_find_id can refuse it.
    g_last_registration_id = g_last_registration_id == kLastId ? 1 : g_last_registration_id + 1;
    made->id = g_last_registration_id;
    made->period = kDefaultPeriod;
    made->aor = aor != nullptr ? sipc_str_duplicate(aor) : nullptr;
    made->registrar = registrar != nullptr ? sipc_str_duplicate(registrar) : nullptr;
    made->contact = copyOrEmpty(contact);
    made->route = copyOrEmpty(route);
    made->out_socket = out_socket;
    // A missing address of record or registrar ends here too, with the same -4 as a failed
    // allocation.
    if (made->aor == nullptr || made->registrar == nullptr || made->contact == nullptr ||
        made->route == nullptr) {
        freeTexts(made);
        sipc_mem_release(made);
        *registration = nullptr;
        return -4;
    }
    // Comes last because it reads the copied texts and the socket.
    lineKey(made);
    return 0;
}

void sua_reg_free(sua_reg_rec* registration) {
    if (registration == nullptr) return;
    freeTexts(registration);
    if (sipc_transaction_record* last = registration->last_transaction) {
        // Done while the record still holds the transaction, whose Call-ID names the stored
        // challenge.
        sua_forget_challenge(last);
        SIPC_TRACE(4, sua_transaction_terminated(last) ? "Release a terminated transaction\n"
                                                       : "Release a non-terminated transaction\n");
        sua_transaction_to_layer(last);
    }
    sipc_mem_release(registration);
}

int sua_reg_find_id(sua_reg_rec** registration, int rid) {
    *registration = nullptr;
    if (rid <= 0) return -2;
    for (sua_reg_rec* r = sua.registrations; r != nullptr; r = r->next) {
        if (r->id == rid) {
            *registration = r;
            return 0;
        }
    }
    return -6;
}

int sua_reg_find_by_transaction(sua_reg_rec** registration,
                                const sipc_transaction_record* transaction) {
    *registration = nullptr;
    if (transaction == nullptr) return -2;
    for (sua_reg_rec* r = sua.registrations; r != nullptr; r = r->next) {
        // Compared by pointer, so an answer to an earlier, replaced REGISTER finds no record.
        if (r->last_transaction == transaction) {
            *registration = r;
            return 0;
        }
    }
    return -6;
}
