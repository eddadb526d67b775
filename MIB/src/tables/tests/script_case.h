// Test support: tables of host scripts with the output they must give.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "omci_host_run.h"

namespace omci_test {

// One script run on a set of plug-ins and everything it must print from its first command on.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* expected;
};

// Shows a case by its name in test output.
inline void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string caseName(const ::testing::TestParamInfo<ScriptCase>& info) {
    return info.param.name;
}

}  // namespace omci_test
