// The capability file made from a template by replacing one token per line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "atomic_file.h"
#include "exporter_paths.h"
#include "ipdr/export/capability.h"

// Makes the capability file by passing each template line through a token replacement and
// collecting the result in memory. replaceFirstToken changes at most one place per line: the first
// occurrence of the first pattern or, when that is not found, of the second.
// generateCapabilityFile writes the collected text in one step and ends the process with status 1
// when the template cannot be opened or the output cannot be replaced.
int replaceFirstToken(const char* line, std::string* out, const char* pattern1,
                      const char* replacement1, const char* pattern2, const char* replacement2) {
    if (!line || !out) return 0;
    std::string text = line;
    auto replaceOnce = [&text](const char* pattern, const char* replacement) {
        // An empty pattern would match at position 0 and put the replacement at the front of each
        // line. A null replacement deletes the token.
        if (!pattern || !*pattern) return false;
        size_t at = text.find(pattern);
        if (at == std::string::npos) return false;
        text.replace(at, std::strlen(pattern), replacement ? replacement : "");
        return true;
    };
    if (!replaceOnce(pattern1, replacement1)) replaceOnce(pattern2, replacement2);
    *out = std::move(text);
    return 0;
}

int generateCapabilityFile(const char* pattern1, const char* replacement1, const char* pattern2,
                           const char* replacement2) {
    const std::string templatePath = ipdr::exporter::capabilityTemplatePath();
    const std::string outputPath = ipdr::exporter::capabilityFilePath();
    std::ifstream in(templatePath, std::ios::binary);
    if (!in) {
        std::printf("Generate Capability file: fail to open %s!\n", templatePath.c_str());
        std::exit(1);
    }
    std::string result;
    std::string line;
    std::string replaced;
    while (std::getline(in, line)) {
        // getline reaches the end of file only on a last line without a line feed, so "a\nb" comes
        // out unchanged, with none added after b.
        bool ended = !in.eof();  // the line had its line feed
        replaceFirstToken(line.c_str(), &replaced, pattern1, replacement1, pattern2, replacement2);
        result += replaced;
        if (ended) result += '\n';
    }
    // The output replaces the old capability file whole.
    if (!ipdr::detail::replaceFileAtomically(outputPath, result)) {
        std::printf("Generate Capability file: fail to open %s!\n", outputPath.c_str());
        std::exit(1);
    }
    return 0;
}
