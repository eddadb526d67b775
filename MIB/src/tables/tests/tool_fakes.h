// Test support: the unit's command-line tools faked for one test.
//
// FakeTools puts the fake `mib` and `psecli` (fakes/) first on PATH, gives the test a
// private folder that is also its working directory and its ONU_ROOT, and reads back what
// the tools were run with: each run's words, exactly as the tool received them. A test
// scripts a tool's answer to one command with answer().
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"
#include "script_case.h"

namespace omci_test {

// The words of one tool run: the tool's name, then its arguments.
using ToolRun = std::vector<std::string>;

// A word as the expected command lines show it: as it is when it holds only letters,
// digits and ._:/=+,-; otherwise in double quotes with \" \\ and \xHH escapes.
inline std::string showWord(const std::string& word) {
    bool plain = !word.empty();
    for (unsigned char c : word) {
        plain = plain &&
                (std::isalnum(c) ||
                 std::string_view("._:/=+,-").find(static_cast<char>(c)) != std::string_view::npos);
    }
    if (plain) return word;
    std::string shown = "\"";
    for (unsigned char c : word) {
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "\"";
}

class FakeTools {
  public:
    FakeTools()
        : path_("PATH", std::string(OMCI_FAKE_TOOLS_DIR) + ":" + currentPath()),
          log_("FAKE_COMMAND_LOG", (root_ / "commands.log").string()),
          answers_("FAKE_ANSWERS", (root_ / "answers").string()),
          previousDirectory_(std::filesystem::current_path()) {
        std::filesystem::create_directories(root_ / "answers");
        std::filesystem::current_path(root_.path());
    }
    ~FakeTools() {
        std::error_code ignored;
        std::filesystem::current_path(previousDirectory_, ignored);
    }
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    // The private folder: working directory and ONU_ROOT.
    const std::filesystem::path& dir() const { return root_.path(); }

    // What `command` ("psecli o 3": the tool and its arguments joined by blanks) prints.
    void answer(const std::string& command, const std::string& output) const {
        std::ofstream(root_ / "answers" / command, std::ios::binary) << output;
    }

    // Every tool run so far, in order.
    std::vector<ToolRun> runs() const {
        const std::string log = onu::testing::readFile(root_ / "commands.log");
        std::vector<ToolRun> runs;
        std::size_t at = 0;
        const auto nextWord = [&](std::string& word) {
            const std::size_t end = log.find('\0', at);
            if (end == std::string::npos) return false;
            word = log.substr(at, end - at);
            at = end + 1;
            return true;
        };
        std::string count;
        while (nextWord(count)) {
            ToolRun run(static_cast<std::size_t>(std::stoul(count)));
            for (std::string& word : run) {
                if (!nextWord(word)) return runs;
            }
            runs.push_back(std::move(run));
        }
        return runs;
    }

    // The runs as lines of shown words (showWord), one line per run.
    std::string lines() const {
        std::string text;
        for (const ToolRun& run : runs()) {
            for (std::size_t i = 0; i < run.size(); ++i) text += (i ? " " : "") + showWord(run[i]);
            text += '\n';
        }
        return text;
    }

  private:
    static std::string currentPath() {
        const char* path = std::getenv("PATH");
        return path ? path : "/usr/bin:/bin";
    }

    onu::testing::TempRoot root_;
    onu::testing::ScopedEnv path_;
    onu::testing::ScopedEnv log_;
    onu::testing::ScopedEnv answers_;
    std::filesystem::path previousDirectory_;
};

// What a tool prints for one command ("psecli o 3"), as FakeTools::answer takes it.
struct ToolAnswer {
    const char* command;
    const char* output;
};

// A file under the test's ONU_ROOT ("/tmp/if_ppp1") and what it holds.
struct RootFile {
    const char* path;
    const char* text;
};

// One scripted run of configuration plug-ins: the script, what the host prints from its
// first command on, and the tool runs it makes (FakeTools::lines), with the tools' answers
// and the files the run finds.
struct ToolCase {
    const char* name;
    const char* script;
    const char* output;
    const char* tools;
    std::vector<ToolAnswer> answers = {};
    std::vector<RootFile> files = {};
};

inline void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string toolCaseName(const ::testing::TestParamInfo<ToolCase>& info) {
    return info.param.name;
}

// `output` with every process id of an assertion line ("pid 1234") shown as "pid <pid>".
inline std::string withoutPids(std::string output) {
    for (std::size_t at = output.find(", pid "); at != std::string::npos;
         at = output.find(", pid ", at + 1)) {
        const std::size_t digits = at + 6;
        std::size_t end = digits;
        while (end < output.size() && std::isdigit(static_cast<unsigned char>(output[end]))) ++end;
        output.replace(digits, end - digits, "<pid>");
    }
    return output;
}

// Runs a case on `plugins` with fresh fakes and checks both records.
inline void expectCase(const std::vector<std::string>& plugins, const ToolCase& c) {
    FakeTools tools;
    for (const ToolAnswer& answer : c.answers) tools.answer(answer.command, answer.output);
    for (const RootFile& file : c.files) {
        const std::filesystem::path path = tools.dir() / (file.path + 1);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << file.text;
    }
    EXPECT_EQ(withoutPids(runScript(plugins, c.script)), c.output);
    EXPECT_EQ(tools.lines(), c.tools);
}

}  // namespace omci_test
