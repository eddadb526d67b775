// Test support: the call test bed of real SIP peers in network namespaces (the scripts of
// scripts/e2e, see the README's test section), for GoogleTest.
//
// A Bed owns a prefix of its own (unique on the machine while the process runs) and a run
// folder; its namespaces are <prefix>0 (the device under test, 198.51.100.1), <prefix>1
// (Kamailio, .2), <prefix>2 (baresip 1002, .3) and <prefix>sw (the bridge). Destroying it
// stops the peers and deletes its namespaces, by PID and by name, whatever the test did. A
// bed whose test process ended without that (killed at a time limit, crashed) is taken down
// by the next Bed made on the machine: each is listed with its owner in /run/onu-testbeds.
//
//   ONU_NEED(onu::testbed::Bed::missing());
//   onu::testbed::Bed bed;
//   ASSERT_TRUE(bed.up().ok());
//   ASSERT_TRUE(bed.peersUp().ok());
//   onu::testbed::BedProcess solar(bed.ns(0), {SOLAR_PATH}, {{"ONU_ROOT", root}}, bed.run(),
//   "solar"); auto reg = bed.sipp(0, "register", {"-s", "1001", "-au", "1001", "-ap", "pass1001",
//   "-m", "1",
//                                      onu::testbed::kProxyIp});
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "onu/testbed/host_command.h"
#include "onu/testing/temp_root.h"

namespace onu::testbed {

inline constexpr const char* kDeviceIp = "198.51.100.1";
inline constexpr const char* kProxyIp = "198.51.100.2";
inline constexpr const char* kPhoneIp = "198.51.100.3";
inline constexpr const char* kDeviceIp6 = "fd42:5100::1";
inline constexpr const char* kProxyIp6 = "fd42:5100::2";
inline constexpr const char* kPhoneIp6 = "fd42:5100::3";

class Bed {
  public:
    // A bed with a prefix of its own and a temporary run folder, removed afterwards.
    Bed();
    // A bed with the given prefix (letters, digits, '_' or '-'; at most 12) and run folder.
    Bed(std::string prefix, std::filesystem::path run);
    ~Bed();
    Bed(const Bed&) = delete;
    Bed& operator=(const Bed&) = delete;

    // "" when this machine can hold a bed (root, the tools), else why not; for ONU_NEED.
    static std::string missing();

    const std::string& prefix() const { return prefix_; }
    // The namespace of host 0, 1 or 2 ("sw" for the bridge's).
    std::string ns(int host) const { return prefix_ + std::to_string(host); }
    const std::filesystem::path& run() const { return run_; }
    // PREFIX and RUN, for a script of the bed.
    Environment environment() const;

    // The namespaces with their links and addresses.
    CommandRun up();
    // Kamailio and baresip, returning once baresip is registered; `kamailioArgs` such as
    // "-A AUTH_QOP=0".
    CommandRun peersUp(const std::string& kamailioArgs = {});
    void peersDown();
    void down();

    // A script of scripts/e2e with the bed's environment, e.g. script("bs-cmd.sh", {"hangup"}).
    CommandRun script(const std::string& name, const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // sipp in host `host` (sipp.sh): `scenario` is one of register, register-refused, call,
    // uas-rr, or a file. sipp.sh bounds the run at 60 s; `timeout` only keeps a hung script
    // from holding the test.
    CommandRun sipp(int host, const std::string& scenario, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = std::chrono::seconds(90)) const;
    // kamcmd on the bed's Kamailio, e.g. {"ul.lookup", "location", "s:1001"}.
    CommandRun kamcmd(const std::vector<std::string>& args) const;
    // One command to baresip's control channel (bs-cmd.sh).
    CommandRun baresip(const std::string& command, const std::string& params = {}) const;
    // The PIDs of the peers now running (from their PID files).
    std::vector<pid_t> peerPids() const;

  private:
    std::string prefix_;
    std::filesystem::path run_;
    std::unique_ptr<onu::testing::TempDir> ownRun_;
};

// A program of the test started in a namespace of the bed (or of the host, with an empty
// namespace), its output in <folder>/<name>.out and .err. Ends by PID (TERM, then KILL after
// a second) when stopped or destroyed.
class BedProcess {
  public:
    BedProcess(const std::string& ns, const std::vector<std::string>& argv, const Environment& env,
               const std::filesystem::path& folder, const std::string& name);
    ~BedProcess();
    BedProcess(const BedProcess&) = delete;
    BedProcess& operator=(const BedProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Ends the program; its exit status, or -1 when a signal ended it.
    int stop(int signal = SIGTERM);
    // Waits up to `timeout` for the program to end by itself; its exit status, or none.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::filesystem::path out() const { return folder_ / (name_ + ".out"); }
    std::filesystem::path err() const { return folder_ / (name_ + ".err"); }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path folder_;
    std::string name_;
};

}  // namespace onu::testbed
