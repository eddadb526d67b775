// The device configuration command `mib`, and the framework flags that gate and follow it.
#include "mib_config.h"

#include <string>

#include "address_text.h"
#include "command_runner.h"
#include "mib_trace.h"
#include "number_text.h"
#include "omci/mib_contract.h"

namespace omci_plugin {
namespace {

// The program that holds the device configuration.
constexpr const char* kMib = "mib";

void runMib(CommandWords words) {
    // What `mib` prints is not used: it is read and dropped.
    runCommand(words, 0);
}

}  // namespace

void mibSetText(std::string_view key, std::string_view value) {
    runMib({kMib, "set", std::string(key), std::string(value)});
}

void mibSetNumber(std::string_view key, long long value) {
    runMib({kMib, "set", std::string(key), decimalText(value)});
}

void mibSetAddress(std::string_view key, std::uint32_t address) {
    mibSetText(key, dottedAddress(address));
}

void mibCommit() {
    runMib({kMib, "commit", "cs", "now"});
}

void mibCommitTraced() {
    mibCommit();
    trace(kTraceCommand, "Command %s", kMibCommit);
}

void setWifiRestartFlags(int value) {
    wifi_restart = value;
    wifi_key_restart = value;
}

bool takePendingWifiRestart() {
    if (wifi_key_restart != 1) return false;
    setWifiRestartFlags(0);
    return true;
}

void commitWifiChange() {
    mibCommitTraced();
    setWifiRestartFlags(1);
}

bool remoteConfigurationRefused(const char* meName, int level) {
    if (remote_conf != 0) return false;
    trace(level, "%s :: remote_conf not enabled", meName);
    return true;
}

}  // namespace omci_plugin
