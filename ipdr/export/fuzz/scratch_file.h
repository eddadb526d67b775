// Fuzz support: the path of a file in a private folder of the fuzzer's own, which goes with
// the file when the fuzzer ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ipdr::fuzz {

// The path of the file `name` (one per fuzzer) in the fuzzer's folder, made at the first call.
inline std::string scratchFile(const char* name) {
    static char folder[] = "/tmp/ipdr-fuzz-XXXXXX";
    static std::string file;
    if (file.empty()) {
        if (!mkdtemp(folder)) std::abort();
        file = std::string(folder) + "/" + name;
        std::atexit([] {
            ::unlink(file.c_str());
            ::rmdir(folder);
        });
    }
    return file;
}

}  // namespace ipdr::fuzz
