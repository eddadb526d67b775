// The dialogs of calls and subscriptions by the Call-ID of their protocol dialog, so that
// a received request reaches the dialog it belongs to without a walk of every call and
// subscription. A dialog is noted when its protocol dialog is made or replaced and
// forgotten when it is freed; one whose protocol dialog ended stays noted, and is
// skipped by whoever reads the index. Everything here runs under the layer lock.
#pragma once

#include <vector>

struct sua_dialog_rec;

// Notes the dialog under the Call-ID of its protocol dialog (nothing without one).
void sua_dialog_index_add(sua_dialog_rec* dialog);
void sua_dialog_index_remove(const sua_dialog_rec* dialog);
// The dialogs noted under a Call-ID (in no particular order; null for none); false when
// the index lost track of some (memory short) and the caller must walk the records.
bool sua_dialog_index_find(const char* call_id, const std::vector<sua_dialog_rec*>** dialogs);
// Forgets every dialog (the layer starts or stops).
void sua_dialog_index_reset();
