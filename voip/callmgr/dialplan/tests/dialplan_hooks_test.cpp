// The dial plan's hooks into the phone core: no-ops until installed, restored by null.
#include "callmgr/dialplan_hooks.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Written only by recordRefer, so text left unchanged after a call shows that the recorder did not
// run.
std::string sent;
void recordRefer(TessivoCore*, int ssid, const char* referTo) {
    sent = std::to_string(ssid) + " " + referTo;
}

TEST(DialplanHooks, DefaultsDoNothingUntilInstalledAndNullRestoresThem) {
    dialplan_phone_hooks_get()->send_refer(nullptr, 0, "<sip:a@b>");
    EXPECT_EQ(sent, "");

    const dialplan_phone_hooks hooks{recordRefer};
    dialplan_set_phone_hooks(&hooks);
    dialplan_phone_hooks_get()->send_refer(nullptr, 1, "<sip:200@192.0.2.5>");
    EXPECT_EQ(sent, "1 <sip:200@192.0.2.5>");

    dialplan_set_phone_hooks(nullptr);
    // Were recordRefer still installed, this call would overwrite the text with "0 <sip:x@y>"; the
    // old text staying proves the default is back.
    dialplan_phone_hooks_get()->send_refer(nullptr, 0, "<sip:x@y>");
    EXPECT_EQ(sent, "1 <sip:200@192.0.2.5>");
}

}  // namespace
