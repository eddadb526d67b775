// The machine's list of the beds this library made, each with its owner (the test process:
// pid and start time), so that a bed whose test ended without tearing it down (killed at a
// time limit, crashed) is taken down by the next bed made on the machine. Network namespaces
// belong to the whole machine; the list lives beside them in /run and goes with them at a
// restart.
#pragma once

#include <filesystem>
#include <string>

namespace onu::testbed::registry {

// Takes down every listed bed whose owner has ended: its processes and namespaces (by
// netns.sh), and its run folder when the bed made it.
void sweepOrphans();

// Lists the bed `prefix` as this process's.
void enlist(const std::string& prefix, const std::filesystem::path& run, bool ownsRun);

// Takes the bed off the list (it has been torn down).
void remove(const std::string& prefix);

}  // namespace onu::testbed::registry
