// Digits and flash keys of a line, by its system state.
#pragma once

#include "phonecore/line_core.h"

// Key codes of CallDigitEdit.
enum digit_key {
    SIGN_STAR = 10,
    SIGN_SHARP = 11,
    SIGN_FLASH = 19,
    SIGN_AUTODIAL = 20,  // dial now (inter-digit timer)
};

// Handles one key; *session is set to the session acted on, `command` is the line's
// command text.
void CallDigitEdit(TessivoCore* lc, int* session, int key, char* command);
// Appends a key to the line's dial buffers.
void edit_invite_digit(TessivoCore* lc, int key);
