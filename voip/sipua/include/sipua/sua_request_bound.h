// The bounds on the state received requests may make, so that whatever arrives the layer
// keeps its memory within a ceiling and the phone core's event queue keeps room for the
// exchanges under way.
//
// Each server transaction holds its request and its answer until its timer ends it (32 s
// over UDP), so a steady stream of requests holds state in proportion to its rate. The
// dispatch asks sua_request_admission for every request no transaction took, before it
// makes any state for it; a refused request is answered 503 with Retry-After, statelessly
// and within the rate of the stateless answers (sua_stateless.h), by sua_request_refuse.
//
// The bounds, by what the request is:
//   - any request: no more than SUA_MAX_INVITE_SERVER_TRANSACTIONS INVITE or
//     SUA_MAX_NON_INVITE_SERVER_TRANSACTIONS other server transactions, and the SIP
//     layers' heap below SUA_HEAP_REQUESTS_MAX;
//   - a request outside the dialogs of the layer's calls and subscriptions (a new call or
//     subscription, an OPTIONS, a MESSAGE, a NOTIFY from the network), furthermore: no
//     more than SUA_MAX_LONE_SERVER_TRANSACTIONS non-INVITE server transactions, fewer
//     than SUA_EVENT_ROOM_FOR_NEW_REQUESTS events queued for the phone core, and the heap
//     below SUA_HEAP_NEW_REQUESTS_MAX. Requests in dialogs (a BYE, a re-INVITE, an INFO)
//     and CANCELs keep what lies between the two sets of bounds.
// A TCP connection's receive buffer grows beyond its first size only while the heap is
// below SUA_HEAP_REQUESTS_MAX; a connection whose message cannot be received whole then is
// closed.
// New INVITEs are also held to the call bound of sua_invite_bound.h. With these bounds the
// SIP layers' heap stays below SUA_HEAP_CEILING (README, "The call manager daemon").
//
// Refusals are traced at most once a second, with their number by cause.
#pragma once

#include <cstddef>

#include "sipcore/port_fifo.h"

struct sipc_message_record;

constexpr int SUA_MAX_INVITE_SERVER_TRANSACTIONS = 256;
constexpr int SUA_MAX_NON_INVITE_SERVER_TRANSACTIONS = 192;
constexpr int SUA_MAX_LONE_SERVER_TRANSACTIONS = 128;
// A quarter of the event queue stays for the reports of exchanges under way.
constexpr int SUA_EVENT_ROOM_FOR_NEW_REQUESTS = PORT_FIFO_LIMIT * 3 / 4;
constexpr std::size_t SUA_HEAP_NEW_REQUESTS_MAX = 6u << 20;
constexpr std::size_t SUA_HEAP_REQUESTS_MAX = 8u << 20;
// The heap bound plus what one request of the largest size the layer takes in holds, in
// its transaction and in the event that reports it.
constexpr std::size_t SUA_HEAP_CEILING = 10u << 20;

// Once the SIP layers' heap has fallen this far below its highest level since memory was
// last given back, the C library's free pages go back to the system.
constexpr std::size_t SUA_HEAP_GIVE_BACK_STEP = 256u << 10;
constexpr int SUA_HEAP_GIVE_BACK_INTERVAL = 2;  // seconds, at the least, between two

// The bound a request would pass.
enum class sua_bound {
    none,
    server_transactions,  // of its kind
    lone_transactions,    // non-INVITE ones outside dialogs
    event_queue,          // the room kept in the phone core's event queue
    heap,                 // the SIP layers' heap
};

struct sua_admission {
    sua_bound over = sua_bound::none;
    bool unless_in_dialog = false;  // a bound of requests outside dialogs only
};

// What the bounds say of a request before any state is made for it. Under the layer lock.
sua_admission sua_request_admission(const sipc_message_record* request);
// Whether the phone core's event queue has room for the report of a request outside
// dialogs.
bool sua_event_room_for_new_request();
// Whether the SIP layers' heap is below the bound of every request: what else the peers
// make the layer hold (a TCP connection's receive buffer beyond its first size) grows
// only while it is.
bool sua_heap_below_bound();
// Answers a request refused over a bound 503 with Retry-After (statelessly, within the
// rate limit) from `socket`, and counts the refusal for the trace.
void sua_request_refuse(const sipc_message_record* request, sua_bound over, int socket);

// Gives the C library's free pages back to the system after the layers' heap fell by
// SUA_HEAP_GIVE_BACK_STEP (at most once in SUA_HEAP_GIVE_BACK_INTERVAL): the C library
// itself gives back only the top of its heap, so the pages a flood's transactions took
// would otherwise stay with the process for good. Run by the periodic pass. True when it
// gave back.
bool sua_heap_give_back();

namespace sua_testing {
// Replaces the bounds (0 restores a default) and forgets the refusals traced, so that
// tests reach them with a few requests and load runs can lift them.
struct RequestBounds {
    int invite_transactions = 0;
    int non_invite_transactions = 0;
    int lone_transactions = 0;
    int event_room = 0;
    std::size_t heap_new_requests = 0;
    std::size_t heap_requests = 0;
};
void setRequestBounds(const RequestBounds& bounds);
}  // namespace sua_testing
