// A registrar that goes silent: the registration times out and the OMCI alarm is declared,
// and cleared once the registrar answers again; in failover mode the backup registrar takes
// over when the main one is silent.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "onu/testing/file_text.h"
#include "onu/testing/host_tools.h"
#include "solar_bed.h"

namespace {

using solar_e2e::kReady;
using solar_e2e::SolarBed;
using namespace std::chrono_literals;

// Stops (SIGSTOP) every process of a namespace of the bed and lets them go on (SIGCONT)
// when done or destroyed.
class Frozen {
  public:
    Frozen(SolarBed& unit, int host) {
        const onu::testbed::CommandRun pids = onu::testbed::runHostCommand(
            {onu::testing::findTool("ip"), "netns", "pids", unit.bed().ns(host)}, {}, unit.root(),
            10s);
        std::istringstream in(pids.out);
        for (pid_t pid; in >> pid;) {
            if (kill(pid, SIGSTOP) == 0) pids_.push_back(pid);
        }
    }
    ~Frozen() { thaw(); }
    void thaw() {
        for (pid_t pid : pids_) kill(pid, SIGCONT);
        pids_.clear();
    }
    bool any() const { return !pids_.empty(); }

  private:
    std::vector<pid_t> pids_;
};

std::string omciAlarm(int alarm, int state, int chid) {
    return "\"state\":" + std::to_string(state) + ",\"alarm\":" + std::to_string(alarm) +
           ",\"class\":153,\"chid\":" + std::to_string(chid);
}

const onu::testbed::Environment kOmciJournal(const SolarBed& unit) {
    return {{"OMCIREQ_JOURNAL", (unit.root() / "omci.jsonl").string()}};
}

TEST(Registrar, SilentRegistrarRaisesTheTimeoutAlarmAndItClearsWhenItAnswers) {
    ONU_NEED(SolarBed::missing());
    solar_e2e::SolarBedOptions options;
    options.settings = {"line0.proxy0.reg_retry_interval=3"};
    SolarBed unit(options);
    unit.start({}, kOmciJournal(unit));
    ASSERT_TRUE(unit.waitStatus("1010")) << unit.status();
    onu::testbed::JournalWatch omci(unit.root() / "omci.jsonl");
    {
        Frozen registrar(unit, 1);
        ASSERT_TRUE(registrar.any());
        unit.fifo("i");  // line 0 registers again now, into the silence
        // The REGISTER's transaction gives up after 32 s.
        EXPECT_TRUE(omci.waitFor(omciAlarm(1, 1, 0), 32s + kReady)) << "no timeout alarm";
        registrar.thaw();
        EXPECT_TRUE(omci.waitFor(omciAlarm(1, 0, 0), kReady)) << "the alarm was not cleared";
    }
    EXPECT_TRUE(unit.waitStatus("1010")) << unit.status();
}

TEST(Registrar, FailoverRegistersTheBackupWhenTheMainIsSilent) {
    ONU_NEED(SolarBed::missing());
    solar_e2e::SolarBedOptions options;
    options.settings = {"rfc_flags=0x20",
                        "line0.proxy1.enable=1",
                        "line0.proxy1.user=1001",
                        "line0.proxy1.host=198.51.100.3",
                        "line0.proxy1.port=5080",
                        "line0.proxy1.reg_expires=600",
                        "line0.proxy1.reg_retry_interval=60"};
    SolarBed unit(options);
    onu::testbed::BedProcess& backup =
        unit.startSipp(2, "registrar_accepts", {"-timeout", "120s"}, "backup");
    Frozen main(unit, 1);
    ASSERT_TRUE(main.any());
    unit.start({}, kOmciJournal(unit));
    // The main registrar stays silent for its transaction's 32 s; the backup answers.
    EXPECT_EQ(backup.wait(32s + kReady), std::optional<int>(0));
    EXPECT_TRUE(solar_e2e::waitUntil([&] { return unit.status().substr(0, 2) == "31"; }, kReady))
        << unit.status();
}

}  // namespace
