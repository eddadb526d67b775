// Blind transfer of a session's call to the dialled number, and the hook through which the
// phone core above sends the REFER.
#include <cstdio>

#include "callmgr/dialplan_help.h"
#include "callmgr/dialplan_hooks.h"
#include "callmgr/line_state.h"
#include "dialplan_log.h"

namespace {

void noReferSender(TessivoCore* /*lc*/, int ssid, const char* refer_to) {
    DIALPLAN_LOG("no REFER sender installed: transfer of session %d to %s dropped\n", ssid,
                 refer_to);
}

dialplan_hooks g_hooks{noReferSender};

}  // namespace

extern "C" void dialplan_install_hooks(const dialplan_hooks* hooks) {
    g_hooks.send_refer = hooks && hooks->send_refer ? hooks->send_refer : noReferSender;
}

extern "C" int DialPlanTransferDialled(TessivoCore* lc, int ssid) {
    char uri[DIALPLAN_COMMAND_SIZE] = "";
    if (DialPlanMakeCallCommand(lc, ssid, uri, 0, nullptr) == 0) return 0;
    if (DialPlanAddProxyToUri(lc, uri, sizeof uri) != 0) return 0;
    SetActiveSession(lc->chid, ssid, 1);
    g_hooks.send_refer(lc, ssid, uri);
    return 1;
}
