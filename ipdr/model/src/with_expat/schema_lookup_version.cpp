// Process-wide state of the schema lookup reader and setSchemaVersion.
#include <cstdio>
#include <string>

#include "ipdr/lookup_reader.h"
#include "schema_lookup_version.h"

namespace {

std::string gVersion;
int gVersionCount = 0;
bool gContextVersionTaken = false;

}  // namespace

namespace ipdr::detail {

std::string& lookupSchemaVersion() {
    return gVersion;
}

int countLookupVersionAttribute() {
    // The cap keeps the counter from overflowing; the caller only needs to tell the first count
    // from later ones.
    if (gVersionCount < 1000000) ++gVersionCount;
    return gVersionCount;
}

bool takeContextVersionTurn() {
    if (gContextVersionTaken) return false;
    gContextVersionTaken = true;
    return true;
}

const std::string& schemaLookupVersion() {
    return gVersion;
}

void resetSchemaLookupVersion() {
    gVersion.clear();
    gVersionCount = 0;
    gContextVersionTaken = false;
}

}  // namespace ipdr::detail

void setSchemaVersion(float version) {
    std::printf("The ver in setSchemaVersion ChangeVersion is:%f\n", static_cast<double>(version));
    char text[64];
    // One decimal place is part of the contract: 3.5f must become exactly "3.5", since
    // elementStart, the restriction handling and parseLookupFile compare the version as text.
    std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(version));
    gVersion = text;
    std::printf("The setSchemaVersion global version is:%s\n", gVersion.c_str());
}
