// The small actions the line logic's handlers share: the active session, tones, the
// flash-key window, the groups of per-line timers that are cancelled together, the
// off-hook clock and the key codes the phone core sends as DTMF.
#pragma once

#include "phonecore/line_core.h"

namespace callmgr::line {

// Voice-library tones and events the line logic uses beyond voiceapi.h.
inline constexpr int kToneConfirm = 0;
inline constexpr int kToneDial = 12;
inline constexpr int kToneSpecialDial = 13;
inline constexpr int kToneVoicemailDial = 14;
inline constexpr int kToneRingback = 16;
inline constexpr int kToneBusy = 17;
inline constexpr int kToneStutter = 18;
inline constexpr int kToneCallWaiting = 27;
inline constexpr int kToneHold = 37;
inline constexpr int kToneWarning = 38;

// Key codes of CallDigitEdit.
inline constexpr int kKeyStar = 10;
inline constexpr int kKeySharp = 11;
inline constexpr int kKeyFlash = 19;
inline constexpr int kKeyDialNow = 20;

// rfc_flags bits.
inline constexpr uint32_t kRfcFlashAsDtmf = 0x2;  // in a call a flash goes to the far end
inline constexpr uint32_t kRfcFailover = 0x20;    // main/backup failover
inline constexpr uint32_t kRfcFlashTypeUs = 0x20000000;
// fxsport_flag bits.
inline constexpr uint32_t kPortNoTransfer = 0x4;
inline constexpr uint32_t kPortNoConference = 0x8;
inline constexpr uint32_t kPortNetworkConference = 0x10;
// dial_timer: bits 0-3 the inter-digit seconds, bit 4 '#' is an ordinary digit.
inline constexpr uint32_t kDialTimerSeconds = 0xf;
inline constexpr uint32_t kDialTimerHashIsDigit = 0x10;
// The flash-key window's length.
inline constexpr unsigned kFlashKeyWindowMs = 10000;
// The country whose recall dial tone is the special dial tone.
inline constexpr uint32_t kCountrySpecialRecall = 6;

// 1 when session 1 owns the voice path, else 0 (the line logic's active session).
int activeSession(int chid);
// The line core of a timer's line number; null for a number that names no line.
TessivoCore* lineOf(int chid);

void playTone(int chid, int ssid, int tone);
// Stopping the dial tone 12 also stops whichever other dial tone the session last started
// (stutter, special, voicemail or the feature-code confirmation): the handset hears that one.
void stopTone(int chid, int ssid, int tone);
// Dial tone 12, or the stutter dial tone 18 while the stutter setting is on and the line's
// default proxy is not registered.
int dialTone(const TessivoCore* lc);
// The dial tone after a flash: 13 for country 6, else 12.
int recallTone();
// Busy tone on the session and the dialling-failed state (LED only).
void busy(TessivoCore* lc, int ssid);

// The flash-key window: opened with the recall dial tone and its 10 s timer; closed by
// stopping the tone, the timer and the window bit.
void openFlashKeyWindow(TessivoCore* lc, int ssid);
void closeFlashKeyWindow(TessivoCore* lc, int ssid);
bool flashKeyWindowOpen(const TessivoCore* lc);

// The dial-timeout, busy-tone and stop-tones timers of an off-hook.
void cancelOffHookTimers(TessivoCore* lc);
void cancelDialIntervalTimer(TessivoCore* lc);
// The off-hook start is now (monotonic clock), and the three off-hook timers run.
void restartOffHookTimers(TessivoCore* lc);

// '#' is an ordinary digit (dial_timer bit 4).
bool hashIsDigit();
// The session idle for a new call (0, else 1); -1 when both are busy.
int idleSession(int chid);

// The phone core's DTMF key code of a line key: 1-9 the digits, 10 '0', 11 '*', 12 '#',
// 19 the flash; -1 for a key it cannot send.
int dtmfKey(int key);
// Sends a key to the far end of the session's call.
void sendKey(TessivoCore* lc, int ssid, int key);

// Writes "<word> <text>" into the line's command text.
void writeCommand(char* command, const char* word, const char* text);

}  // namespace callmgr::line
