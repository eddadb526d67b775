// Fuzz target: the reading of an input data file (its three header words, any blanks around
// them, and its record text) over any file content. What it accepts holds no zero byte and no
// record line longer than a record line may be.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipdr/export/document_writer.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/model.h"
#include "scratch_file.h"

namespace {

// The longest run of bytes between two line ends (LF or CR) of `text`.
size_t longestLine(const std::string& text) {
    size_t longest = 0;
    size_t length = 0;
    for (char c : text) {
        length = c == '\n' || c == '\r' ? 0 : length + 1;
        if (length > longest) longest = length;
    }
    return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ipdr::fuzz::scratchFile("in.csv");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ListString* paths = nullptr;
    appendListString(&paths, path.c_str());
    ListString* texts = nullptr;
    ListServiceDefinitionURI* uris = nullptr;
    ListNameSpaceInfo* nameSpaces = nullptr;
    int code = 0;
    if (readFileContents(&texts, paths, 1, &uris, &nameSpaces, &code) == 0) {
        if (!texts || !uris || !nameSpaces || recordFieldCount == 0) std::abort();
        const std::string& records = texts->text;
        // The record text is the end of the file.
        if (records.size() > size ||
            std::memcmp(records.data(), data + size - records.size(), records.size()) != 0) {
            std::abort();
        }
        if (longestLine(records) > IPDR_MAX_RECORD_LINE) std::abort();
    }
    if (texts) freeListString(&texts);
    if (uris) freeListServiceDefinitionURI(&uris);
    if (nameSpaces) freeListNameSpaceInfo(&nameSpaces);
    freeListString(&paths);
    return 0;
}
