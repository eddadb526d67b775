// The transition tables of the four machines and the dispatcher they share. A table is
// a constant array of rows (state, event type, action); each (state, event) pair occurs
// at most once, so the order of the rows decides nothing.
#pragma once

#include "sipcore/event.h"
#include "sipcore/transaction.h"

using sipc_fsm_action = void (*)(sipc_transaction_record* transaction, sipc_event_record* event);

struct sipc_fsm_row {
    sipc_tx_state state;
    sipc_tx_event event;
    sipc_fsm_action action;
};

struct sipc_fsm_table {
    const sipc_fsm_row* rows;
    int count;
};

// Runs the action of the row for (state, event type): 0; -1 when no row matches.
int sipc_fsm_dispatch(int type, int state, sipc_fsm_table table, sipc_event_record* event,
                      sipc_transaction_record* transaction);

// The tables, indexed by machine.
sipc_fsm_table sipc_ict_table();
sipc_fsm_table sipc_nict_table();
sipc_fsm_table sipc_ist_table();
sipc_fsm_table sipc_nist_table();
