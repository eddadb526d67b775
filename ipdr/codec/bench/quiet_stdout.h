// Benchmark support: standard output sent to /dev/null for a while (the XML writer traces
// every value it writes there), so that the traces stay out of the report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace ipdr::bench {

class QuietStdout {
  public:
    QuietStdout() : saved_(dup(1)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_;
};

}  // namespace ipdr::bench
