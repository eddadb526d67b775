// Framework services that stand for the platform: notification suppression, device
// configuration values, management interface, voice service, ports, feature module, RADIUS
// and PPPoE uptime.
#include <cstdio>
#include <cstring>
#include <string>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"
#include "service_calls.h"

using onu::omci::standin::answer;
using onu::omci::standin::entityIdOf;
using onu::omci::standin::formatAttrSet;
using onu::omci::standin::Framework;
using onu::omci::standin::hex16;
using onu::omci::standin::injectedFailure;

namespace {

// Size of the value buffer of omci_get_boa_mib_value_by_name.
constexpr std::size_t kConfigValueSize = 256;

// Where the uptime text lies in a WAN service status row: 24 characters at byte 84.
constexpr std::size_t kUptimeOffset = 84;
// The 24 characters and their terminating zero, so the field covers bytes 84 to 108 of the row.
constexpr std::size_t kUptimeFieldSize = 25;

// Where the trigger bits lie in a WAN configuration row: 16 bits at byte 59.
constexpr std::size_t kNatFireIgmpConfOffset = 59;

// Lets the call text be built before the services test the row for null.
std::string rowEntity(const void* row) {
    return row ? hex16(entityIdOf(row)) : "null";
}

// "0x0001 natFireIgmpConf 0x0088": the WAN row an interface is set up from.
std::string wanRow(const void* row) {
    if (row == nullptr) return "null";
    // The bits start at an odd offset, so they are read byte by byte rather than through a 16-bit
    // pointer. The row must reach at least byte 60.
    const auto* bytes = static_cast<const std::uint8_t*>(row);
    return hex16(entityIdOf(row)) + " natFireIgmpConf " +
           hex16(onu::loadBigEndian(bytes + kNatFireIgmpConfOffset, 2));
}

}  // namespace

