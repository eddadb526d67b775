// The dial plan's hooks into the phone core, with defaults that do nothing.
#include "callmgr/dialplan_hooks.h"

namespace {

void noSendRefer(TessivoCore*, int, const char*) {}

constexpr dialplan_phone_hooks kDefaults = {noSendRefer};

dialplan_phone_hooks installed = kDefaults;

}  // namespace

void dialplan_set_phone_hooks(const dialplan_phone_hooks* hooks) {
    installed = kDefaults;
    if (hooks && hooks->send_refer) installed.send_refer = hooks->send_refer;
}

const dialplan_phone_hooks* dialplan_phone_hooks_get(void) {
    return &installed;
}
