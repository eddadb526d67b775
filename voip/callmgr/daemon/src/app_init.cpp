// The full initialisation of lines, SIP layer and timers, which every full restart
// repeats.
#include <unistd.h>

#include <cstring>

#include "callmgr/alarm_clock.h"
#include "callmgr/app_main.h"
#include "callmgr/command_interpreter.h"
#include "callmgr/config_file.h"
#include "callmgr/country_tones.h"
#include "callmgr/csv_stores.h"
#include "callmgr/cwmp_channel.h"
#include "callmgr/daemon_state.h"
#include "callmgr/dialplan_hooks.h"
#include "callmgr/flash_config.h"
#include "callmgr/hook_events.h"
#include "callmgr/line_cores.h"
#include "callmgr/line_hooks.h"
#include "callmgr/line_state.h"
#include "callmgr/line_timers.h"
#include "callmgr/log_init.h"
#include "callmgr/restarts.h"
#include "callmgr/sip_listeners.h"
#include "callmgr/timer_table.h"
#include "callmgr/voip_interfaces.h"
#include "callmgr/voip_ports.h"
#include "phonecore/codec_table.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/phone_globals.h"
#include "phonecore/registration_timers.h"
#include "phonecore/transfer.h"
#include "phonecore/uglib.h"
#include "sipua/sua.h"
#include "voiceapi.h"

namespace flash = callmgr::flash;

namespace {

// Rebuilds the daemon's phone side in one pass on top of process-wide state: the line cores in
// `ports`, the SIP layer, the timer table and the DaemonState instance. Line state is wiped first,
// then interfaces and addresses are chosen, the SIP layer is started and its sockets opened, and
// only then are the lines, their timers and the country settings set up. A SIP failure does not
// cut the pass short; it is remembered and answered at the end with a scheduled restart. The
// configuration copy is read throughout, so it must be loaded beforehand.
constexpr uint32_t kIpv6Flag = 0x2000000;
constexpr int kSocketPriority = 7;
constexpr unsigned kSettleSeconds = 3;
constexpr int kOwnCountryTables = 13;

// The nine timers of a line, in the order they are made (so their ids are the same after
// every initialisation), with the line core field that keeps each id.
struct LineTimer {
    // Runs on expiry; startLine registers it with the line index as its argument.
    qlx_timer_callback callback;
    int TessivoCore::*id;
};

constexpr LineTimer kLineTimers[] = {
    {offhook_dialtimeout, &TessivoCore::offhook_dialtimeout},
    {dial_interval_timeout, &TessivoCore::dial_interval_timeout},
    {fxs_flashkeytimeout, &TessivoCore::fxs_flashkeytimeout},
    {timeout_playbusytone, &TessivoCore::timeout_playbusytone},
    {stop_alltone, &TessivoCore::stop_alltone},
    {rerty_register, &TessivoCore::rerty_register},
    {qlx_options_ping_timeout, &TessivoCore::options_ping_timer},
    {hotline, &TessivoCore::hotline_timer},
    {no_answer_timeout, &TessivoCore::no_answer_timer},
};

// Zeroes every slot of `ports`, including those beyond the unit's line count, while ResetLineState
// runs only for lines the unit has. The interface_override is carried across the wipe, so a
// restart does not lose it.
void clearLines() {
    for (int line = 0; line < MAX_VOIP_PORTS; ++line) {
        const int override = ports[line].interface_override;
        std::memset(&ports[line], 0, sizeof ports[line]);
        ports[line].interface_override = override;
    }
    for (int line = 0; line < g_MaxVoIPPorts; ++line) ResetLineState(line);
}

// Clears the old DSCP mappings before adding the new ones, so values from an earlier configuration
// do not linger. SIP and RTP get separate DSCP values but share priority 7.
void setDscp() {
    int sipDscp = static_cast<int>(flash::read(flash::sip_dscp));
    const int rtpDscp = static_cast<int>(flash::read(flash::rtp_dscp));
    int priority = kSocketPriority;
    vnh_qos_reset_dscp_priority();
    vnh_QosSetDscpPriority(sipDscp, kSocketPriority);
    vnh_QosSetDscpPriority(rtpDscp, kSocketPriority);
    vnh_SetRtpDscp(rtpDscp);
    vnh_SetSipDscp(sipDscp);
    // The option call takes a pointer to the value, which is why `sipDscp` and `priority` are
    // plain locals and `rtpDscp` can be const.
    sua_option_set(15, &sipDscp, 0);
    sua_option_set(16, &priority, 0);
}

void startLine(int line) {
    TessivoCore& lc = ports[line];
    setOmciCodecUsed(line);
    QLX_SIP_LOG(QLX_LOG_INFO, " tessivo_core_init %d\n", line);
    tessivo_core_init(ports, &lc, line);
    for (const LineTimer& timer : kLineTimers) lc.*timer.id = qlx_timerCreate(timer.callback, line);
    vnh_SipRegister(line, 0);
    UpdateLed(&lc);
    if (VNH_VOIP_IS_FXS(g_VoIP_Feature, line)) {
        // The configured maximum is used twice, the second time with 100 added: a maximum of 500
        // passes 500 and 600.
        const int flashMax = static_cast<int>(flash::read(flash::flash_time_max, line));
        vnh_SetFlashHookTime(line, static_cast<int>(flash::read(flash::flash_time_min, line)),
                             flashMax, flashMax + 100);
        vnh_SetPulseDigitDet(line, static_cast<int>(flash::read(flash::pulse_detect_mode)),
                             static_cast<int>(flash::read(flash::pulse_detect_time)), 20, 80, 20,
                             80);
    }
}

void setCountry() {
    const int country = static_cast<int>(flash::read(flash::country));
    // Country 12 is left to the voice library; country 13 goes to the daemon's own tables.
    if (country < kOwnCountryTables) {
        vnh_SetCountry(country);
        vnh_SetCountryImpedance(country);
    } else {
        qlx_country_para_update(flash::copy() + flash::kGlobalOffset);
    }
}

}  // namespace

