// The OMCI request library stand-in: each request appended, decoded, to the journal named
// by OMCIREQ_JOURNAL; the answer taken from OMCIREQ_RESULT (default 0).
#include "omcireq.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "request_json.h"

namespace {

// The result every request gets: OMCIREQ_RESULT as a decimal integer, else 0. A value that
// is not one is reported in `error`.
int configuredResult(std::string& error) {
    const char* text = std::getenv("OMCIREQ_RESULT");
    if (text == nullptr || *text == '\0') return 0;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        error = "OMCIREQ_RESULT is not an integer; answering 0";
        return 0;
    }
    return static_cast<int>(value);
}

// One line to the journal, in one write so that lines of several threads or processes never
// mix; failures go to standard error.
void journal(const std::string& line) {
    const char* path = std::getenv("OMCIREQ_JOURNAL");
    if (path == nullptr || *path == '\0') return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::fprintf(stderr, "omcireq: journal %s: %s\n", path, std::strerror(errno));
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int omci_SendCmdAndGet(void* request) {
    std::string error;
    const int result = request ? configuredResult(error) : -1;
    std::string line = "{\"request\":";
    line += request ? omcireq::requestJson(static_cast<const uint8_t*>(request)) : "null";
    line += ",\"result\":" + std::to_string(result);
    if (!error.empty()) {
        std::fprintf(stderr, "omcireq: %s\n", error.c_str());
        line += ",\"error\":\"" + error + "\"";
    }
    journal(line + "}\n");
    return result;
}
