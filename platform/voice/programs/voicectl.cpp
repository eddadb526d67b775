// voicectl: drives the simulated telephone lines of a running program by hand.
//
//   voicectl [-s SOCKET] COMMAND [ARGUMENT...]   one command, e.g. "voicectl hook 0 off"
//   voicectl [-s SOCKET] -                       command lines from standard input
//
// The socket is the path the program under test was given in VOICE_CONTROL (the default).
// Each line is checked here first, so a mistake is reported before anything is sent.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "script_line.h"

namespace {

constexpr const char* kUsage =
    "usage: voicectl [-s socket] command [argument...]\n"
    "       voicectl [-s socket] -   (command lines from standard input)\n"
    "commands: hook <ch> off|on, flash <ch>, digits <ch> <keys>, pulse <ch> <digits>,\n"
    "          fxs <ch> <code>, fxo <ch> ring|ringoff|<code>, dsp <ch> <sid> <event> [payload],\n"
    "          rfc2833 <ch> <sid> <event>, fax <ch> <detection> [event], faxend <ch>,\n"
    "          resources <ch> free|busy, daa <ch> ok|fail, portstatus <port> <status>,\n"
    "          link <status>, end [status]; a leading +<ms> delays the command\n"
    "the socket defaults to $VOICE_CONTROL\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Checks one line and sends it; false after printing why not.
bool sendLine(int fd, const sockaddr_un& address, const std::string& line, const char* where) {
    const voicesim::ParsedLine parsed = voicesim::parseLine(line);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "voicectl: %s%s\n", where, parsed.error.c_str());
        return false;
    }
    if (parsed.commands.empty()) return true;
    if (sendto(fd, line.data(), line.size(), 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof address) < 0) {
        std::fprintf(stderr, "voicectl: cannot send to %s: %s\n", address.sun_path,
                     std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* socketPath = std::getenv("VOICE_CONTROL");
    if (argc > 2 && std::strcmp(argv[1], "-s") == 0) {
        socketPath = argv[2];
        first = 3;
    }
    if (first >= argc) return usage();
    if (!socketPath || !*socketPath) {
        std::fputs("voicectl: no socket: give -s or set VOICE_CONTROL\n", stderr);
        return usage();
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(socketPath) >= sizeof address.sun_path) {
        std::fprintf(stderr, "voicectl: socket path too long: %s\n", socketPath);
        return 2;
    }
    std::strcpy(address.sun_path, socketPath);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "voicectl: socket: %s\n", std::strerror(errno));
        return 1;
    }

    bool ok = true;
    if (argc - first == 1 && std::strcmp(argv[first], "-") == 0) {
        std::string line;
        for (int number = 1; std::getline(std::cin, line); ++number) {
            const std::string where = "line " + std::to_string(number) + ": ";
            if (!sendLine(fd, address, line, where.c_str())) ok = false;
        }
    } else {
        std::string line;
        for (int i = first; i < argc; ++i) {
            if (i > first) line += ' ';
            line += argv[i];
        }
        ok = sendLine(fd, address, line, "");
    }
    close(fd);
    return ok ? 0 : 1;
}
