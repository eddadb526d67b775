// Fuzz target: the range-file readers over any file content.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ipdr/export/control_files.h"

namespace {

char folder[] = "/tmp/range-fuzz-XXXXXX";

// The range file lives in a private folder, removed when the fuzzer ends.
std::string rangePath() {
    static const std::string path = [] {
        if (!mkdtemp(folder)) std::abort();
        std::atexit([] {
            ::unlink((std::string(folder) + "/g1-range-file").c_str());
            ::rmdir(folder);
        });
        return std::string(folder) + "/g1-range-file";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = rangePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ListErrorNode* list = newListErrorNode();
    std::string first;
    std::string last;
    if (getFirstSequenceNbr(list, path.c_str(), &first) == 0) {
        if (first.find('-') != std::string::npos) std::abort();
        if (!first.empty() && validateSequenceNbr(first.c_str()) != 0) std::abort();
    }
    if (getLastSequenceNbr(list, path.c_str(), &last) == 0) {
        if (last.find_first_of("\r\n") != std::string::npos) std::abort();
        // Rewriting keeps a valid first number and puts the new last number after it.
        if (!last.empty() && setLastSequenceNbr(list, path.c_str(), last.c_str()) == 0) {
            std::string again;
            if (getLastSequenceNbr(list, path.c_str(), &again) != 0 || again != last) {
                std::abort();
            }
        }
    }
    ipdr::ftp::sequenceValue(first);
    freeListErrorNode(list);
    return 0;
}
