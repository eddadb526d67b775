// A document run reads each schema with both readers, the lookup reader first: the file is
// parsed once, the service-type reader taking the element events the lookup reader kept, as
// long as the file is unchanged; what it reads is what it reads alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "../src/with_expat/schema_file_events.h"
#include "../src/with_expat/schema_parser_handle.h"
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

// The element events a parse kept, collected as text.
struct Collected {
    std::string events;
    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
        std::string& out = static_cast<Collected*>(data)->events;
        out += std::string("<") + name;
        for (int i = 0; attributes[i]; i += 2)
            out += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
        out += "\n";
    }
    static void XMLCALL end(void* data, const XML_Char* name) {
        static_cast<Collected*>(data)->events += std::string("</") + name + "\n";
    }
};

bool keepAll(std::string_view) {
    return true;
}

// What a parse of the file hands its handlers, keeping the events for the next reader: the
// parse's result and the events.
std::pair<int, std::string> parseKeeping(const std::string& path) {
    ipdr::detail::SchemaFile file;
    EXPECT_TRUE(file.open(path));
    Collected seen;
    ipdr::detail::SchemaParseHandlers handlers{&seen, Collected::start, Collected::end, nullptr};
    ipdr::detail::XmlParserHandle parser(XML_ParserCreate(nullptr));
    int result = ipdr::detail::parseKeepingElements(file, parser.get(), handlers, keepAll, 61, 135);
    return {result, seen.events};
}

// What the next reader gets without parsing; nullopt when it has to parse.
std::optional<std::string> replay(const std::string& path) {
    ipdr::detail::SchemaFile file;
    EXPECT_TRUE(file.open(path));
    Collected seen;
    if (!ipdr::detail::replayKeptElements(file, &seen, Collected::start, Collected::end))
        return std::nullopt;
    return seen.events;
}

TEST(SchemaParsedOnce, KeptEventsServeOneReaderOfTheUnchangedFile) {
    onu::testing::TempDir dir;
    const std::string path = (dir / "x.xsd").string();
    schema_test::writeText(path, schema("aaaa"));
    const auto [result, parsed] = parseKeeping(path);
    EXPECT_EQ(result, 0);
    EXPECT_NE(parsed.find("<element ref=X:aaaa"), std::string::npos) << parsed;
    EXPECT_EQ(replay(path), parsed);
    EXPECT_EQ(replay(path), std::nullopt);  // used up

    // Other bytes of the same size with the change time put back: the digest tells.
    parseKeeping(path);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    schema_test::writeText(path, schema("bbbb"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(replay(path), std::nullopt);
    // The reader then parses the file from its start: the new text.
    EXPECT_NE(serviceType(path).dump.find("bbbb"), std::string::npos);

    // A parse that fails keeps nothing.
    schema_test::writeText(path, schema("cccc").substr(0, 150));
    EXPECT_NE(parseKeeping(path).first, 0);
    EXPECT_EQ(replay(path), std::nullopt);
}

}  // namespace
