// Test support: fakes of the platform's commands (the route program, `host`) that record how
// they were called and answer what the test asks them to.
//
// A fake is the script platform/fakes/fake_command, installed at a path of the test's choice
// by platform/fakes/install_fake with its log file and answer folder written into it, so
// that it works whatever environment it is started with. Each call appends its name and
// arguments to the log; it prints the answer the test gave for exactly those arguments, or
// the answer given for any arguments, and exits with the status given (default 0).
//
//   onu::testing::TempRoot root;
//   onu::fakes::FakeCommand route = onu::fakes::installRouteProgram(root.path());
//   route.answer({"add", "-net", "192.0.2.10"}, "", 7);   // that call fails with 7
//   ...
//   EXPECT_EQ(route.calls()[0], (std::vector<std::string>{"route", "add", ...}));
//
//   onu::fakes::HostOnPath host(dir.path());               // `host` first on PATH
//   host.command().answer({}, "... NAPTR ... \"!^.*$!sip:1@example.net!\" .\n");
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace onu::fakes {

class FakeCommand {
  public:
    // Installs the fake `name` at `destination`; its log and answers live in `workDir`.
    FakeCommand(std::string name, std::filesystem::path destination,
                const std::filesystem::path& workDir)
        : name_(std::move(name)),
          path_(std::move(destination)),
          log_(workDir / (name_ + ".calls")),
          answers_(workDir / (name_ + ".answers")) {
        std::filesystem::create_directories(answers_);
        std::vector<std::string> argv = {"/bin/sh",     ONU_FAKES_DIR "/install_fake",
                                         name_,         path_.string(),
                                         log_.string(), answers_.string()};
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        pid_t pid = -1;
        int status = -1;
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("cannot install the fake " + name_ + " at " + path_.string());
        }
    }

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& log() const { return log_; }

    // A call with exactly `arguments` prints `out` and exits with `status`; with no
    // arguments given, every call that has no answer of its own.
    void answer(const std::vector<std::string>& arguments, std::string_view out,
                int status = 0) const {
        const std::filesystem::path key = keyFor(arguments);
        write(key, out);
        write(key.string() + ".status", std::to_string(status));
    }

    // A call with exactly `arguments` (none: any call) waits `seconds` first; without an
    // answer it then ends without output, as a command that hangs.
    void delay(const std::vector<std::string>& arguments, int seconds) const {
        write(keyFor(arguments).string() + ".sleep", std::to_string(seconds));
    }

    // Every call so far, oldest first: the name, then the arguments.
    std::vector<std::vector<std::string>> calls() const {
        std::ifstream in(log_, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        std::vector<std::vector<std::string>> calls;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\0', at);
            if (end == std::string::npos) break;
            const long words = std::strtol(text.c_str() + at, nullptr, 10);
            at = end + 1;
            std::vector<std::string> call;
            for (long i = 0; i < words && at < text.size(); ++i) {
                const std::size_t wordEnd = text.find('\0', at);
                if (wordEnd == std::string::npos) break;
                call.push_back(text.substr(at, wordEnd - at));
                at = wordEnd + 1;
            }
            calls.push_back(std::move(call));
        }
        return calls;
    }

  private:
    std::filesystem::path keyFor(const std::vector<std::string>& arguments) const {
        std::string key = name_;
        if (!arguments.empty()) key += ' ';
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (i) key += ' ';
            key += arguments[i];
        }
        return answers_ / key;
    }
    static void write(const std::filesystem::path& file, std::string_view text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }

    std::string name_;
    std::filesystem::path path_;
    std::filesystem::path log_;
    std::filesystem::path answers_;
};

// The unit's route program under the test root: <root>/bin/route; its log and answers go to
// <root>/fakes.
inline FakeCommand installRouteProgram(const std::filesystem::path& root) {
    return FakeCommand("route", root / "bin" / "route", root / "fakes");
}

// The `host` command first on PATH for the lifetime of the object: installed in
// <workDir>/bin, its log and answers in <workDir>; PATH is restored afterwards.
class HostOnPath {
  public:
    explicit HostOnPath(const std::filesystem::path& workDir)
        : command_("host", workDir / "bin" / "host", workDir) {
        const char* path = std::getenv("PATH");
        if (path) previous_ = path;
        const std::string dir = (workDir / "bin").string();
        setenv("PATH", (previous_ ? dir + ":" + *previous_ : dir).c_str(), 1);
    }
    ~HostOnPath() {
        if (previous_)
            setenv("PATH", previous_->c_str(), 1);
        else
            unsetenv("PATH");
    }
    HostOnPath(const HostOnPath&) = delete;
    HostOnPath& operator=(const HostOnPath&) = delete;

    const FakeCommand& command() const { return command_; }

  private:
    FakeCommand command_;
    std::optional<std::string> previous_;
};

}  // namespace onu::fakes
