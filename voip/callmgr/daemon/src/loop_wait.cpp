// How long one pass of the main loop may wait.
#include "callmgr/loop_wait.h"

namespace callmgr {

long loopWaitCapUs(int lines) {
    return 100000L / (lines > 0 ? lines : 1);
}

long loopWaitUs(int lines, const timeval* next, const timeval& now) {
    const long cap = loopWaitCapUs(lines);
    if (next == nullptr) return cap;
    const long long remaining = (static_cast<long long>(next->tv_sec) - now.tv_sec) * 1000000LL +
                                (static_cast<long long>(next->tv_usec) - now.tv_usec);
    if (remaining <= 0) return 0;
    return remaining > cap ? cap : static_cast<long>(remaining);
}

}  // namespace callmgr
