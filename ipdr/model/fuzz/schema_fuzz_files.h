// Fuzzing support of the schema readers: a private folder holding the schema text under test
// and a base schema that it may include.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace schema_fuzz {

// The folder, made once per process, with "base.xsd" for includes of the input.
inline const std::string& folder() {
    static const std::string dir = [] {
        // A memory file system keeps the per-input file writes cheap.
        const char* tmp = std::getenv("TMPDIR");
        std::string root =
            tmp && *tmp ? tmp : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::string tmpl = root + "/schema-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        std::string base = tmpl + "/base.xsd";
        if (FILE* f = std::fopen(base.c_str(), "w")) {
            std::fputs(
                "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:b\" "
                "xmlns:B=\"urn:b\" version=\"3.5\"><import schemaLocation=\"IPDRTypes.xsd\"/>"
                "<complexType name=\"Base-Type\"><complexContent><extension "
                "base=\"ipdr:IPDRType\"><sequence><element ref=\"B:id\" minOccurs=\"0\" "
                "maxOccurs=\"3\"/></sequence></extension></complexContent></complexType>"
                "<element name=\"id\" type=\"ipdr:UUID\"/></schema>",
                f);
            std::fclose(f);
        }
        // Removed at exit; the handler keeps its own copy of the name.
        static char removeAtExit[4096];
        std::snprintf(removeAtExit, sizeof removeAtExit, "%s", tmpl.c_str());
        std::atexit([] {
            for (const char* name : {"/input.xsd", "/base.xsd", ""})
                std::remove((std::string(removeAtExit) + name).c_str());
        });
        return tmpl;
    }();
    return dir;
}

// Writes the input as "input.xsd" in the folder and returns its path.
inline std::string writeInput(const unsigned char* data, size_t size) {
    std::string path = folder() + "/input.xsd";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

}  // namespace schema_fuzz
