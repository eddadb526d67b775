// The bounds on what received requests may make, and the stateless 503 beyond them.
#include "sipua/sua_request_bound.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/list.h"
#include "sipcore/message.h"
#include "sipcore/port_fifo.h"
#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_invite_bound.h"
#include "sipua/sua_stateless.h"
#include "sua_internal.h"

namespace {

// Decides whether a received request may be taken, from the open server transactions, the event
// queue's length and the heap in use, and answers refused ones with 503. sua_request_admission
// only measures and names the bound that was reached; sua_request_refuse is then given that bound,
// counts it and sends the answer. The counts gather in g_refused until a trace reports and clears
// them. sua_heap_give_back works apart from this, on a high mark of heap use that it keeps between
// calls.
constexpr const char* kTraceSource = "sua_request_bound";

sua_testing::RequestBounds g_bounds;

// Zero or less means "not set" and selects the built-in bound. Both arguments must have the same
// type, or T cannot be deduced.
template <typename T>
T orDefault(T value, T fallback) {
    return value > 0 ? value : fallback;
}

int inviteBound() {
    return orDefault(g_bounds.invite_transactions, SUA_MAX_INVITE_SERVER_TRANSACTIONS);
}
int nonInviteBound() {
    return orDefault(g_bounds.non_invite_transactions, SUA_MAX_NON_INVITE_SERVER_TRANSACTIONS);
}
int loneBound() {
    return orDefault(g_bounds.lone_transactions, SUA_MAX_LONE_SERVER_TRANSACTIONS);
}
int eventRoom() {
    return orDefault(g_bounds.event_room, SUA_EVENT_ROOM_FOR_NEW_REQUESTS);
}
std::size_t heapNewRequests() {
    return orDefault(g_bounds.heap_new_requests, SUA_HEAP_NEW_REQUESTS_MAX);
}
std::size_t heapRequests() {
    return orDefault(g_bounds.heap_requests, SUA_HEAP_REQUESTS_MAX);
}

// The count is a snapshot: the list may change as soon as it is unlocked.
int listed(sipc_list_head* list, void (*lock)(), void (*unlock)()) {
    lock();
    const int count = sipc_list_count(list);
    unlock();
    return count;
}

// Requests refused since the last trace, by the bound they would have passed.
constexpr int kBounds = static_cast<int>(sua_bound::heap) + 1;
// Indexed by the bound's enum value, so heap must stay the last enumerator; one added after it
// would index past the end.
int g_refused[kBounds] = {};
int g_lastTraceSecond = -1;

void traceRefusals() {
    const int now = sua_now_seconds();
    // Refusals within the same second stay counted for a later trace. With refusals at seconds 10,
    // 10, 10 and 12, the first is traced as 1 and the last as 3.
    if (g_lastTraceSecond >= 0 && now - g_lastTraceSecond < 1) return;
    auto refused = [](sua_bound bound) { return g_refused[static_cast<int>(bound)]; };
    SIPC_TRACE(2,
               "sua: requests refused with 503: %d over the server transactions, %d outside "
               "dialogs over theirs, %d for the event queue, %d for the heap (%zu bytes)\n",
               refused(sua_bound::server_transactions), refused(sua_bound::lone_transactions),
               refused(sua_bound::event_queue), refused(sua_bound::heap), sipc_mem_in_use());
    for (int& count : g_refused) count = 0;
    g_lastTraceSecond = now;
}

// The layers' highest heap seen since memory was last given back, and when that was.
std::size_t g_heapHigh = 0;
int g_lastGiveBack = -1;

}  // namespace

bool sua_heap_give_back() {
    const std::size_t held = sipc_mem_in_use();
    g_heapHigh = std::max(g_heapHigh, held);
    // The high mark was just raised to at least held, so the unsigned subtraction cannot wrap.
    if (g_heapHigh - held < SUA_HEAP_GIVE_BACK_STEP) return false;
    const int now = sua_now_seconds();
    // Returning here leaves the high mark alone, so the same drop still counts once the interval
    // is over.
    if (g_lastGiveBack >= 0 && now - g_lastGiveBack < SUA_HEAP_GIVE_BACK_INTERVAL) return false;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    SIPC_TRACE(3, "sua: heap down from %zu to %zu bytes: free pages given back\n", g_heapHigh,
               held);
    // The mark restarts at the present level: another full step down is needed before the next
    // give-back.
    g_heapHigh = held;
    g_lastGiveBack = now;
    return true;
}

bool sua_event_room_for_new_request() {
    return port_fifo_count(sua.event_fifo) < eventRoom();
}

bool sua_heap_below_bound() {
    return sipc_mem_in_use() < heapRequests();
}

sua_admission sua_request_admission(const sipc_message_record* request) {
    // Without a method or a stack there is nothing to measure, and the result is the same as for
    // an admitted request.
    if (request == nullptr || request->method == nullptr || sua.sipc == nullptr) return {};
    const bool invite = std::strcmp(request->method, "INVITE") == 0;
    const int transactions =
        invite ? listed(&sua.sipc->ist_list, sipc_ist_list_lock, sipc_ist_list_unlock)
               : listed(&sua.sipc->nist_list, sipc_nist_list_lock, sipc_nist_list_unlock);
    // Read once, so that both heap checks below judge the same figure.
    const std::size_t heap = sipc_mem_in_use();
    // The bounds that answer false are checked before those that answer true, so a request over
    // both kinds reports the false one. If the lone bound were 50 and the non-INVITE bound 100, 60
    // open transactions would give lone_transactions with true, and 100 would give
    // server_transactions with false.
    if (transactions >= (invite ? inviteBound() : nonInviteBound()))
        return {sua_bound::server_transactions, false};
    if (heap >= heapRequests()) return {sua_bound::heap, false};
    if (!invite && transactions >= loneBound()) return {sua_bound::lone_transactions, true};
    if (!sua_event_room_for_new_request()) return {sua_bound::event_queue, true};
    // Matters only while this bound is lower than the one of heapRequests, which has already been
    // checked.
    if (heap >= heapNewRequests()) return {sua_bound::heap, true};
    return {};
}

void sua_request_refuse(const sipc_message_record* request, sua_bound over, int socket) {
    // Counted before the trace, so that a line written now includes this refusal.
    ++g_refused[static_cast<int>(over)];
    traceRefusals();
    sua_stateless_refuse(request, 503, SUA_BUSY_RETRY_AFTER, socket);
}

void sua_testing::setRequestBounds(const RequestBounds& bounds) {
    g_bounds = bounds;
    for (int& count : g_refused) count = 0;
    // Back to "never traced", so the first refusal under the new bounds is traced at once.
    g_lastTraceSecond = -1;
}
