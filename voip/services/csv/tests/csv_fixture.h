// Test support for the csv library and its stores: a test root with a master file and data
// files, and the lines of a file as fields.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callmgr/csv.h"
#include "onu/testing/file_text.h"
#include "onu/testing/temp_root.h"

namespace csvtest {

using Lines = std::vector<std::vector<std::string>>;

class CsvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() / "etc");
        std::filesystem::create_directories(root.path() / "data");
    }
    void TearDown() override { csv_done(); }

    // Writes a file under the root (path absolute on the unit).
    void write(const std::string& path, const std::string& text) const {
        const std::filesystem::path file = root.path() / path.substr(1);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string read(const std::string& path) const {
        return onu::testing::readFile(root.path() / path.substr(1));
    }
    bool exists(const std::string& path) const {
        return std::filesystem::exists(root.path() / path.substr(1));
    }
    // The master file "/etc/config.csv" with these lines.
    void master(const std::string& text) const { write("/etc/config.csv", text); }

    // The lines of a loaded context as texts.
    static Lines linesOf(const csv_cf* cf) {
        Lines lines;
        for (int i = 0; cf && i < cf->content.count; ++i) {
            std::vector<std::string> fields;
            for (char** field = cf->content.lines[i]; *field; ++field) fields.emplace_back(*field);
            lines.push_back(fields);
        }
        return lines;
    }

    onu::testing::TempRoot root;
};

}  // namespace csvtest
