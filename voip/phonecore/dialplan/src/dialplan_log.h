// Log lines of the dial plan, its helpers and the feature codes: the phone core's leveled
// log at level information, each under its own file name.
#pragma once

#include "phonecore/uglib.h"

#define DIALPLAN_LOG(...) qlx_sip_log("dialplan", __LINE__, __func__, QLX_LOG_INFO, __VA_ARGS__)
// The dial-plan helpers' and the feature codes' lines.
#define DIALPLAN_HELP_LOG(...) \
    qlx_sip_log("dialplanhelp", __LINE__, __func__, QLX_LOG_INFO, __VA_ARGS__)
#define NUMBERING_PLAN_LOG(...) \
    qlx_sip_log("qlx_numberingplan", __LINE__, __func__, QLX_LOG_INFO, __VA_ARGS__)
