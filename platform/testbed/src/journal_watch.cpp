// Waiting for journal lines through journal-wait.sh.
#include "onu/testbed/journal_watch.h"

#include <fstream>

#include "onu/testbed/host_command.h"

namespace onu::testbed {

// The script gets the number of the last line found and answers "number:line". For "12:{...}",
// `after_` becomes 12 and "{...}" is returned. A failed wait leaves `after_` alone, so the next
// one searches from the same place. The extra 5 s let the script's own timeout end first.
std::optional<std::string> JournalWatch::waitFor(const std::string& regex,
                                                 std::chrono::milliseconds timeout) {
    const CommandRun run =
        runHostCommand({(e2eDir() / "journal-wait.sh").string(), file_.string(), regex,
                        std::to_string(timeout.count()), std::to_string(after_)},
                       {}, file_.parent_path(), timeout + std::chrono::seconds(5));
    if (!run.ok()) return std::nullopt;
    // Only the first colon separates; the journal line itself may hold more.
    const std::size_t colon = run.out.find(':');
    if (colon == std::string::npos) return std::nullopt;
    after_ = std::stol(run.out.substr(0, colon));
    std::string line = run.out.substr(colon + 1);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

void JournalWatch::skipToEnd() {
    std::ifstream in(file_);
    long count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    after_ = count;
}

}  // namespace onu::testbed
