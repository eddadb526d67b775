// The call manager's configuration copy for a test: the configuration server stand-in run
// as a process with the test's settings ("line0.codec_order[1]=0" ...), and the client's
// copy made from it. Needs an ONU_ROOT of the test's own (onu::testing::TempRoot).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "callmgr/flash_config.h"
#include "onu/testing/child_process.h"

namespace phonecore::testing {

class ConfigSegment {
  public:
    ConfigSegment(const std::filesystem::path& root, const std::vector<std::string>& settings,
                  int lines = 1) {
        std::filesystem::create_directories(root / "bin");
        const std::filesystem::path file = root / "settings.txt";
        {
            std::ofstream out(file);
            for (const std::string& setting : settings) out << setting << "\n";
        }
        server_ = std::make_unique<onu::testing::ChildProcess>(std::vector<std::string>{
            VOIP_CFGSERVER_PATH, "-l", std::to_string(lines), "-f", file.string()});
        ready_ = server_->readLine(std::chrono::seconds(5)) == "ready";
        if (ready_) {
            ::testing::internal::CaptureStdout();
            ready_ = voip_flash_client_init(&copy_, lines) == 0;
            ::testing::internal::GetCapturedStdout();
        }
    }
    ~ConfigSegment() {
        voip_flash_client_close();
        server_->finish();
    }
    ConfigSegment(const ConfigSegment&) = delete;
    ConfigSegment& operator=(const ConfigSegment&) = delete;

    // True once the copy exists.
    bool ready() const { return ready_; }

  private:
    std::unique_ptr<onu::testing::ChildProcess> server_;
    uint8_t* copy_ = nullptr;
    bool ready_ = false;
};

}  // namespace phonecore::testing
