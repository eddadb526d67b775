// The Supported value of the phone core's requests and the capability headers.
#include "phonecore/common_headers.h"

#include "callmgr/flash_config.h"
#include "sipcore/generic_header.h"
#include "sipcore/single_headers.h"

namespace flash = callmgr::flash;

namespace {

// Bit of the RFC flags that takes 100rel out of the Supported value. It is a negative switch, so a
// cleared bit means 100rel is offered.
constexpr uint32_t kNo100rel = 0x1;

}  // namespace

// Starts from the fixed extensions and adds the configured ones. With a session timer set and the
// no-100rel bit clear, the value is "eventlist, replaces, tdialog, timer, 100rel".
std::string tessivo_supported_value(int chid, int proxy_block) {
    std::string value = "eventlist, replaces, tdialog";
    if (flash::read(flash::SessionUpdateTimer, chid, proxy_block) != 0) value += ", timer";
    if ((flash::rfcFlags() & kNo100rel) == 0) value += ", 100rel";
    return value;
}

// Adds Supported, Allow-Events and Allow in turn and stops at the first failure, returning its
// status. Headers added before the failure stay in the message.
int tessivo_add_capability_headers(sipc_message_record* message, int chid, int proxy_block) {
    const std::string supported = tessivo_supported_value(chid, proxy_block);
    int status = sipc_message_add_header(message, "Supported", supported.c_str());
    if (status == 0)
        status = sipc_message_add_header(message, "Allow-Events", TESSIVO_ALLOW_EVENTS);
    if (status == 0) status = sipc_message_add_allow(message, TESSIVO_ALLOW);
    return status;
}
