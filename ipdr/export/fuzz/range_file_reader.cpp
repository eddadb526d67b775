// Fuzz target: the range-file readers over any file content.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ipdr/export/control_files.h"
#include "scratch_file.h"

// Stores the input bytes in one scratch file, reads the first and last sequence numbers back by
// path, and aborts when an accepted value is malformed or does not survive a rewrite.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ipdr::fuzz::scratchFile("g1-range-file");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes before the readers go to the path.
    std::fclose(file);

    ListErrorNode* list = newListErrorNode();
    std::string first;
    std::string last;
    if (getFirstSequenceNbr(list, path.c_str(), &first) == 0) {
        if (first.find('-') != std::string::npos) std::abort();
        // Empty is let through because validateSequenceNbr answers 2031 for it.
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
    // The result is dropped; the call only exercises the digit conversion, which saturates at
    // INT32_MAX.
    ipdr::ftp::sequenceValue(first);
    freeListErrorNode(list);
    return 0;
}
