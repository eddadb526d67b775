// The daemon's pid file "/var/run/vaziz.eza": one running solar per unit.
//
// The running daemon holds an exclusive flock on the file for as long as it lives, and the
// file holds its process id. A new daemon that finds the lock held reads the id and sends
// SIGTERM to that process, but only when it is a solar (its command name says so), then
// waits, bounded, for the old daemon to un-register and let the lock go. A lock that is
// free means no daemon runs, whatever id the file still names: that process gets no
// signal. The file is never followed through a symbolic link.
#pragma once

namespace callmgr {

struct PidFileOptions {
    const char* path = "/var/run/vaziz.eza";  // under ONU_ROOT
    int waitMs = 15000;          // how long to wait for an older daemon to let the lock go
    const char* name = "solar";  // the command name of a daemon that may be signalled
};

// Takes the pid file for this process: a descriptor that holds the lock (kept open, not
// inherited by children), or -1 after printing why on standard error.
int qlx_pid_file_setup(const PidFileOptions& options = {});

// True when process `pid` runs a program of command name `name` (from /proc/<pid>/comm).
bool processHasName(int pid, const char* name);

}  // namespace callmgr
