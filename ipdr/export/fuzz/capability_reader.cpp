// Fuzz target: the capability-file reader, and that what it accepts is written back and
// read again to the same groups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ipdr/export/capability.h"

namespace {

bool sameControlFields(const SubscriptionGroup* a, const SubscriptionGroup* b) {
    for (; a && b; a = a->next, b = b->next) {
        if (a->groupId != b->groupId || a->controlFileDirectory != b->controlFileDirectory ||
            a->controlFilePrefix != b->controlFilePrefix ||
            a->controlFileNamePolicy != b->controlFileNamePolicy ||
            a->controlFileSuffix != b->controlFileSuffix) {
            return false;
        }
    }
    return !a && !b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CapabilityParseState state;
    if (ipdr::ftp::parseCapabilityText(text, &state, false) == 0 &&
        validateSubsGroupList(state.groups) == 0) {
        CapabilityFile file;
        file.groups = state.groups;
        std::string written;
        toXML(nullptr, &file, &written);
        CapabilityParseState again;
        if (ipdr::ftp::parseCapabilityText(written, &again, false) != 0 ||
            !sameControlFields(state.groups, again.groups)) {
            std::abort();  // the writer produced a text the reader does not read back
        }
        freeSubscriptionGroupList(again.groups);
    }
    freeSubscriptionGroupList(state.groups);
    return 0;
}
