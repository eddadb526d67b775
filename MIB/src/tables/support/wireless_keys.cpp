// How the 802.11 MEs address a radio and an SSID in the device configuration.
#include "wireless_keys.h"

#include "number_text.h"

namespace omci_plugin {
namespace {

// Splits an SSID index into a radio and an entry within that radio, then builds configuration keys
// from the two. Both key functions ask radioOf first, so an index outside 0 to 9 yields no key at
// all.
constexpr int kSsidsPerRadio = 5;
constexpr int kRadios = 2;

std::string tableKey(int radio, int entry, std::string_view field) {
    return std::string(radio == 0 ? "WLAN_MBSSIB_TBL." : "WLAN1_MBSSIB_TBL.") + decimalText(entry) +
           "." + std::string(field);
}

}  // namespace

int ssidIndex(std::uint16_t entityId) {
    // Only the low byte counts: 0x0101 gives 0. A low byte of 0 wraps to 255, which radioOf then
    // rejects.
    return static_cast<std::uint8_t>((entityId & 0xFFu) - 1u);
}

std::optional<int> radioOf(int ssidIndex) {
    if (ssidIndex < 0 || ssidIndex >= kRadios * kSsidsPerRadio) return std::nullopt;
    return ssidIndex / kSsidsPerRadio;
}

std::optional<std::string> ssidKey(int ssidIndex, std::string_view firstRadioKey,
                                   std::string_view secondRadioKey, std::string_view field) {
    const std::optional<int> radio = radioOf(ssidIndex);
    if (!radio) return std::nullopt;
    // Index 7 is on radio 1, so its entry is 7 - 1 * 5 = 2 and its keys start with
    // WLAN1_MBSSIB_TBL.2.
    const int entry = ssidIndex - *radio * kSsidsPerRadio;
    if (entry == 0) return std::string(*radio == 0 ? firstRadioKey : secondRadioKey);
    // An empty field marks a setting that extra SSIDs do not have; without this check the key
    // would end in a bare dot.
    if (field.empty()) return std::nullopt;
    return tableKey(*radio, entry, field);
}

std::vector<std::string> mirroredSsidKeys(int ssidIndex, std::string_view firstRadioKey,
                                          std::string_view secondRadioKey, std::string_view field) {
    const std::optional<int> radio = radioOf(ssidIndex);
    if (!radio) return {};
    const int entry = ssidIndex - *radio * kSsidsPerRadio;
    if (entry != 0) return {tableKey(*radio, entry, field)};
    return {std::string(*radio == 0 ? firstRadioKey : secondRadioKey), tableKey(*radio, 0, field)};
}

}  // namespace omci_plugin
