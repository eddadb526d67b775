// The device configuration command `mib`, and the framework flags that gate and follow it.
//
// A plug-in changes the device with one `mib` run per setting, then makes the settings take
// effect with a commit:
//
//     mibSetNumber("WLAN_ENCRYPT", 4);        // mib set WLAN_ENCRYPT 4
//     mibSetText("SSID", ssid);               // mib set SSID <ssid as one argument>
//     mibCommitTraced();                      // mib commit cs now
//
// Numbers are written in signed decimal; a text (an OLT text, a dotted address) is one
// argument exactly as it stands, whatever characters it holds. The exit status of `mib` is
// not examined: the device reports its own failures.
#pragma once

#include <cstdint>
#include <string_view>

namespace omci_plugin {

// The commit command, as traces show it.
inline constexpr const char* kMibCommit = "mib commit cs now";

// mib set KEY VALUE, with a text value.
void mibSetText(std::string_view key, std::string_view value);

// mib set KEY VALUE, with a number in signed decimal.
void mibSetNumber(std::string_view key, long long value);

// mib set KEY a.b.c.d, with an IPv4 address held as a 32-bit number.
void mibSetAddress(std::string_view key, std::uint32_t address);

// mib commit cs now, without a trace.
void mibCommit();

// mib commit cs now, traced as "Command mib commit cs now" above level 2.
void mibCommitTraced();

// Sets the framework's `wifi_restart` and `wifi_key_restart` to `value`.
void setWifiRestartFlags(int value);

// A wireless restart another request asked for and that is not done yet: when
// `wifi_key_restart` is 1, clears both flags and answers true (this request commits it).
bool takePendingWifiRestart();

// The end of a wireless change: the traced commit, then both restart flags set to 1.
void commitWifiChange();

// True while the framework's `remote_conf` is 0: the OLT may not configure the home-gateway
// side. Then traces "<meName> :: remote_conf not enabled" above `level`.
bool remoteConfigurationRefused(const char* meName, int level);

}  // namespace omci_plugin
