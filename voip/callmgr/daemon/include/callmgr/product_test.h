// The FXS product test run from the control FIFO, one round per 100 ms.
//
// "producttest enable" starts the test; the main loop then runs one round of the line
// logic's test (qlx_fxs_product_test with mode 1) whenever 100 ms have passed, until a
// round returns 0, and ends it with mode 0. The loop goes on serving its descriptors and
// timers between rounds (the watchdog keeps being fed); only the lines' own event polling
// pauses, since the test reads the lines' events itself. "producttest disable" ends a
// running test at once.
#pragma once

#include <sys/time.h>

namespace callmgr {

class ProductTest {
  public:
    static constexpr long kRoundUs = 100000;

    // Starts (enable) or ends (disable) the test at time `now`.
    void request(bool enable, const timeval& now);
    bool active() const { return active_; }
    // When the next round is due (meaningful while active).
    const timeval& nextRound() const { return next_; }
    // Runs a round when one is due.
    void serve(const timeval& now);

  private:
    bool active_ = false;
    timeval next_{};
};

ProductTest& productTest();

}  // namespace callmgr
