// Retransmission of the 2xx to an INVITE (by the callee) and of the ACK answering it (by
// the caller), which lie outside the transactions: the INVITE transactions end on a 2xx.
//
// Each entry belongs to a dialog and sends its message (the ACK copy when it has one,
// else the 2xx copy) through the context's send handler ten times, 0.51 s after it was
// made and then at gaps of 1, 2, 4, 4 ... s, and is then removed. The arrival of the ACK
// for a 2xx stops that 2xx (sipc_retx_stop_for_request). Entries count in
// sipc_next_timer_delay; the worker runs them with sipc_retx_run. An entry borrows its
// dialog: stop the dialog's entries before destroying it.
#pragma once

#include "sipcore/clock.h"

struct sipc_context;
struct sipc_dialog_record;
struct sipc_message_record;

constexpr int SIPC_RETX_SENDINGS = 10;

struct sipc_retx_entry {
    sipc_dialog_record* dialog;         // borrowed
    sipc_message_record* response_2xx;  // owned copy, or null
    sipc_message_record* ack;           // owned copy, or null
    sipc_timeval next_due;
    int interval_ms;
    char* host;  // owned destination, or null
    int port;
    int socket;     // -1 for none
    int remaining;  // sendings left
};

// A new entry: interval 500 ms, first sending due in 510 ms, ten sendings, port 5060,
// no socket. 0, or -4.
[[nodiscard]] int sipc_retx_entry_new(sipc_retx_entry** entry);
// Frees the copies, the host and the entry (never the dialog); nothing for null.
void sipc_retx_entry_free(sipc_retx_entry* entry);
// Puts the entry at the head of the context's list / unlinks it (not freed). 0; -2; -4.
int sipc_retx_list_add(sipc_context* context, sipc_retx_entry* entry);
int sipc_retx_list_remove(sipc_context* context, sipc_retx_entry* entry);

// Starts resending a copy of the 2xx to the address of its first Via. 0; -2; -4 (nothing
// started).
int sipc_retx_start_2xx(sipc_context* context, sipc_dialog_record* dialog,
                        const sipc_message_record* response, int socket);
// Starts resending a copy of the ACK to host and port. 0; -2; -4 (nothing started).
int sipc_retx_start_ack(sipc_context* context, sipc_dialog_record* dialog,
                        const sipc_message_record* ack, const char* host, int port, int socket);
// Stops and frees the first entry whose dialog the request belongs to; that dialog, or
// null when none matches.
sipc_dialog_record* sipc_retx_stop_for_request(sipc_context* context,
                                               const sipc_message_record* request);
// Stops and frees every entry of the dialog.
void sipc_retx_stop_for_dialog(sipc_context* context, const sipc_dialog_record* dialog);
// Sends what is due (the send handler's result is not looked at) and removes entries
// that have sent ten times.
void sipc_retx_run(sipc_context* context);
