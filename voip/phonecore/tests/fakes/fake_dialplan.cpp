// Stand-ins for the dial plan and the in-dialog NOTIFY handling.
#include "callmgr/dialplan.h"
#include "phonecore/in_dialog.h"

__attribute__((weak)) void InitializeChannelDialPlan(int, const dialplan_config*) {}
__attribute__((weak)) void FreeChannelDialPlan(int) {}

__attribute__((weak)) void qlx_tessivo_notify_rec(TessivoCore*, int, sua_event*) {}
