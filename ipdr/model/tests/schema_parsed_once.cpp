// A document run reads each schema with both readers, the lookup reader first: the file is
// parsed once, the service-type reader taking the element events the lookup reader kept, as
// long as the file is unchanged; what it reads is what it reads alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ipdr/model.h"
#include "onu/testing/temp_root.h"
#include "schema_test_support.h"

namespace {

struct Reading {
    std::string dump;
    int result = 0;
};

Reading serviceType(const std::string& path) {
    FNFType* type = newFNFType();
    ListNameSpaceInfo* nameSpaces = nullptr;
    int code = 0;
    Reading reading;
    reading.result = generateSchemaDescriptor(path.c_str(), type, &nameSpaces, &code);
    reading.dump = type->serviceType_ + "\n" + schema_test::dump(type->attributeList_) + "DEF\n" +
                   schema_test::dump(type->definitionList_) + "NS\n" +
                   schema_test::dump(nameSpaces);
    freeListNameSpaceInfo(&nameSpaces);
    freeFNFType(type);
    return reading;
}

void lookup(const std::string& path) {
    SchemaLookup* lookup = newSchemaLookup();
    ListNameSpaceInfo* nameSpaces = nullptr;
    int code = 0;
    schema_test::StdoutCapture out;
    out.start();
    EXPECT_EQ(generateSchemaLookup(path.c_str(), lookup, &nameSpaces, nullptr, &code), 0) << code;
    freeListNameSpaceInfo(&nameSpaces);
    freeSchemaLookup(lookup);
}

TEST(SchemaParsedOnce, ServiceTypeAfterTheLookupIsTheOneReadAlone) {
    for (const char* name : {"VoIP3.5-A.0.xsd", "VoIP3.1-A.0.xsd", "DOCSIS-SAMIS3.5-A.0.xsd"}) {
        schema_test::freshProcessState();
        const std::string path = schema_test::fixture(name);
        const Reading alone = serviceType(path);
        lookup(path);
        EXPECT_EQ(serviceType(path).dump, alone.dump) << name;
        EXPECT_EQ(alone.result, 0) << name;
    }
}

// One element named differently in two texts of the same length.
std::string schema(const std::string& element) {
    return "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:ipdr=\"http://www.ipdr.org/namespaces/ipdr\" xmlns:X=\"urn:x\" "
           "targetNamespace=\"urn:x\" version=\"3.5-A.0\">\n"
           "<import namespace=\"http://www.ipdr.org/namespaces/ipdr\" "
           "schemaLocation=\"IPDRTypes.xsd\"/>\n"
           "<complexType name=\"X-Type\"><complexContent><extension base=\"ipdr:IPDRType\">"
           "<sequence><element ref=\"X:" +
           element +
           "\"/></sequence></extension></complexContent></complexType>\n"
           "<element name=\"" +
           element + "\" type=\"string\"/>\n</schema>\n";
}

TEST(SchemaParsedOnce, TheFileIsNotParsedAgainAndAChangedOneIs) {
    schema_test::freshProcessState();
    onu::testing::TempDir dir;
    const std::string path = (dir / "x.xsd").string();
    schema_test::writeText(path, schema("aaaa"));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    lookup(path);

    // Other text of the same size in the same file, with the change time put back: a reader
    // that parsed the file would see "bbbb".
    schema_test::writeText(path, schema("bbbb"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_NE(serviceType(path).dump.find("aaaa"), std::string::npos);
    // The kept events were used up: the next reader parses the file.
    EXPECT_NE(serviceType(path).dump.find("bbbb"), std::string::npos);

    // A file changed after the lookup was read is parsed again.
    lookup(path);
    schema_test::writeText(path, schema("cccccc"));
    EXPECT_NE(serviceType(path).dump.find("cccccc"), std::string::npos);
}

}  // namespace
