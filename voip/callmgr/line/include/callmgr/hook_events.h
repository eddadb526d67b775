// Hook and line events of a line: the per-pass poll of the voice library's events, hook
// actions and the unanswered-call check.
#pragma once

#include <stdint.h>

#include "phonecore/line_core.h"

// Voice-library event codes handed to HookAction.
enum hook_action_event {
    HOOK_ACTION_ON_HOOK = 17,
    HOOK_ACTION_OFF_HOOK = 18,
};

// Polls the line's hook, digit, DSP and fax events once and acts on them; *session is the
// session the line logic worked on, `command` the line's command text.
void GetLineEvent(TessivoCore* lc, int* session, char* command);
// On hook (17) or off hook (18) as if the handset did it.
void HookAction(TessivoCore* lc, int event, char* command);
// The per-pass check of a line's unanswered incoming call.
void qlx_tessivo_NoAnswerCheck(TessivoCore* lc, int chid);
// The name of a voice-library event code for logs; "unknown" for other codes.
const char* GetVeidName(uint32_t code);
