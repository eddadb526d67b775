// Every registration made due at once. Weak: the registration refresh module, when it is
// linked in, brings the same function and its definition is the one used.
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sua_tl_tcp_detail.h"

[[gnu::weak]] void sua_register_force_refresh() {
    bool changed = false;
    for (sua_reg_rec* reg = sua.registrations; reg != nullptr; reg = reg->next) {
        if (reg->id <= 0 || reg->last_transaction == nullptr) continue;
        reg->last_transaction->created_at -= reg->period;
        changed = true;
    }
    if (changed) sua_wakeup();
}
