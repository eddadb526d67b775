// Handset actions through handset.sh and voicectl.
#include "onu/testbed/handset.h"

namespace onu::testbed {

// The words of `action` follow the script, the socket and the line number as separate arguments,
// with no shell to split or expand them here.
CommandRun Handset::act(const std::vector<std::string>& action) const {
    std::vector<std::string> argv = {(e2eDir() / "handset.sh").string(), socket_.string(),
                                     std::to_string(line_)};
    argv.insert(argv.end(), action.begin(), action.end());
    return runHostCommand(argv, {{"VOICECTL", ONU_VOICECTL_PATH}}, socket_.parent_path(),
                          std::chrono::seconds(10));
}

}  // namespace onu::testbed
