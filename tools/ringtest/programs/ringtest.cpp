// ringtest: rings one FXS port when the other is lifted and connects the two.
#include <cstdio>

#include "ringtest/ring_test.h"

int main(int argc, char** argv) {
    const ringtest::CommandLine line = ringtest::parseCommandLine(argc, argv);
    const std::string usage = ringtest::usageText(argc > 0 ? argv[0] : "ringtest");
    switch (line.result) {
        case ringtest::Parse::Usage:
            std::fputs(usage.c_str(), stdout);
            return 0;
        case ringtest::Parse::Invalid:
            std::fprintf(stderr, "ringtest: %s\n", line.error.c_str());
            std::fputs(usage.c_str(), stdout);
            return 1;
        case ringtest::Parse::Run:
            break;
    }
    return ringtest::run(line.options);
}
