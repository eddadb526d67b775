// Test support: the file operations of an exporter run as strace sees them, for tests that
// stop or fail a run at each of them in turn.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace exporter_test {

// The calls that change the file tree (an open only when it may write or create).
inline constexpr const char* kFileCalls =
    "openat,open,creat,write,pwrite64,ftruncate,fsync,fdatasync,rename,renameat,renameat2,"
    "unlink,unlinkat,mkdir,mkdirat,rmdir,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat";

// One file operation of a traced run: its call and its number among the run's calls of
// that name (strace counts injections per call name).
struct Operation {
    std::string call;
    int ordinal = 0;
    std::string line;
};

// The file operations in a strace log, in order; reads, and writes to standard output and
// error, are left out.
inline std::vector<Operation> fileOperations(const std::string& log) {
    static const std::regex callLine(R"(^(?:\d+ +)?([a-z0-9_]+)\((.*)$)");
    std::map<std::string, int> counts;
    std::vector<Operation> operations;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        if (!std::regex_match(line, m, callLine)) continue;
        const std::string call = m[1];
        const std::string args = m[2];
        const int ordinal = ++counts[call];
        if ((call == "openat" || call == "open") && args.find("O_WRONLY") == std::string::npos &&
            args.find("O_RDWR") == std::string::npos && args.find("O_CREAT") == std::string::npos) {
            continue;
        }
        if ((call == "write" || call == "pwrite64") &&
            (args.rfind("1,", 0) == 0 || args.rfind("2,", 0) == 0)) {
            continue;
        }
        operations.push_back({call, ordinal, line});
    }
    return operations;
}

// The strace command that runs the exporter with `args` under `straceOptions` (children
// followed, nothing but what the options ask printed).
inline std::vector<std::string> tracedExporter(const std::string& strace,
                                               const std::vector<std::string>& straceOptions,
                                               const std::vector<std::string>& args) {
    std::vector<std::string> command{strace, "-f", "-qq"};
    command.insert(command.end(), straceOptions.begin(), straceOptions.end());
    command.push_back(IPDR_EXPORTER_PATH);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

}  // namespace exporter_test
