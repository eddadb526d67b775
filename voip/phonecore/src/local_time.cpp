// The phone core's wall clock, replaceable in tests.
#include "phonecore/local_time.h"

namespace phonecore {

namespace {
std::time_t (*installed)() = nullptr;
}  // namespace

std::time_t wallNow() {
    return installed != nullptr ? installed() : std::time(nullptr);
}

std::tm localNow() {
    const std::time_t now = wallNow();
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void testing::setWallClock(std::time_t (*clock)()) {
    installed = clock;
}

}  // namespace phonecore