extern "C" {

int omci_is_notify_suppressed_by_circuitpack(int circuitPack, int* suppressed) {
    const std::string call =
        "omci_is_notify_suppressed_by_circuitpack(" + std::to_string(circuitPack) + ")";
    if (injectedFailure("omci_is_notify_suppressed_by_circuitpack", call, GOS_FAIL)) {
        return GOS_FAIL;
    }
    if (suppressed == nullptr) return answer(call, GOS_ERR_PARAM);
    *suppressed = Framework::get().circuitPackSuppressed ? 1 : 0;
    return answer(call, GOS_OK, *suppressed ? "suppressed" : "not suppressed");
}

int omci_get_boa_mib_value_by_name(const char* key, char* value) {
    const std::string call =
        std::string("omci_get_boa_mib_value_by_name(") + (key ? key : "null") + ")";
    // The failure is tested before the arguments, so an injected one is reported even for a null
    // key, and the value buffer stays untouched.
    if (injectedFailure("omci_get_boa_mib_value_by_name", call, GOS_FAIL)) return GOS_FAIL;
    if (key == nullptr || value == nullptr) return answer(call, GOS_ERR_PARAM);
    const auto& config = Framework::get().config;
    const auto found = config.find(std::string_view(key));
    if (found == config.end()) return answer(call, GOS_FAIL, "no such key");
    // Clears the full buffer, not just the part the value needs, so the caller must provide all
    // 256 bytes whatever the key.
    std::memset(value, 0, kConfigValueSize);
    // At most 255 bytes are copied, so the cleared last byte always terminates the text. A
    // 300-byte value is cut for the caller, while the journal line below shows it whole.
    std::memcpy(value, found->second.data(), std::min(found->second.size(), kConfigValueSize - 1));
    return answer(call, GOS_OK, "\"" + found->second + "\"");
}

// Sets nothing up: the call's arguments and the row's trigger bits go to the journal, where a
// script can check them. A non-null row is read before any failure is decided, so it must be a
// complete WAN configuration row.
int omci_setup_qrn_mgmt_interface(int action, int arg2, int arg3, void* row, int arg5) {
    const std::string call = "omci_setup_qrn_mgmt_interface(" + std::to_string(action) + ", " +
                             std::to_string(arg2) + ", " + std::to_string(arg3) + ", " +
                             wanRow(row) + ", " + std::to_string(arg5) + ")";
    if (injectedFailure("omci_setup_qrn_mgmt_interface", call, GOS_FAIL)) return GOS_FAIL;
    // Only the row decides the result; the integer arguments are accepted with any value.
    return answer(call, row ? GOS_OK : GOS_ERR_PARAM);
}

// Looks the ME id up in the framework's configured POTS channels. `channel` is written only on
// success, so a caller must check the result before using it.
int omci_get_channel_index_by_pots_uni_me_id(std::uint16_t meId, std::uint16_t* channel) {
    const std::string call = "omci_get_channel_index_by_pots_uni_me_id(" + hex16(meId) + ")";
    if (injectedFailure("omci_get_channel_index_by_pots_uni_me_id", call, GOS_FAIL)) {
        return GOS_FAIL;
    }
    if (channel == nullptr) return answer(call, GOS_ERR_PARAM);
    const auto& channels = Framework::get().potsChannels;
    const auto found = channels.find(meId);
    if (found == channels.end()) return answer(call, GOS_FAIL, "unknown POTS UNI");
    *channel = found->second;
    return answer(call, GOS_OK, "channel " + std::to_string(found->second));
}

// Journals the operation and the attribute set in readable form; an attribute set of 0x3 appears
// as "{1,2}". No voice state is kept, and a null row is the only argument refused.
int omci_voice_vendor_service_cb(int vendorFlag, void* row, MIB_DRV_OP_T operation,
                                 MIB_ATTR_MASK_T attrSet) {
    const std::string call = "omci_voice_vendor_service_cb(" + std::to_string(vendorFlag) + ", " +
                             rowEntity(row) + ", op " + std::to_string(operation) + ", " +
                             formatAttrSet(attrSet) + ")";
    if (injectedFailure("omci_voice_vendor_service_cb", call, GOS_FAIL)) return GOS_FAIL;
    return answer(call, row ? GOS_OK : GOS_ERR_PARAM);
}

// Works like the POTS lookup above, but on the configured switch ports, and likewise leaves `port`
// alone when the ME id is unknown.
int pptp_eth_uni_me_id_to_switch_port(std::uint16_t meId, std::uint16_t* port) {
    const std::string call = "pptp_eth_uni_me_id_to_switch_port(" + hex16(meId) + ")";
    if (injectedFailure("pptp_eth_uni_me_id_to_switch_port", call, GOS_FAIL)) return GOS_FAIL;
    if (port == nullptr) return answer(call, GOS_ERR_PARAM);
    const auto& ports = Framework::get().switchPorts;
    const auto found = ports.find(meId);
    if (found == ports.end()) return answer(call, GOS_FAIL, "unknown PPTP Ethernet UNI");
    *port = found->second;
    return answer(call, GOS_OK, "port " + std::to_string(found->second));
}

// The request's first word (the request code) is read in the board's byte order.
int feature_api(int module, void* request, std::uint32_t size) {
    std::string call = "feature_api(" + std::to_string(module) + ", ";
    // Four bytes are needed to read the code, so a shorter request is journalled as "null" too.
    // The result below depends only on the pointer, so such a request still gets GOS_OK.
    if (request != nullptr && size >= 4) {
        // The bytes 00 00 01 02 give code 258 whatever the byte order of the machine running this.
        const auto code = onu::loadBigEndian(static_cast<const std::uint8_t*>(request), 4);
        call += "code " + std::to_string(code);
    } else {
        call += "null";
    }
    call += ", " + std::to_string(size) + ")";
    if (injectedFailure("feature_api", call, GOS_FAIL)) return GOS_FAIL;
    return answer(call, request ? GOS_OK : GOS_ERR_PARAM);
}

int QrnDot1XRadiusCfg(int ssidIndex, int on) {
    const std::string call =
        "QrnDot1XRadiusCfg(" + std::to_string(ssidIndex) + ", " + std::to_string(on) + ")";
    if (injectedFailure("QrnDot1XRadiusCfg", call, GOS_FAIL)) return GOS_FAIL;
    // Neither argument is range-checked or stored; the journal line is the call's only effect.
    return answer(call, GOS_OK);
}

int QrnGetPppoeWanUptime(void* wanServiceStatusRow) {
    const std::string call = "QrnGetPppoeWanUptime(" + rowEntity(wanServiceStatusRow) + ")";
    if (injectedFailure("QrnGetPppoeWanUptime", call, GOS_FAIL)) return GOS_FAIL;
    if (wanServiceStatusRow == nullptr) return answer(call, GOS_ERR_PARAM);
    const auto& uptime = Framework::get().pppoeUptime;
    // With no uptime configured the call succeeds and leaves the field as it was, so GOS_OK alone
    // does not mean that a text was written.
    if (!uptime) return answer(call, GOS_OK);
    char* field = static_cast<char*>(wanServiceStatusRow) + kUptimeOffset;
    // Clearing the field first removes the rest of a longer earlier uptime and provides the
    // terminator. An uptime of 30 characters is cut to 24, so the bytes after the field are not
    // overwritten.
    std::memset(field, 0, kUptimeFieldSize);
    std::memcpy(field, uptime->data(), std::min(uptime->size(), kUptimeFieldSize - 1));
    return answer(call, GOS_OK, "\"" + *uptime + "\"");
}

}  // extern "C"
