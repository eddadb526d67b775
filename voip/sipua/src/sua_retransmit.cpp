// The 200 OK retransmission: a 2xx sent for an incoming INVITE goes again until its ACK
// comes; four seconds after the ninth copy the call is ended. Each copy (and the end) is
// due at a time of its own, which the worker's wait includes.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <unordered_set>
#include <vector>

#include "sipcore/dialog.h"
#include "sipcore/message.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_callback.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sipua/sua_worker.h"
#include "sua_call_watch.h"
#include "sua_internal.h"

namespace {

constexpr const char* kTraceSource = "sua";
constexpr int kLastCopy = 9;

int stepAfter(int count) {
    return count == 1 ? 1000 : (count == 2 ? 2000 : 4000);
}

}  // namespace

namespace {

// Not a count: a dialog noted twice is one entry, and one freed is dropped.
std::unordered_set<const sua_dialog_rec*> g_held;
// When a note could not be kept (memory short), every step walks from then on.
bool g_unsure = false;

struct Held {
    std::uint64_t callOrder;  // greater nearer the head of the call list
    int position;             // in the call's dialog list
    sua_call_rec* call;
    sua_dialog_rec* dialog;
};

// The dialogs noted as holding a 2xx, in the order a walk of the calls and their dialogs
// meets them; false when that cannot be told without the walk (a note lost, a dialog
// linked by other means than the layer's, a call the watch does not know).
bool heldInWalkOrder(std::vector<Held>* out) {
    std::uint64_t order = 0;
    if (g_unsure || (sua.calls != nullptr && !sua_call_watch_order(sua.calls, &order)))
        return false;
    try {
        out->clear();
        for (const sua_dialog_rec* held : g_held) {
            sua_call_rec* call = held->call;
            if (call == nullptr || !sua_call_watch_order(call, &order)) return false;
            int position = 0;
            sua_dialog_rec* dialog = call->dialogs;
            for (; dialog != nullptr && dialog != held; dialog = dialog->next) ++position;
            if (dialog == nullptr) return false;
            out->push_back({order, position, call, dialog});
        }
    } catch (const std::exception&) {
        return false;
    }
    std::sort(out->begin(), out->end(), [](const Held& a, const Held& b) {
        return a.callOrder != b.callOrder ? a.callOrder > b.callOrder : a.position < b.position;
    });
    return true;
}

template <typename Visit>
void forEachHeld2xx(Visit visit) {
    if (sua_held_2xx_none()) return;
    static std::vector<Held> held;
    if (heldInWalkOrder(&held)) {
        // Copied first: a visit may drop a note.
        for (const Held& entry : held) {
            if (entry.call->id <= 0 || entry.dialog->id <= 0 || entry.dialog->dialog == nullptr ||
                entry.dialog->stored_2xx == nullptr)
                continue;
            visit(entry.call, entry.dialog);
        }
        return;
    }
    for (sua_call_rec* call = sua.calls; call != nullptr; call = call->next) {
        if (call->id <= 0) continue;
        for (sua_dialog_rec* dialog = call->dialogs; dialog != nullptr; dialog = dialog->next) {
            if (dialog->id <= 0 || dialog->dialog == nullptr || dialog->stored_2xx == nullptr)
                continue;
            visit(call, dialog);
        }
    }
}

}  // namespace

void sua_held_2xx_note(const sua_dialog_rec* dialog) {
    try {
        g_held.insert(dialog);
    } catch (const std::exception&) {
        g_unsure = true;
    }
}

void sua_held_2xx_drop(const sua_dialog_rec* dialog) {
    g_held.erase(dialog);
}

bool sua_held_2xx_none() {
    return g_held.empty() && !g_unsure;
}

int sua_retransmit_200ok() {
    int holding = 0;
    const sipc_timeval now = sua_now();
    forEachHeld2xx([&](sua_call_rec* call, sua_dialog_rec* dialog) {
        holding = 1;
        if (!sipc_timeval_before(dialog->resend_time, now)) return;
        if (dialog->resend_count == kLastCopy) {
            SIPC_TRACE(2, "sua: no ACK received during 20s: dropping call\n");
            sipc_message_destroy(dialog->stored_2xx);
            dialog->stored_2xx = nullptr;
            sua_held_2xx_drop(dialog);
            dialog->resend_count = 0;
            // The call ends here even when no BYE could be sent: the phone core learns of
            // it, and the release pass frees the call.
            if (sua_call_hangup(call->id, dialog->id) == 0 || dialog->dialog == nullptr)
                sua_event_post_call(SUA_CALL_CLOSED, call, dialog, nullptr);
            return;
        }
        ++dialog->resend_count;
        sipc_timeval_add_ms(&dialog->resend_time, stepAfter(dialog->resend_count));
        cb_send_to_transport(nullptr, dialog->stored_2xx, nullptr, 0,
                             dialog->stored_2xx->out_socket);
    });
    return holding;
}

int sua_retransmit_next_due(sipc_timeval* due) {
    int holding = 0;
    forEachHeld2xx([&](sua_call_rec*, sua_dialog_rec* dialog) {
        if (holding == 0 || sipc_timeval_before(dialog->resend_time, *due))
            *due = dialog->resend_time;
        holding = 1;
    });
    return holding;
}
