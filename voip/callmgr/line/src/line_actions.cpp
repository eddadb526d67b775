// The small actions the line logic's handlers share.
#include "line_actions.h"

#include <cstdio>

#include "callmgr/config_file.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_state.h"
#include "callmgr/line_timers.h"
#include "callmgr/timer_table.h"
#include "phonecore/call_control.h"
#include "phonecore/proxy_config.h"
#include "voiceapi.h"

namespace callmgr::line {

int activeSession(int chid) {
    // A negative result, meaning no active session, becomes 0, so callers can use the value as an
    // index and flip it with ^ 1. Code that must notice a missing session calls GetActiveSession
    // itself.
    return GetActiveSession(chid) == 1 ? 1 : 0;
}

TessivoCore* lineOf(int chid) {
    return chid >= 0 && chid < MAX_VOIP_PORTS ? &ports[chid] : nullptr;
}

namespace {

// The tone that stands for "the dial tone" on each session of each line, plus one (0: none
// started): the stutter, special or voicemail dial tone, or the confirmation of a feature
// code, is what "dial tone off" must stop when the first key is pressed.
int g_dialToneOn[MAX_VOIP_PORTS][2];

// The confirmation tone has the number 0, which is why the slots store the tone plus one: a bare 0
// could not be told from "none started".
bool isDialTone(int tone) {
    switch (tone) {
        case kToneConfirm:
        case kToneDial:
        case kToneSpecialDial:
        case kToneVoicemailDial:
        case kToneStutter:
            return true;
        default:
            return false;
    }
}

int* dialToneSlot(int chid, int ssid) {
    if (chid < 0 || chid >= MAX_VOIP_PORTS || ssid < 0 || ssid > 1) return nullptr;
    return &g_dialToneOn[chid][ssid];
}

}  // namespace

void playTone(int chid, int ssid, int tone) {
    // Any other tone clears the slot: after a busy tone, stopping the dial tone stops tone 12 and
    // nothing more.
    if (int* slot = dialToneSlot(chid, ssid)) *slot = isDialTone(tone) ? tone + 1 : 0;
    vnh_SetPlayTone(chid, ssid, tone, 1, 0);
}

void stopTone(int chid, int ssid, int tone) {
    vnh_SetPlayTone(chid, ssid, tone, 0, 0);
    int* slot = dialToneSlot(chid, ssid);
    if (slot == nullptr || *slot == 0) return;
    const int started = *slot - 1;
    // For example, stutter 18 is stored as 19; stopping tone 12 then stops 12 and also 18, and
    // empties the slot. Stopping call waiting, 27, leaves the slot at 19, so the stutter tone can
    // still be stopped later.
    if (tone == kToneDial && started != kToneDial) vnh_SetPlayTone(chid, ssid, started, 0, 0);
    if (tone == kToneDial || tone == started) *slot = 0;
}

int dialTone(const TessivoCore* lc) {
    const tessivo_proxy_config* proxy = lc->default_proxy;
    // A line without a default proxy counts as unregistered, as does any registered value other
    // than 1.
    const bool registered = proxy != nullptr && proxy->registered == 1;
    return g_app_config.stutter_tone != 0 && !registered ? kToneStutter : kToneDial;
}

int recallTone() {
    return flash::read(flash::country) == kCountrySpecialRecall ? kToneSpecialDial : kToneDial;
}

void busy(TessivoCore* lc, int ssid) {
    playTone(lc->chid, ssid, kToneBusy);
    SetSysStateLedOnly(lc->chid, SYS_STATE_DIAL_ERROR);
}

void openFlashKeyWindow(TessivoCore* lc, int ssid) {
    playTone(lc->chid, ssid, recallTone());
    lc->fxsfeatureFlags |= FXS_FLASH_KEY_WINDOW;
    qlx_timerLaunch(lc->fxs_flashkeytimeout, kFlashKeyWindowMs);
}

void closeFlashKeyWindow(TessivoCore* lc, int ssid) {
    qlx_timerCancel(lc->fxs_flashkeytimeout);
    // recallTone() gives the tone that openFlashKeyWindow started, as long as the country setting
    // has not changed in between.
    stopTone(lc->chid, ssid, recallTone());
    lc->fxsfeatureFlags &= ~FXS_FLASH_KEY_WINDOW;
}

bool flashKeyWindowOpen(const TessivoCore* lc) {
    return (lc->fxsfeatureFlags & FXS_FLASH_KEY_WINDOW) != 0;
}

// The inter-digit timer is not among these; a full clean-up, as after an on-hook, cancels it
// separately.
void cancelOffHookTimers(TessivoCore* lc) {
    qlx_timerCancel(lc->offhook_dialtimeout);
    qlx_timerCancel(lc->timeout_playbusytone);
    qlx_timerCancel(lc->stop_alltone);
}

void cancelDialIntervalTimer(TessivoCore* lc) {
    qlx_timerCancel(lc->dial_interval_timeout);
}

void restartOffHookTimers(TessivoCore* lc) {
    // The direct call to qlx_start_offhook_timers in the idle off-hook path does not set this
    // start time; here it is renewed first.
    qlx_timer_now(&lc->off_hook_start);
    qlx_start_offhook_timers(lc);
}

bool hashIsDigit() {
    return (flash::read(flash::dial_timer) & kDialTimerHashIsDigit) != 0;
}

int idleSession(int chid) {
    return GetIdleSession(chid);
}

// The two numberings overlap, so a raw key must not be sent: 10 is '*' as a line key but '0' as a
// DTMF code. Here '*' goes from 10 to 11, '#' from 11 to 12 and '0' from 0 to 10, while the
// dial-now key 20 gives -1.
int dtmfKey(int key) {
    if (key == 0) return 10;
    if (key >= 1 && key <= 9) return key;
    if (key == kKeyStar) return 11;
    if (key == kKeySharp) return 12;
    if (key == kKeyFlash) return kKeyFlash;
    return -1;
}

void sendKey(TessivoCore* lc, int ssid, int key) {
    const int code = dtmfKey(key);
    // A key without a DTMF code is dropped silently.
    if (code >= 0) tessivo_core_send_dtmf(lc, ssid, code);
}

void writeCommand(char* command, const char* word, const char* text) {
    // Text too long for the buffer is cut off but still terminated; the buffer must have the full
    // TESSIVO_COMMAND_SIZE bytes.
    std::snprintf(command, TESSIVO_COMMAND_SIZE, "%s %s", word, text);
}

}  // namespace callmgr::line
