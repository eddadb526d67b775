// Every registration made due at once.
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_periodic.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"

void sua_register_force_refresh() {
    bool changed = false;
    for (sua_reg_rec* reg = sua.registrations; reg != nullptr; reg = reg->next) {
        if (reg->id <= 0 || reg->last_transaction == nullptr) continue;
        reg->last_transaction->created_at -= reg->period;
        changed = true;
    }
    if (changed) sua_wakeup();
}
