// Device commands run as child processes, never through a shell.
//
// The plug-ins change the device with its command-line tools (`mib`, `psecli`). Every word
// of such a command, OLT texts included, reaches the program as one argument exactly as
// given: no shell sees it, so quotes, blanks, `$(...)`, `;` or a leading '-' mean nothing
// but themselves. The program is looked up on PATH as a shell would, its standard input is
// /dev/null, its standard output comes back through a pipe, its standard error is the
// framework's own.
//
//     omci_plugin::CommandRun run = omci_plugin::runCommand({"psecli", "o", "3"}, 100);
//     if (run.started) use(run.output);
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace omci_plugin {

// A program name and its arguments, in order, as the program receives them in argv.
using CommandWords = std::vector<std::string>;

// How one command ended.
struct CommandRun {
    bool started = false;  // false when the program could not be started
    int status = -1;       // exit status; -1 when it did not exit normally
    std::string output;    // the first bytes of its standard output
};

// Runs `words` (the first is the program) to its end. Keeps at most `keepOutput` bytes of
// what it prints; the rest is read and dropped, so a talkative program never blocks on a
// full pipe.
CommandRun runCommand(const CommandWords& words, std::size_t keepOutput);

// The words joined with blanks, for traces.
std::string commandText(const CommandWords& words);

}  // namespace omci_plugin
