// How the 802.11 MEs address a radio and an SSID in the device configuration.
//
// The SSID index comes from the low byte of the entity id: index = (low byte - 1) modulo
// 256, so entity id 1 is index 0. Indexes 0 to 4 are the first radio (0 its main SSID, 1 to
// 4 its extra SSIDs), 5 to 9 the second radio (5 its main SSID); 10 and above address no
// SSID. A main SSID's setting has a plain key (`SSID`, `WLAN1_SSID`); an extra SSID's
// setting is a field of its table entry ('WLAN_MBSSIB_TBL.<n>.ssid' with n the index,
// 'WLAN1_MBSSIB_TBL.<n>.ssid' with n the index - 5).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omci_plugin {

// The SSID index of an entity id.
int ssidIndex(std::uint16_t entityId);

// The radio of an SSID index: 0 the first (indexes 0 to 4), 1 the second (5 to 9); none
// from 10.
std::optional<int> radioOf(int ssidIndex);

// The key of one per-SSID setting: `firstRadioKey` for index 0, `secondRadioKey` for 5, the
// table field `field` for 1 to 4 and 6 to 9 (none when `field` is empty); none from 10.
std::optional<std::string> ssidKey(int ssidIndex, std::string_view firstRadioKey,
                                   std::string_view secondRadioKey, std::string_view field);

// The keys of a setting that a main SSID keeps twice, under its plain key and in table
// entry 0: index 0 `firstRadioKey` then 'WLAN_MBSSIB_TBL.0.<field>', index 5
// `secondRadioKey` then 'WLAN1_MBSSIB_TBL.0.<field>'; the table field alone for 1 to 4 and
// 6 to 9; none from 10.
std::vector<std::string> mirroredSsidKeys(int ssidIndex, std::string_view firstRadioKey,
                                          std::string_view secondRadioKey, std::string_view field);

}  // namespace omci_plugin
