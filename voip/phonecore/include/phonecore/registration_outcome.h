// Registration outcome: failover and retries, the status file "/tmp/voipstatus", the
// OMCI alarms of the SIP user data managed entity and the line's published status.
#pragma once

#include "phonecore/line_core.h"

struct sua_event;
struct tessivo_proxy_config;

// Alarm numbers of regfail_alarm_omci; REG_ALARM_NONE clears all of the line's alarms.
enum tessivo_reg_alarm {
    REG_ALARM_AUTHENTICATION = 0,
    REG_ALARM_TIMEOUT = 1,
    REG_ALARM_FAILURE_RESPONSE = 2,
    REG_ALARM_NONE = 3,
};

void tessivo_registration_success(TessivoCore* lc, sua_event* event);
void tessivo_registration_faillure(TessivoCore* lc, sua_event* event);
// Records and publishes a registration status code (tessivo_reg_status).
void tessivo_update_and_display_registration_status(TessivoCore* lc, tessivo_proxy_config* cfg,
                                                    int code);
// Declares `alarm` on the line and clears its other declared alarms.
void regfail_alarm_omci(int alarm, int chid);
// Sends one OMCI alarm request; the request library's result.
int send_alarm_msg_to_omci(int me_class, int alarm, int state, int chid);
