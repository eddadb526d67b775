// Release of finished calls, registrations, publications and subscriptions. Nothing is
// freed when its exchange ends: after every worker pass, under the layer lock, these
// steps free what has outlived its use (30 s for old transactions of a dialog, 180 s
// for unanswered ones, 9 s after an outgoing call's INVITE completed, 75 s for an
// unregistration, 15 s and 64 s for subscriptions, 4 s for answered lone requests).
#pragma once

struct sua_call_rec;
struct sua_dialog_rec;

void sua_release_terminated_calls();
void sua_release_call(sua_call_rec* call, sua_dialog_rec* dialog);
void sua_release_finished_registrations();
void sua_release_finished_publications();
void sua_release_finished_subscriptions();
void sua_release_notification_transactions();
// 0 when it released a transaction of the dialog, -1 otherwise.
int sua_release_dialog_transactions(sua_dialog_rec* dialog);
