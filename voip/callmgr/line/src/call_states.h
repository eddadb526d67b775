// The key handlers of CallDigitEdit by system state: the dialling states (digit_edit.cpp)
// and the states of a line in a call (in_call_keys.cpp). Each gets the active session `a`
// and the caller's session variable.
#pragma once

#include "phonecore/line_core.h"

namespace callmgr::line {

void dialKey(TessivoCore* lc, int a, int* session, int key, char* command);
void dialFailedKey(TessivoCore* lc, int a, int key);
void secondCallKey(TessivoCore* lc, int a, int* session, int key, char* command);
void secondCallFailedKey(TessivoCore* lc, int a, int key);
void flashDialKey(TessivoCore* lc, int a, int* session, int key, char* command);
void blindTransferKey(TessivoCore* lc, int a, int* session, int key);

void connectedKey(TessivoCore* lc, int a, int* session, int key);
void fxoRingInCallKey(TessivoCore* lc, int a, int* session, int key);
void twoCallsKey(TessivoCore* lc, int a, int* session, int key);
void threeWayKey(TessivoCore* lc, int a, int* session, int key);

}  // namespace callmgr::line
