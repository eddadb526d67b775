// The entry of every key of a line (CallDigitEdit), dispatched on the line's state, and the
// line's dial buffers (edit_invite_digit).
#include "callmgr/digit_edit.h"

#include <cstdio>

#include "call_states.h"
#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "callmgr/timer_table.h"
#include "line_actions.h"
#include "phonecore/uglib.h"

namespace {

namespace line = callmgr::line;
namespace flash = callmgr::flash;

// The longest text a dial buffer holds (its last byte is the terminator).
constexpr int kDialTextMax = TESSIVO_DIAL_SIZE - 1;

// Appends one character; a full buffer gets it over its last character.
void append(char* buffer, int* length, char c) {
    int end = *length;
    if (end < 0) end = 0;
    if (end < kDialTextMax) {
        buffer[end++] = c;
    } else {
        end = kDialTextMax;
        buffer[end - 1] = c;
    }
    buffer[end] = '\0';
    *length = end;
}

bool knownKey(int key) {
    return (key >= 0 && key <= line::kKeySharp) || key == line::kKeyFlash ||
           key == line::kKeyDialNow;
}

}  // namespace

void edit_invite_digit(TessivoCore* lc, int key) {
    if (lc == nullptr) return;
    // '*' is '.' in the code the feature and in-call codes are compared with; '#' is only
    // part of the dialled text. A key that writes no character (flash, dial now) counts in
    // neither buffer.
    if (key >= 0 && key <= 9) {
        append(lc->dial_data, &lc->dial_data_index, static_cast<char>('0' + key));
        append(lc->dial_code, &lc->dial_code_len, static_cast<char>('0' + key));
    } else if (key == line::kKeyStar) {
        append(lc->dial_data, &lc->dial_data_index, '*');
        append(lc->dial_code, &lc->dial_code_len, '.');
    } else if (key == line::kKeySharp) {
        append(lc->dial_data, &lc->dial_data_index, '#');
    }
    const uint32_t dialTimer = flash::read(flash::dial_timer);
    if (dialTimer != 0)
        qlx_timerLaunch(lc->dial_interval_timeout, (dialTimer & line::kDialTimerSeconds) * 1000u);
    QLX_SIP_LOG(QLX_LOG_INFO, "lc->dial_data is %s\n", lc->dial_data);
    QLX_SIP_LOG(QLX_LOG_INFO, "lc->dial_code is %s\n", lc->dial_code);
}

void CallDigitEdit(TessivoCore* lc, int* session, int key, char* command) {
    if (lc == nullptr || session == nullptr || command == nullptr) return;
    const int chid = lc->chid;
    const int a = line::activeSession(chid);
    *session = a;
    const int state = GetSysState(chid);
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\nCallDigitEdit,chid %d ssid %d,state %d, s_sign %d,src_ptr %s\n",
                chid, a, state, key, command);
    if (!knownKey(key)) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "CallDigitEdit: key %d is no key of a line: ignored\n", key);
        return;
    }
    switch (state) {
        case SYS_STATE_DIAL:
            line::dialKey(lc, a, session, key, command);
            break;
        case SYS_STATE_DIAL_ERROR:
            line::dialFailedKey(lc, a, key);
            break;
        case SYS_STATE_CONNECT:
            line::connectedKey(lc, a, session, key);
            break;
        case SYS_STATE_FXO_RING_IN_CALL:
            line::fxoRingInCallKey(lc, a, session, key);
            break;
        case SYS_STATE_CONNECT_EDIT:
            line::secondCallKey(lc, a, session, key, command);
            break;
        case SYS_STATE_CONNECT_EDIT_ERROR:
            line::secondCallFailedKey(lc, a, key);
            break;
        case SYS_STATE_FXO_CONNECT:
            break;
        case SYS_STATE_FLASH_DIAL:
        case SYS_STATE_ATT_TRANSFER_DIAL:
            line::flashDialKey(lc, a, session, key, command);
            break;
        case SYS_STATE_TWO_CALLS:
        case SYS_STATE_TWO_CALLS_2:
            line::twoCallsKey(lc, a, session, key);
            break;
        case SYS_STATE_IN3WAY:
            line::threeWayKey(lc, a, session, key);
            break;
        case SYS_STATE_BLIND_TRANSFER_DIAL:
            line::blindTransferKey(lc, a, session, key);
            break;
        default:
            std::printf("skip state = %d\n", state);
            break;
    }
}
