// A test case's own simulator: the stand-in set up from the environment the case gives,
// torn down (and the process's real clock back) afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "onu/testing/temp_root.h"
#include "voicesim.h"

extern char** environ;

class Simulator : public ::testing::Test {
  protected:
    // The stand-in sees exactly `env`: variables of the caller's shell do not leak in.
    void start(const std::map<std::string, std::string>& env) {
        std::vector<std::string> inherited;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("VOICE_", 0) == 0) inherited.push_back(text.substr(0, text.find('=')));
        }
        for (const std::string& name : inherited) unsetenv(name.c_str());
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
