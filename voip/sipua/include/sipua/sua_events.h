// Events from the user-agent layer to the phone core, the FIFO that carries them and the
// pipe that signals them.
//
// The worker thread (and the main thread's own calls into the layer) make an event per
// thing the phone core must hear of and queue it: the event goes into the layer's FIFO
// and one byte into the event pipe. The main loop waits on sua_event_pipe_fd(), drains
// the pipe and fetches until nothing is left:
//   while (sua_event* event = sua_event_fetch(0, 0)) { handle(event); sua_event_release(event); }
// An event belongs to the FIFO from sua_event_queue until a fetch returns it, then to
// the caller. The FIFO holds at most 1000 events; a refused one is released and logged.
#pragma once

struct sipc_message_record;
struct sipc_transaction_record;
struct sua_call_rec;
struct sua_dialog_rec;
struct sua_in_subscription;
struct sua_out_subscription;
struct sua_reg_rec;

enum sua_event_type : int {
    SUA_REGISTRATION_SUCCESS = 1,
    SUA_REGISTRATION_FAILURE = 2,
    SUA_CALL_INVITE = 5,
    SUA_CALL_REINVITE = 6,
    SUA_CALL_NOANSWER = 7,
    SUA_CALL_PROCEEDING = 8,
    SUA_CALL_RINGING = 9,
    SUA_CALL_ANSWERED = 10,
    SUA_CALL_REDIRECTED = 11,
    SUA_CALL_REQUESTFAILURE = 12,
    SUA_CALL_SERVERFAILURE = 13,
    SUA_CALL_GLOBALFAILURE = 14,
    SUA_CALL_ACK = 15,
    SUA_CALL_CANCELLED = 16,
    SUA_CALL_TIMEOUT = 17,
    SUA_CALL_MESSAGE_NEW = 18,
    SUA_CALL_REQUEST_PROCEEDING = 19,
    SUA_CALL_REQUEST_2XX = 20,
    SUA_CALL_REQUEST_3XX = 21,
    SUA_CALL_MESSAGE_REQUESTFAILURE = 22,
    SUA_CALL_REQUEST_5XX = 23,
    SUA_CALL_REQUEST_6XX = 24,
    SUA_CALL_CLOSED = 25,
    SUA_CALL_RELEASED = 26,
    SUA_MESSAGE_NEW = 27,
    SUA_OUTSIDE_REQUEST_PROCEEDING = 28,
    SUA_OUTSIDE_REQUEST_2XX = 29,
    SUA_OUTSIDE_REQUEST_3XX = 30,
    SUA_OUTSIDE_REQUEST_4XX = 31,
    SUA_OUTSIDE_REQUEST_5XX = 32,
    SUA_OUTSIDE_REQUEST_6XX = 33,
    SUA_SUBSCRIPTION_CLOSED = 35,
    SUA_SUBSCRIBE_NO_ANSWER = 36,
    SUA_SUBSCRIBE_PROCEEDING = 37,
    SUA_SUBSCRIPTION_ANSWERED = 38,
    SUA_SUBSCRIBE_3XX = 39,
    SUA_SUBSCRIBE_4XX = 40,
    SUA_SUBSCRIBE_5XX = 41,
    SUA_SUBSCRIBE_6XX = 42,
    SUA_SUBSCRIPTION_NOTIFY = 43,
    SUA_SUBSCRIBE_ENDED = 44,
    SUA_IN_SUBSCRIPTION_NEW = 45,
    SUA_IN_SUBSCRIBE_ENDED = 46,
    SUA_NOTIFY_2XX = 49,
    SUA_NOTIFY_3XX = 50,
    SUA_NOTIFY_4XX = 51,
    SUA_NOTIFY_5XX = 52,
    SUA_NOTIFY_6XX = 53,
};
constexpr int SUA_EVENT_TYPES = 54;
constexpr int SUA_EVENT_TEXT_SIZE = 256;

struct sua_event {
    int type;
    char textinfo[SUA_EVENT_TEXT_SIZE];  // the type's fixed text, empty for some
    void* reference;                     // the call's phone-core pointer (call events)
    sipc_message_record* request;        // copies, owned by the event
    sipc_message_record* response;
    sipc_message_record* ack;
    int tid;
    int did;
    int rid;
    int cid;
    int sid;
    int nid;
    int sub_status;
    int sub_reason;
};

// The fixed text of a type ("" for types without one and outside 0..53).
const char* sua_event_text(int type);
// The constant's name of a type ("SUA_CALL_INVITE"), or null.
const char* sua_event_name(int type);

// Making events: a new event or null (no memory, or a required record missing).
int sua_event_new(sua_event** event, int type);
sua_event* sua_event_for_call(int type, sua_call_rec* call, sua_dialog_rec* dialog,
                              sipc_transaction_record* transaction);
sua_event* sua_event_for_out_subscription(int type, sua_out_subscription* subscription,
                                          sua_dialog_rec* dialog,
                                          sipc_transaction_record* transaction);
sua_event* sua_event_for_in_subscription(int type, sua_in_subscription* subscription,
                                         sua_dialog_rec* dialog,
                                         sipc_transaction_record* transaction);
sua_event* sua_event_for_registration(int type, sua_reg_rec* registration,
                                      sipc_transaction_record* transaction);
sua_event* sua_event_for_transaction(int type, sipc_transaction_record* transaction);
void sua_event_copy_messages(sua_event* event, const sipc_transaction_record* transaction);

// Queuing: 0, or -1 when the FIFO refused the event (which is then released).
int sua_event_queue(sua_event* event);
// Queues the event that hands a received request (the transaction's) to the phone core.
// A request that cannot be handed on would never be answered and its transaction never
// end: when the event is missing, the queue refuses it, or the request is outside the
// layer's calls and subscriptions (an event without their ids) and the queue is short of
// the room kept for the exchanges under way (sua_request_bound.h), it is answered 503 with
// Retry-After through its transaction instead (in `dialog`, when given), unless it has its
// final answer already.
void sua_event_report_request(sua_event* event, sipc_transaction_record* transaction,
                              sua_dialog_rec* dialog);
void sua_event_post(sua_event* event);
void sua_event_post_call(int type, sua_call_rec* call, sua_dialog_rec* dialog,
                         sipc_transaction_record* transaction);

// Consuming, on the main thread without the layer lock.
sua_event* sua_event_fetch(int seconds, int milliseconds);
sua_event* sua_event_fetch_blocking();
void sua_event_release(sua_event* event);
int sua_event_pipe_fd();

// The layer's pipes: a non-blocking write end, a blocking read end.
struct sua_pipe {
    int read_fd;
    int write_fd;
};
sua_pipe* sua_pipe_create();
int sua_pipe_destroy(sua_pipe* pipe);
int sua_pipe_send(sua_pipe* pipe, const void* bytes, int count);
int sua_pipe_recv(sua_pipe* pipe, void* buffer, int count);
int sua_pipe_read_fd(const sua_pipe* pipe);
// Reads and discards up to 499 waiting bytes, without blocking.
void sua_pipe_drain(sua_pipe* pipe);
