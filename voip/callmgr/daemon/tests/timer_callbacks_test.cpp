// The line logic's and the daemon's timer callbacks have the timer table's callback type,
// so app_init can create them.
#include "callmgr/app_main.h"
#include "callmgr/command_interpreter.h"
#include "callmgr/digit_edit.h"
#include "callmgr/fax_events.h"
#include "callmgr/flash_features.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_timers.h"

#include <type_traits>

#include "callmgr/timer_table.h"

namespace {

template <auto... callbacks>
constexpr bool allTimerCallbacks = (std::is_same_v<decltype(callbacks), qlx_timer_callback> && ...);

static_assert(allTimerCallbacks<&offhook_dialtimeout, &dial_interval_timeout, &fxs_flashkeytimeout,
                                &timeout_playbusytone, &stop_alltone, &hotline, &no_answer_timeout,
                                &qlx_tessivo_watchdog_hander>);

}  // namespace
