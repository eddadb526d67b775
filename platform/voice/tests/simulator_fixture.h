// A test case's own simulator: the stand-in set up from the environment the case gives,
// torn down (and the process's real clock back) afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "onu/testing/temp_root.h"
#include "voicesim.h"

class Simulator : public ::testing::Test {
  protected:
    void start(const std::map<std::string, std::string>& env) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        for (const auto& [name, value] : env) names_[name] = value;
        voicesim_reset();
    }
    void TearDown() override {
        for (const auto& entry : names_) unsetenv(entry.first.c_str());
        voicesim_reset();
    }
    onu::testing::TempDir dir_;
    std::map<std::string, std::string> names_;
};
