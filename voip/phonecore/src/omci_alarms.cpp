// The three registration alarms of the OMCI SIP user data managed entity (class 153),
// declared and cleared through the OMCI request library.
#include <cstdint>

#include "omcireq.h"

#include "onu/big_endian.h"
#include "phonecore/line_core.h"
#include "phonecore/registration_outcome.h"
#include "phonecore/uglib.h"

namespace {

constexpr int kAlarmMessage = 46;
constexpr int kSipUserDataClass = 153;
// Alarm numbers run from 0 to 2 and also index the second dimension of the table below.
constexpr int kAlarmsPerLine = 3;

// 1 while the alarm of the line is declared.
int declared[MAX_VOIP_PORTS][kAlarmsPerLine] = {};

}  // namespace

int send_alarm_msg_to_omci(int me_class, int alarm, int state, int chid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "%s [tableID=%d] [alarm=%d] [state=%d] [chid=%d] \n",
                "send_alarm_msg_to_omci", me_class, alarm, state, chid);
    // Zeroed first, so the bytes not stored below, 12 to 19 and 26 onward, go out as 0.
    uint8_t request[OMCIREQ_REQUEST_SIZE] = {};
    onu::storeBigEndian(request + 0, kAlarmMessage, 4);
    onu::storeBigEndian(request + 4, static_cast<uint32_t>(state), 4);
    onu::storeBigEndian(request + 8, static_cast<uint32_t>(alarm), 4);
    onu::storeBigEndian(request + 20, static_cast<uint32_t>(me_class), 4);
    // Two bytes wide, unlike the four-byte fields before it: chid 1 is stored as 00 01 at offsets
    // 24 and 25.
    onu::storeBigEndian(request + 24, static_cast<uint32_t>(chid), 2);
    const int result = omci_SendCmdAndGet(request);
    if (result == 0)
        QLX_SIP_LOG(QLX_LOG_INFO, "omci_SendCmdAndGet  GOS_OK\n");
    else
        QLX_SIP_LOG(QLX_LOG_INFO, "omci_SendCmdAndGet  fail\n");
    return result;
}

// Leaves at most one alarm declared per line. With alarm 0 declared, a call with 1 clears 0 and
// then declares 1; a number outside 0 to 2 matches no entry and so clears whatever is declared.
void regfail_alarm_omci(int alarm, int chid) {
    QLX_SIP_LOG(QLX_LOG_INFO, "%s alarm %d [chid %d]\n", "regfail_alarm_omci", alarm, chid);
    if (chid < 0 || chid >= MAX_VOIP_PORTS) return;
    for (int i = 0; i < kAlarmsPerLine; ++i) {
        if (i == alarm) {
            // Sent on every call, even if already declared, whereas a clear is sent only for an
            // alarm marked as declared.
            send_alarm_msg_to_omci(kSipUserDataClass, i, 1, chid);
            declared[chid][i] = 1;
        } else if (declared[chid][i] != 0) {
            QLX_SIP_LOG(QLX_LOG_INFO, "  [%d] state is DECLARE send CLEAR [chid %d]\n", i, chid);
            send_alarm_msg_to_omci(kSipUserDataClass, i, 0, chid);
            declared[chid][i] = 0;
        }
    }
}
