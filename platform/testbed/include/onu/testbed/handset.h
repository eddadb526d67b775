// Test support: a telephone on a line of the voice library stand-in, through the control
// socket of the program under test (its VOICE_CONTROL), as handset.sh does from a shell.
//
//   onu::testbed::Handset phone(root / "voice.sock", 0);
//   ASSERT_TRUE(phone.offHook().ok());
//   phone.dial("1002#");
#pragma once

#include <filesystem>
#include <string>

#include "onu/testbed/host_command.h"

namespace onu::testbed {

class Handset {
  public:
    Handset(std::filesystem::path socket, int line) : socket_(std::move(socket)), line_(line) {}

    CommandRun offHook() const { return act({"off"}); }
    CommandRun onHook() const { return act({"on"}); }
    CommandRun flash() const { return act({"flash"}); }
    CommandRun dial(const std::string& digits) const { return act({"dial", digits}); }
    CommandRun pulse(const std::string& digits) const { return act({"pulse", digits}); }

  private:
    CommandRun act(const std::vector<std::string>& action) const;
    std::filesystem::path socket_;
    int line_;
};

}  // namespace onu::testbed
