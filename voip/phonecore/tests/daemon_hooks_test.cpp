// The phone core's hooks into the daemon: no-ops until installed, restored by null.
#include "phonecore/daemon_hooks.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_state.h"
#include "phonecore/authentication.h"
#include "phonecore/call_control.h"
#include "phonecore/call_progress.h"
#include "phonecore/calls.h"
#include "phonecore/codec_table.h"
#include "phonecore/conference_entry.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/dispatcher.h"
#include "phonecore/enum_lookup.h"
#include "phonecore/host_routes.h"
#include "phonecore/in_dialog.h"
#include "phonecore/incoming_calls.h"
#include "phonecore/ini_store.h"
#include "phonecore/local_profile.h"
#include "phonecore/media.h"
#include "phonecore/offer_answer_checks.h"
#include "phonecore/options_ping.h"
#include "phonecore/phone_globals.h"
#include "phonecore/proxies.h"
#include "phonecore/registration_outcome.h"
#include "phonecore/registration_timers.h"
#include "phonecore/reinvites.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/transfer.h"

#include <type_traits>

#include <gtest/gtest.h>

#include "callmgr/timer_table.h"

namespace {

// Drives the process-wide hook table through its setter and getter: one call with nothing
// installed, one with a counting hook, one with a table whose entry is null, and one after the
// table pointer itself is set to null. The second call alone may move the counter, so it must read
// 1 both right after that call and at the end. Static assertions below then fix properties of the
// core structure and of two timer callbacks at build time.
int notified = 0;
void countNotify() {
    ++notified;
}

TEST(DaemonHooks, DefaultsDoNothingUntilInstalledAndNullRestoresThem) {
    tessivo_daemon_hooks_get()->notify_cwmp_line_status();

    const tessivo_daemon_hooks hooks{countNotify};
    tessivo_set_daemon_hooks(&hooks);
    tessivo_daemon_hooks_get()->notify_cwmp_line_status();
    EXPECT_EQ(notified, 1);

    // A table can be present and still hold a null entry. Calling through the getter must then
    // neither crash nor reach the counting hook installed before.
    const tessivo_daemon_hooks partial{nullptr};
    tessivo_set_daemon_hooks(&partial);
    tessivo_daemon_hooks_get()->notify_cwmp_line_status();
    tessivo_set_daemon_hooks(nullptr);
    tessivo_daemon_hooks_get()->notify_cwmp_line_status();
    EXPECT_EQ(notified, 1);
}

// The line core is cleared with memset at every full initialisation.
static_assert(std::is_trivially_copyable_v<TessivoCore>);
static_assert(std::is_standard_layout_v<TessivoCore>);
// The timer table stores plain function pointers of this type, so a changed parameter or return
// type of either callback stops the build here.
static_assert(std::is_same_v<decltype(&rerty_register), qlx_timer_callback>);
static_assert(std::is_same_v<decltype(&qlx_options_ping_timeout), qlx_timer_callback>);

}  // namespace
