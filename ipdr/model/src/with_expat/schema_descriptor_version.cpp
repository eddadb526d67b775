// Process-wide schema version of the service-type reader and its version-attribute count.
#include "schema_descriptor_version.h"

#include "ipdr/schema_reader.h"

namespace {

std::string gVersion;
int gVersionCount = 0;

}  // namespace

namespace ipdr::detail {

std::string& descriptorSchemaVersion() {
    return gVersion;
}

int countDescriptorVersionAttribute() {
    if (gVersionCount < 1000000) ++gVersionCount;
    return gVersionCount;
}

void resetSchemaDescriptorVersion() {
    gVersion.clear();
    gVersionCount = 0;
}

}  // namespace ipdr::detail