int app_init(TessivoCore* /*ports*/) {
    callmgr::DaemonState& state = callmgr::daemonState();
    qlx_log_init();
    QLX_SIP_LOG(QLX_LOG_INFO, "%s starts\n", "app_init");
    qlx_voipstatus_reset();
    tessivo_rtp_profile_setup();
    clearLines();
    app_config_clear();
    std::memset(&cwmpSavedEvtMsg, 0, sizeof cwmpSavedEvtMsg);
    sua_set_ipv6_use((flash::rfcFlags() & kIpv6Flag) != 0 ? 1 : 0);
    qlx_init_tessivo_voip_interface();
    vnh_GetPortLinkStatus(&state.portLinkStatus);
    // Needs the interfaces chosen above; a failure here ends the process instead of returning.
    callmgr::bindLineAddresses();
    qlx_timer_subsystem_init();

    bool failed = false;
    // A repeated initialisation must stop the running SIP layer before sua_init starts it again.
    if (state.sipUp) sua_quit();
    if (sua_init() != 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "UDP port seems already in use ! Cannot initialize.\n");
        failed = true;
    }
    setDscp();
    // Blocks the calling thread for up to 3 s; a handled signal ends the sleep early.
    sleep(kSettleSeconds);
    if (const int opened = callmgr::openVoipListeners(); opened != 0) {
        QLX_SIP_LOG(QLX_LOG_ERROR,
                    "UDP port seems already in use! Cannot initialize. (itf_num: %d)\n",
                    -1 - opened);
        failed = true;
    }
    app_read_config_file(0);
    // Set after the configuration is read, so it holds whatever the read left there.
    g_app_config.stutter_tone = 1;
    // Set even after a failure, so the next initialisation calls sua_quit first.
    state.sipUp = true;
    g_tessivo_core_ready = 1;
    // The dial plan's blind transfer sends its REFER through the phone core.
    static const dialplan_hooks kDialPlanHooks{qlx_tessivo_send_refer};
    dialplan_install_hooks(&kDialPlanHooks);
    // The line logic's timers leave their session for the main loop, and the hot line's
    // call runs through the interpreter at once.
    static const line_logic_hooks kLineHooks{&g_line_session, tessivoc_command_run};
    line_logic_install_hooks(&kLineHooks);

    for (int line = 0; line < g_MaxVoIPPorts; ++line) startLine(line);
    // Made even when the SIP start failed, because the requestRestart below relies on this timer.
    state.restartTimer = qlx_timerCreate(qlx_configure_restart, 0);
    state.watchdogTimer = qlx_timerCreate(qlx_tessivo_watchdog_hander, 0);
    setCountry();
    csv_api_call_log_reset();
    // The descriptor is -1 on the first run or after a failed open, and then there is nothing to
    // close. A failed open does not make the initialisation fail.
    if (state.cwmpFd >= 0) cwmp_channel_close(state.cwmpFd);
    state.cwmpFd = cwmp_channel_open();
    for (int line = 0; line < g_MaxVoIPPorts; ++line) vnh_SetFlushFifo(line);
    qlx_alarm_ring_reset();

    if (failed) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "UDP port bind socket fail restart after 1 sec.\n");
        callmgr::requestRestart(1000);
        return -1;
    }
    return 0;
}
