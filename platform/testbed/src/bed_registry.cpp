// The list of beds and their owners, and the sweep of beds left behind.
#include "bed_registry.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "onu/testbed/host_command.h"

namespace onu::testbed::registry {
namespace {

const std::filesystem::path kFolder = "/run/onu-testbeds";

// The start time of process `pid` in clock ticks since boot (field 22 of its stat), or "" when
// it does not run.
std::string startTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return {};
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3 && field == "Z") return {};  // ended, not yet reaped
    }
    return field;
}

}  // namespace

void sweepOrphans() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder, ec)) {
        const std::string prefix = entry.path().filename().string();
        if (prefix.find('.') != std::string::npos) continue;  // being swept by another
        std::ifstream in(entry.path());
        pid_t pid = 0;
        std::string started, run;
        int ownsRun = 0;
        if (!(in >> pid >> started >> ownsRun) || !std::getline(in >> std::ws, run)) continue;
        in.close();
        if (pid > 0 && startTime(pid) == started) continue;  // its owner still runs
        // Claim it, so that two beds made at once do not both sweep it.
        const std::filesystem::path claimed =
            entry.path().string() + ".sweep" + std::to_string(getpid());
        std::filesystem::rename(entry.path(), claimed, ec);
        if (ec) continue;
        runHostCommand({(e2eDir() / "netns.sh").string(), "down"},
                       {{"PREFIX", prefix}, {"RUN", run}}, std::filesystem::temp_directory_path(),
                       std::chrono::seconds(30));
        if (ownsRun && !run.empty()) std::filesystem::remove_all(run, ec);
        std::filesystem::remove(claimed, ec);
    }
}

void enlist(const std::string& prefix, const std::filesystem::path& run, bool ownsRun) {
    std::error_code ec;
    std::filesystem::create_directories(kFolder, ec);
    std::ofstream out(kFolder / prefix, std::ios::trunc);
    out << getpid() << ' ' << startTime(getpid()) << ' ' << (ownsRun ? 1 : 0) << ' ' << run.string()
        << '\n';
}

void remove(const std::string& prefix) {
    std::error_code ec;
    std::filesystem::remove(kFolder / prefix, ec);
}

}  // namespace onu::testbed::registry
