// Benchmarks of the call manager services on the hot paths of a running unit: a log line
// (alone and through the SIP layers' leveled log), its copy to the system log while no log
// daemon listens, and a pass of timer launches and runs. Baselines: the same bytes written
// with write(2) and no formatting; the C library's syslog() with no daemon.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "callmgr/debug_mask.h"
#include "callmgr/log_writer.h"
#include "callmgr/system_log.h"
#include "callmgr/timer_table.h"
#include "onu/testing/temp_root.h"
#include "phonecore/uglib.h"

namespace {

namespace fs = std::filesystem;

void noSyslog(int, const char*, const char*) {}

const char kText[] = "sip->outbound_port is 5060, 01 sip->req_uri.host is 192.168.1.10\n";

// One log line with the default size limit (the file rotates every ~2000 lines).
void BM_LogWriterLine(benchmark::State& state) {
    onu::testing::TempRoot root;
    fs::create_directories(root.path() / "var/log");
    callmgr::LogWriter writer(noSyslog);
    for (auto _ : state) writer.write(QLX_LOG_SIPC, kText);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogWriterLine);

// The same bytes with one write(2) each: the floor the log writer stands on.
void BM_RawWriteLine(benchmark::State& state) {
    onu::testing::TempDir dir;
    const int fd = open((dir.path() / "raw.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    const std::string line = std::string("9:05:03.042[SIPC] ") + kText;
    long long written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(fd, line.data(), line.size()));
        written += static_cast<long long>(line.size());
        if (written > 128 * 1024) {
            benchmark::DoNotOptimize(ftruncate(fd, 0));
            written = 0;
        }
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawWriteLine);

// qlx_sip_log with the log-file mask: format, voice library printer, log line.
void BM_SipLogToFile(benchmark::State& state) {
    onu::testing::TempRoot root;
    fs::create_directories(root.path() / "var/log");
    callmgr::processLog().startNewFile();
    qlx_debug_mask = 7;
    for (auto _ : state) {
        qlx_sip_log("sua_tl_udp", 412, "udp_tl_send_message", QLX_LOG_INFO,
                    "sip->outbound_port is %d\n", 5060);
    }
    qlx_debug_mask = 15;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SipLogToFile);

// A line offered to the system log under a root without "/dev/log": one connect attempt in
// every few seconds, the rest dropped at once.
void BM_SystemLogNoDaemon(benchmark::State& state) {
    onu::testing::TempRoot root;
    callmgr::SystemLogClient client;
    for (auto _ : state) benchmark::DoNotOptimize(client.send(LOG_LOCAL1 | LOG_INFO, kText));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SystemLogNoDaemon);

// The C library's syslog() of the same line where no daemon listens (none on this machine
// when /dev/log is missing): a socket, a connect and a close for every line.
void BM_LibcSyslogNoDaemon(benchmark::State& state) {
    if (access("/dev/log", F_OK) == 0) {
        state.SkipWithError("a log daemon listens at /dev/log here");
        return;
    }
    for (auto _ : state) syslog(LOG_LOCAL1 | LOG_INFO, "%s", kText);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibcSyslogNoDaemon);

int noop(int) {
    return 0;
}

// A full table: 50 launches at spread expiries, then one run that fires them all.
void BM_TimerLaunchAndRun(benchmark::State& state) {
    timespec now{1000, 0};
    static timespec* clock = &now;
    callmgr::TimerTable table([] { return *clock; });
    for (int i = 0; i < QLX_TIMER_SLOTS; ++i) table.create(noop, i);
    for (auto _ : state) {
        for (int i = 0; i < QLX_TIMER_SLOTS; ++i) {
            table.launch(i, static_cast<unsigned>((i * 37) % 50) * 10);
        }
        now.tv_sec += 1;
        table.run();
    }
    state.SetItemsProcessed(state.iterations() * QLX_TIMER_SLOTS);
}
BENCHMARK(BM_TimerLaunchAndRun);

}  // namespace

BENCHMARK_MAIN();
