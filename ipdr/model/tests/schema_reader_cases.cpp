// Both schema readers on small schemas written for each case: the worked example in its
// variants, annotations, structures, chains, and every way a schema file can be unusable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "ipdr/model.h"
#include "onu/testing/temp_root.h"
#include "schema_test_support.h"

namespace {

// Writes small schemas to a temporary folder, reads them with generateSchemaDescriptor and
// generateSchemaLookup, and compares dumps of the results, or the error codes. workedExample and
// serviceFile build the texts, SchemaReaderCase stores them and wraps the two readers, and
// makeCase prepares the unusable inputs. The descriptor reader follows a base type through the
// include and stops at the IPDR base type. The lookup reader goes on to the import, so a schema
// extending the IPDR base type needs one for the lookup to succeed.
constexpr const char* kT = "urn:example:x";
// The import that ends a lookup chain after the IPDR base type.
const std::string kImport =
    "<import namespace=\"http://www.ipdr.org/namespaces/ipdr\" "
    "schemaLocation=\"IPDRTypes.xsd\"/>\n";

// The worked example: namespaces declared before or after targetNamespace.
std::string workedExample(const std::string& version, bool prefixAfter,
                          const std::string& import = "IPDRTypes.xsd") {
    // The place of this declaration decides how elements are named. Before targetNamespace, the
    // key ends in $subscriberId and no namespace is gathered; after it, the key ends in
    // $X:subscriberId and X=urn:example:x is gathered.
    std::string declare = std::string(" xmlns:X=\"") + kT + "\"";
    return std::string(
               "<?xml version=\"1.0\"?>\n<schema xmlns=\"http://www.w3.org/2001/XMLSchema\"") +
           " xmlns:ipdr=\"http://www.ipdr.org/namespaces/ipdr\"" + (prefixAfter ? "" : declare) +
           " targetNamespace=\"" + kT + "\"" + (prefixAfter ? declare : "") + " version=\"" +
           version + "\">\n" +
           "<import namespace=\"http://www.ipdr.org/namespaces/ipdr\" schemaLocation=\"" + import +
           "\"/>\n" +
           "<complexType name=\"X-Type\"><complexContent><extension "
           "base=\"ipdr:IPDRType\"><sequence>\n"
           "<element ref=\"X:subscriberId\"/>\n"
           "<element ref=\"X:eventTime\" minOccurs=\"0\"/>\n"
           "<element ref=\"X:counts\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\n"
           "</sequence></extension></complexContent></complexType>\n"
           "<element name=\"subscriberId\" type=\"string\"/>\n"
           "<element name=\"eventTime\" type=\"ipdr:dateTimeMsec\"/>\n"
           "<element name=\"counts\" type=\"unsignedInt\"/>\n</schema>\n";
}

// A service type file around the given declarations, extending base with one include.
std::string serviceFile(const std::string& type, const std::string& base,
                        const std::string& include, const std::string& body,
                        const std::string& version = "3.5-A.0") {
    // The sequence is empty, so the type references nothing and declarations in body stay
    // unreferenced. An empty include leaves out the include element altogether. Prefixes used in
    // base, such as B: or ipdr:, are not declared in the text, and the readers accept that.
    return std::string("<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"") +
           kT + "\" version=\"" + version + "\">" +
           (include.empty() ? "" : "<include schemaLocation=\"" + include + "\"/>") +
           "<complexType name=\"" + type + "\"><complexContent><extension base=\"" + base +
           "\"><sequence/></extension></complexContent></complexType>" + body + "</schema>";
}

// Holds one result object for each reader, but a single namespace list and a single code for both.
// A test that runs both readers and checks the list twice must free and null it in between.
class SchemaReaderCase : public ::testing::Test {
  protected:
    schema_test::StdoutCapture out;
    void SetUp() override { schema_test::freshProcessState(); }
    void TearDown() override {
        freeListNameSpaceInfo(&nameSpaces);
        freeFNFType(type);
        freeSchemaLookup(lookup);
        freeIPDRCommonParameters(context);
    }
    // Writes the text into the test's temporary folder and returns the full path. Files that refer
    // to each other by bare name find each other because they all land there. A subfolder in name
    // has to be created first.
    std::string file(const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        schema_test::writeText(path, text);
        return path;
    }
    int readType(const std::string& path) {
        return generateSchemaDescriptor(path.c_str(), type, &nameSpaces, &code);
    }
    int readLookup(const std::string& path) {
        return generateSchemaLookup(path.c_str(), lookup, &nameSpaces, context, &code);
    }

    onu::testing::TempDir dir;
    FNFType* type = newFNFType();
    SchemaLookup* lookup = newSchemaLookup();
    IPDRCommonParameters* context = newIPDRCommonParameters();
    ListNameSpaceInfo* nameSpaces = nullptr;
    int code = 0;
};

TEST_F(SchemaReaderCase, WorkedExampleServiceType) {
    // The imported IPDRTypes.xsd does not exist: the chain ends at this file.
    ASSERT_EQ(readType(file("x.xsd", workedExample("3.5-A.0", false))), 0) << code;
    EXPECT_EQ(type->serviceType_, "X-Type");
    // A key is service type, namespace and element name joined by $. minOccurs="0" turns Mandatory
    // into Optional, and maxOccurs="unbounded" gives -1 where the other elements have 0. For
    // eventTime the class column drops the prefix, dateTimeMsec, while the schema type column
    // keeps it, ipdr:dateTimeMsec.
    std::string expected =
        "X-Type$urn:example:x$subscriberId|UTF8_ARRAY|Mandatory|UTF8_ARRAY|string|0|||\n"
        "X-Type$urn:example:x$eventTime|HYPER|Optional|dateTimeMsec|ipdr:dateTimeMsec|0|||\n"
        "X-Type$urn:example:x$counts|UNSIGNED_INTEGER|Optional|UNSIGNED_INTEGER|unsignedInt|-1|||"
        "\n";
    EXPECT_EQ(schema_test::dump(type->attributeList_), expected);
    EXPECT_EQ(schema_test::dump(type->definitionList_), expected);
    EXPECT_EQ(nameSpaces, nullptr);
}

TEST_F(SchemaReaderCase, WorkedExampleLookupWithTraceAndContextVersion) {
    out.start();
    ASSERT_EQ(readLookup(file("x.xsd", workedExample("3.5-A.0", false))), 0) << code;
    // The whole trace is compared, so an added or reworded line fails here. It shows the version
    // on its way: the text 3.5-A.0, the number 3.500000, then the short form 3.5 that ends up in
    // the context.
    EXPECT_EQ(out.take(),
              "the version read from schema is: 3.5-A.0\n"
              "The ver in setSchemaVersion ChangeVersion is:3.500000\n"
              "The setSchemaVersion global version is:3.5\n");
    // The two numbers after the class are the optional flag and the element count: 0 and 0 for
    // subscriberId, 1 and 0 for eventTime, 1 and -1 for counts. Unlike the descriptor, the lookup
    // stores the schema type without its prefix.
    EXPECT_EQ(schema_test::dump(lookup),
              "serviceType=X-Type\n"
              "X-Type$urn:example:x$subscriberId|UTF8_ARRAY|string|UTF8_ARRAY|0|0|<null>|<null>|"
              "<null>|<null>||||\n"
              "X-Type$urn:example:x$eventTime|HYPER|dateTimeMsec|dateTimeMsec|1|0|<null>|<null>|"
              "<null>|<null>||||\n"
              "X-Type$urn:example:x$counts|UNSIGNED_INTEGER|unsignedInt|UNSIGNED_INTEGER|1|-1|"
              "<null>|<null>|<null>|<null>||||\n");
    EXPECT_EQ(nameSpaces, nullptr);
    EXPECT_EQ(context->version, "3.5");

    // Only the first completed file of the process sets a context's version.
    IPDRCommonParameters* other = newIPDRCommonParameters();
    SchemaLookup* again = newSchemaLookup();
    out.start();
    // The second read still succeeds and fills its own lookup; only the context's version stays
    // empty. It also shows that a null namespace list is accepted.
    EXPECT_EQ(generateSchemaLookup((dir / "x.xsd").c_str(), again, nullptr, other, &code), 0);
    out.take();
    EXPECT_EQ(other->version, "");
    freeSchemaLookup(again);
    freeIPDRCommonParameters(other);
}

TEST_F(SchemaReaderCase, PrefixDeclaredAfterTargetNamespaceGoesIntoNamesAndKeys) {
    std::string path = file("x.xsd", workedExample("3.5-A.0", true));
    ASSERT_EQ(readType(path), 0) << code;
    EXPECT_EQ(
        schema_test::dump(type->attributeList_),
        "X-Type$urn:example:x$X:subscriberId|UTF8_ARRAY|Mandatory|UTF8_ARRAY|string|0|||\n"
        "X-Type$urn:example:x$X:eventTime|HYPER|Optional|dateTimeMsec|ipdr:dateTimeMsec|0|||\n"
        "X-Type$urn:example:x$X:counts|UNSIGNED_INTEGER|Optional|UNSIGNED_INTEGER|"
        "unsignedInt|-1|||\n");
    EXPECT_EQ(schema_test::dump(nameSpaces), "X=urn:example:x\n");
    // The lookup reader gets the same list variable. It has to start empty, because the check at
    // the end expects exactly one X line, gathered by that reader alone.
    freeListNameSpaceInfo(&nameSpaces);
    nameSpaces = nullptr;
    out.start();
    ASSERT_EQ(readLookup(path), 0) << code;
    out.take();
    std::string dump = schema_test::dump(lookup);
    EXPECT_NE(dump.find("X-Type$urn:example:x$X:subscriberId|UTF8_ARRAY|string|UTF8_ARRAY|0|0|"),
              std::string::npos);
    EXPECT_NE(dump.find("X-Type$urn:example:x$X:counts|UNSIGNED_INTEGER|unsignedInt|"
                        "UNSIGNED_INTEGER|1|-1|"),
              std::string::npos);
    EXPECT_EQ(schema_test::dump(nameSpaces), "X=urn:example:x\n");
}

TEST_F(SchemaReaderCase, Version31IgnoresMaxOccursInBothReaders) {
    // The text is the worked example with only the version changed. Under 3.5 the element counts
    // gets -1 for its unbounded maxOccurs; under 3.1 it gets 0, while minOccurs still makes it
    // optional.
    std::string path = file("x.xsd", workedExample("3.1-A.0", false));
    ASSERT_EQ(readType(path), 0) << code;
    EXPECT_EQ(schema_test::dump(type->attributeList_),
              "X-Type$urn:example:x$subscriberId|UTF8_ARRAY|Mandatory|UTF8_ARRAY|string|0|||\n"
              "X-Type$urn:example:x$eventTime|HYPER|Optional|dateTimeMsec|ipdr:dateTimeMsec|0|||\n"
              "X-Type$urn:example:x$counts|UNSIGNED_INTEGER|Optional|UNSIGNED_INTEGER|"
              "unsignedInt|0|||\n");
    // With 3.1 the descriptor reader fills the attribute list only. With 3.5 the same elements
    // appear in the definition list too.
    EXPECT_EQ(type->definitionList_, nullptr);
    out.start();
    ASSERT_EQ(readLookup(path), 0) << code;
    std::string trace = out.take();
    EXPECT_NE(trace.find("ChangeVersion is:3.100000\n"), std::string::npos);
    EXPECT_NE(schema_test::dump(lookup).find("$counts|UNSIGNED_INTEGER|unsignedInt|"
                                             "UNSIGNED_INTEGER|1|0|"),
              std::string::npos);
    EXPECT_EQ(context->version, "3.1");
}

TEST_F(SchemaReaderCase, UnknownVersionLeavesServiceTypeWithoutAttributes) {
    // Version 4.0 is neither 3.1 nor 3.5. The read still returns 0 and gives the service type
    // name, so a caller can't tell from the return value that there are no attributes.
    ASSERT_EQ(readType(file("x.xsd", workedExample("4.0", false))), 0) << code;
    EXPECT_EQ(type->serviceType_, "X-Type");
    EXPECT_EQ(type->attributeList_, nullptr);
}

TEST_F(SchemaReaderCase, ImportOfAnotherFileIsReadFirstByTheLookupReader) {
    // other.xsd extends nothing: the walk ends there.
    file("other.xsd", std::string("<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" "
                                  "targetNamespace=\"") +
                          kT + "\"><element name=\"extra\" type=\"int\"/></schema>");
    out.start();
    int rc = readLookup(file("x.xsd", workedExample("3.5-A.0", false, "other.xsd")));
    out.take();
    ASSERT_EQ(rc, 0) << code;
    std::string dump = schema_test::dump(lookup);
    // Position 0 means the dump must begin with this text: extra, from the imported file, comes
    // before the elements of x.xsd. Its key still starts with X-Type, the service type of the file
    // that was asked for.
    EXPECT_EQ(dump.find("serviceType=X-Type\nX-Type$urn:example:x$extra|INTEGER|int|INTEGER|"), 0u)
        << dump;
}

TEST_F(SchemaReaderCase, BaseTypeThroughIncludeComesFirstAndUsesTheFirstServiceName) {
    file("base.xsd", std::string("<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" "
                                 "targetNamespace=\"urn:example:base\" version=\"3.5\">"
                                 "<complexType name=\"Base-Type\"><complexContent><extension "
                                 "base=\"ipdr:IPDRType\"><sequence><element ref=\"B:id\"/>"
                                 "</sequence></extension></complexContent></complexType>"
                                 "<element name=\"id\" type=\"long\"/></schema>"));
    // The base B:Base-Type is not the IPDR base type, so the reader moves on to the included
    // base.xsd and ends there, where the base is ipdr:IPDRType.
    std::string top = serviceFile("Top-Type", "B:Base-Type", "base.xsd",
                                  "<element name=\"note\" type=\"string\"/>");
    // Nothing references note: its class stays empty and it is no attribute in 3.5.
    ASSERT_EQ(readType(file("top.xsd", top)), 0) << code;
    // The key mixes both files: the service name comes from top.xsd, the namespace from base.xsd,
    // where id is declared.
    EXPECT_EQ(schema_test::dump(type->attributeList_),
              "Top-Type$urn:example:base$id|HYPER|Mandatory|HYPER|long|0|||\n");
    // The definition list also holds elements that no type references. For note the column with
    // Mandatory or Optional is empty, which is what sets it apart from id.
    EXPECT_EQ(schema_test::dump(type->definitionList_),
              "Top-Type$urn:example:base$id|HYPER|Mandatory|HYPER|long|0|||\n"
              "Top-Type$urn:example:x$note|UTF8_ARRAY||UTF8_ARRAY|string|0|||\n");
    // The lookup reader goes on past the IPDR base type to the base file's (missing) import.
    out.start();
    EXPECT_EQ(readLookup((dir / "top.xsd").string()), 2);
    out.take();
    // The same code as for a schema that can't be opened.
    EXPECT_EQ(code, 105);
}

TEST_F(SchemaReaderCase, EnumerationKeepsLaterSchemaTypesInStep) {
    // kind has no type attribute; its type, string, comes from the restriction inside it. If that
    // were not counted, the types after it would move up by one and pair would no longer get Pair,
    // nor n short. The elements a and b are referenced in Pair but not declared, and they give no
    // entries.
    std::string body =
        "<complexType name=\"Pair\"><sequence><element ref=\"a\"/><element ref=\"b\"/>"
        "</sequence></complexType>"
        "<complexType name=\"S-Type\"><complexContent><extension base=\"ipdr:IPDRType\">"
        "<sequence><element ref=\"kind\"/><element ref=\"pair\"/><element ref=\"n\"/>"
        "</sequence></extension></complexContent></complexType>"
        "<element name=\"kind\"><simpleType><restriction base=\"string\">"
        "<enumeration value=\"on\"/><enumeration value=\"off\"/></restriction></simpleType>"
        "</element><element name=\"pair\" type=\"Pair\"/><element name=\"n\" type=\"short\"/>";
    // There is no import here, which is enough for the descriptor reader, as its walk ends at
    // ipdr:IPDRType. The lookup reader would need one.
    std::string text = std::string(
                           "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" "
                           "targetNamespace=\"") +
                       kT + "\" version=\"3.5\">" + body + "</schema>";
    ASSERT_EQ(readType(file("s.xsd", text)), 0) << code;
    EXPECT_EQ(schema_test::dump(type->attributeList_),
              "S-Type$urn:example:x$kind|UTF8_ARRAY|Mandatory|UTF8_ARRAY|string|0|||\n"
              "S-Type$urn:example:x$pair|UTF8_ARRAY|Mandatory|UTF8_ARRAY|Pair|0|||\n"
              "S-Type$urn:example:x$n|SHORT|Mandatory|SHORT|short|0|||\n");
}

TEST_F(SchemaReaderCase, AnnotationsStructuresAndEnumerationsInTheLookup) {
    // The element usage is declared before the complexType that names the service, yet its key
    // must start with U-Type. So a key can't be completed from what has been read up to the
    // element. The element up is referenced both by the service type and inside usage, down only
    // inside usage.
    std::string text =
        std::string(
            "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:ipdr=\"http://www.ipdr.org/namespaces/ipdr\" targetNamespace=\"") +
        kT + "\" version=\"3.5\">\n" + kImport +
        "<element name=\"usage\"><annotation><documentation>Rate &amp; volume &lt;per "
        "hour&gt;</documentation></annotation>\n"
        "<complexType><sequence><element ref=\"up\"/><element ref=\"down\" minOccurs=\"0\" "
        "maxOccurs=\"unbounded\"/></sequence></complexType></element>\n"
        "<complexType name=\"U-Type\"><complexContent><extension base=\"ipdr:IPDRType\">"
        "<sequence><element ref=\"usage\"/><element ref=\"mode\" minOccurs=\"0\"/>"
        "<element ref=\"up\"/></sequence></extension></complexContent></complexType>\n"
        "<element name=\"mode\"><annotation><documentation>First line\n"
        "second line</documentation><appinfo><ipdr:units>s</ipdr:units>\n  "
        "<ipdr:status>deprecated</ipdr:status></appinfo></annotation>\n"
        "<simpleType><restriction base=\"string\"><enumeration value=\"a\"/>"
        "<enumeration value=\"b\"/></restriction></simpleType></element>\n"
        "<element name=\"up\" type=\"ipdr:ipAddr\"/>\n"
        "<element name=\"down\" type=\"ipdr:dateTime\"/>\n</schema>\n";
    out.start();
    int rc = readLookup(file("u.xsd", text));
    out.take();
    ASSERT_EQ(rc, 0) << code;
    // A structure lists its members in three columns that run in parallel: up,down with
    // Mandatory,Optional and 0,-1. The second value of each belongs to down, which is optional and
    // unbounded within usage. The entry of down itself has a count of 0, so the -1 is found only
    // with the structure. Entities in the documentation arrive decoded, and of the two lines for
    // mode the first is kept.
    EXPECT_EQ(schema_test::dump(lookup),
              "serviceType=U-Type\n"
              "U-Type$urn:example:x$usage|STRUCTURE|structure|STRUCTURE|0|0|Rate & volume <per "
              "hour|<null>|<null>|<null>||up,down|Mandatory,Optional|0,-1\n"
              // The one-character unit is skipped; the next text of two characters or more
              // (the two blanks before ipdr:status) is taken.
              "U-Type$urn:example:x$mode|UTF8_ARRAY|string|UTF8_ARRAY|1|0|First line|  |<null>|"
              "deprecated|a,b|||\n"
              "U-Type$urn:example:x$up|BYTE_ARRAY|ipAddr|ipAddr|0|0|<null>|<null>|<null>|<null>"
              "||||\n"
              // down is only a structure member: not a mandatory attribute of the records.
              "U-Type$urn:example:x$down|INTEGER|dateTime|dateTime|1|0|<null>|<null>|<null>|"
              "<null>||||\n");
}

TEST_F(SchemaReaderCase, IpdrTypesPathGivesAnEmptyLookup) {
    // The file is not written to the folder, so a result of 0 means that the path is recognised by
    // its name and not opened. This is what lets a chain end at an import of IPDRTypes.xsd without
    // that file being present.
    EXPECT_EQ(readLookup((dir / "IPDRTypes.xsd").string()), 0);
    EXPECT_EQ(lookup->serviceType_, "");
    EXPECT_EQ(lookup->elementList_, nullptr);
}

TEST_F(SchemaReaderCase, LongTextsAreKeptWhole) {
    // The full key is 6 + 1 + 300 + 1 + 1500 = 1808 characters: L-Type, the namespace and the name
    // with two $ signs. A buffer of fixed size, say 1024 bytes, would cut it and fail the
    // comparison.
    std::string ns(300, 'n');
    std::string name(1500, 'e');
    std::string doc(900, 'd');
    std::string text = "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"" +
                       ns + "\" version=\"3.5\">" + kImport +
                       "<complexType name=\"L-Type\"><complexContent>"
                       "<extension base=\"ipdr:IPDRType\"><sequence><element ref=\"" +
                       name +
                       "\"/></sequence></extension></complexContent></complexType>"
                       "<element name=\"" +
                       name + "\" type=\"string\"><annotation><documentation>" + doc +
                       "</documentation></annotation></element></schema>";
    std::string path = file("l.xsd", text);
    ASSERT_EQ(readType(path), 0) << code;
    // The next check follows this pointer, so an empty list has to end the test here and not crash
    // it.
    ASSERT_NE(type->attributeList_, nullptr);
    EXPECT_EQ(type->attributeList_->pAttributeDescriptor->attributeName,
              "L-Type$" + ns + "$" + name);
    out.start();
    int rc = readLookup(path);
    out.take();
    ASSERT_EQ(rc, 0) << code;
    ASSERT_NE(lookup->elementList_, nullptr);
    EXPECT_EQ(lookup->elementList_->pSchemaElement->attributeName_, "L-Type$" + ns + "$" + name);
    // Expat may deliver one text in several calls, so the reader has to join the pieces to give
    // back all 900 characters.
    EXPECT_EQ(lookup->elementList_->pSchemaElement->documentation_, doc);
}

// Unusable files: each reader's "cannot open" code, 200 + expat's code, and the chain codes.
struct BadFile {
    // Serves as the test's name and also selects the branch in makeCase, so the two have to be
    // changed together.
    const char* name;
    int descriptorCode;
    int lookupCode;
};

// Lets a failure report print the case name in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const BadFile& f) {
    return out << f.name;
}

class SchemaBadFile : public SchemaReaderCase, public ::testing::WithParamInterface<BadFile> {};

// Prepares the input for one case and returns the path to read. The name is compared branch by
// branch, and one that matches none falls through to the long chain at the end, so a new case
// needs its own branch above that.
std::string makeCase(const onu::testing::TempDir& dir, const std::string& name) {
    auto path = [&](const std::string& f) { return (dir / f).string(); };
    if (name == "missing") return path("none.xsd");
    if (name == "empty") {
        schema_test::writeText(path("e.xsd"), "");
        return path("e.xsd");
    }
    if (name == "malformed") {
        // The element is still open when the schema tag closes. Expat reports a mismatched tag,
        // code 7, which gives 207, while the empty file above gives code 3, no element found, and
        // so 203.
        schema_test::writeText(path("m.xsd"), "<schema><element name=\"a\"></schema>");
        return path("m.xsd");
    }
    if (name == "fifo") {
        // Nothing ever writes to this pipe, so a plain blocking open for reading would wait
        // forever. The expected codes require the readers to turn it down at once, as they do a
        // file that can't be opened.
        mkfifo(path("f.xsd").c_str(), 0600);
        return path("f.xsd");
    }
    if (name == "directory") return dir.str();
    // This device never reaches an end of file, so reading it whole would not finish. It has to be
    // refused for what it is, before its content is read.
    if (name == "device") return "/dev/zero";
    if (name == "noInclude") {
        // The base is not the IPDR base type and there is no include, so the chain has nowhere to
        // go. The codes are the same as for a file that can't be opened.
        schema_test::writeText(path("n.xsd"), serviceFile("N-Type", "N:Other", "", ""));
        return path("n.xsd");
    }
    if (name == "includesFifo") {
        // Here the file asked for is a good one and the pipe is reached only through its include,
        // so the check has to cover each file of the chain and not just the first.
        mkfifo(path("f.xsd").c_str(), 0600);
        schema_test::writeText(path("i.xsd"), serviceFile("I-Type", "I:Other", "f.xsd", ""));
        return path("i.xsd");
    }
    if (name == "cycle") {
        // The walk goes from a.xsd to b.xsd and back to a.xsd. Neither type extends the IPDR base
        // type, so without a check it would not end.
        schema_test::writeText(path("a.xsd"), serviceFile("A-Type", "B:B-Type", "b.xsd", ""));
        schema_test::writeText(path("b.xsd"), serviceFile("B-Type", "A:A-Type", "a.xsd", ""));
        return path("a.xsd");
    }
    if (name == "selfInclude") {
        schema_test::writeText(path("s.xsd"), serviceFile("S-Type", "S:S-Type", "s.xsd", ""));
        return path("s.xsd");
    }
    // longChain: 40 distinct files, each extending the next.
    for (int i = 0; i < 40; ++i)
        schema_test::writeText(path("c" + std::to_string(i) + ".xsd"),
                               serviceFile("C" + std::to_string(i), "C:Next",
                                           "c" + std::to_string(i + 1) + ".xsd", ""));
    return path("c0.xsd");
}

TEST_P(SchemaBadFile, GivesTheReadersCodes) {
    std::string path = makeCase(dir, GetParam().name);
    EXPECT_EQ(readType(path), 2);
    EXPECT_EQ(code, GetParam().descriptorCode);
    // Some cases expect the same code from both readers, such as 203 for the empty file. Without
    // the reset, the value left by the first reader could pass for the second one's.
    code = 0;
    out.start();
    EXPECT_EQ(readLookup(path), 2);
    out.take();
    EXPECT_EQ(code, GetParam().lookupCode);
}

// Both readers return 2 for all of these, so only the code tells the causes apart. Cycle,
// self-include and long chain share one pair of codes, and they differ by reader: 109 from the
// descriptor, 136 from the lookup. Parse errors are the only group in which both readers give the
// same code.
INSTANTIATE_TEST_SUITE_P(
    Files, SchemaBadFile,
    ::testing::Values(BadFile{"missing", 110, 105}, BadFile{"empty", 203, 203},
                      BadFile{"malformed", 207, 207}, BadFile{"fifo", 110, 105},
                      BadFile{"directory", 110, 105}, BadFile{"device", 110, 105},
                      BadFile{"noInclude", 110, 105}, BadFile{"includesFifo", 110, 105},
                      BadFile{"cycle", 109, 136}, BadFile{"selfInclude", 109, 136},
                      BadFile{"longChain", 109, 136}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchemaReaderCase, RelativeSchemaLocationIsFoundNextToTheIncludingFile) {
    // The test runs elsewhere (the build folder); the fixture chain still resolves.
    ASSERT_EQ(readType(schema_test::fixture("VoIP3.1-A.0.xsd")), 0) << code;
    // The count covers the whole chain, so it would be lower if an included file were skipped
    // without an error.
    EXPECT_EQ(countListAttributeDescriptor(type->attributeList_), 23);
}

TEST_F(SchemaReaderCase, RelativeSchemaLocationFallsBackToTheWorkingDirectory) {
    // base.xsd is not beside top.xsd but in the working directory: it is read from there.
    onu::testing::TempDir work;
    // file() only writes the file, so the folder for top.xsd has to exist before it is called.
    std::filesystem::create_directory(dir / "sub");
    schema_test::writeText(
        (work / "base.xsd").string(),
        serviceFile("Base-Type", "ipdr:IPDRType", "", "<element name=\"id\" type=\"long\"/>"));
    std::string top = file("sub/top.xsd", serviceFile("Top-Type", "B:Base-Type", "base.xsd", ""));
    std::filesystem::path previous = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is put back straight after the read,
    // ahead of the ASSERT that could leave the test, and before the folder named work goes away at
    // the end of the scope.
    std::filesystem::current_path(work.path());
    int rc = readType(top);
    std::filesystem::current_path(previous);
    ASSERT_EQ(rc, 0) << code;
    // No type references id, so it appears only among the definitions and has an empty Mandatory
    // or Optional column. That is why this list is compared and not the attribute list. Its
    // presence proves that base.xsd was read, as top.xsd declares no elements.
    EXPECT_EQ(schema_test::dump(type->definitionList_),
              "Top-Type$urn:example:x$id|HYPER||HYPER|long|0|||\n");
}

TEST_F(SchemaReaderCase, SelectionKeepsMandatoryAndSelectedOptionalAttributes) {
    std::string path = file("x.xsd", workedExample("3.5-A.0", true));
    // The list ends with a null pointer, and its names are written as the descriptor gives them,
    // here with the prefix X:, because this file declares the prefix after targetNamespace.
    const char* selection[] = {"X:counts", nullptr};
    ASSERT_EQ(generateSelectedSchemaDescriptor(path.c_str(), type, selection, &code), 0) << code;
    // subscriberId stays without being selected because it is mandatory, counts stays because it
    // is selected, and eventTime, optional and not selected, is dropped. The names here are
    // without the service type and namespace that generateSchemaDescriptor puts in front.
    EXPECT_EQ(schema_test::dump(type->attributeList_),
              "X:subscriberId|UTF8_ARRAY|Mandatory|UTF8_ARRAY|string|0|||\n"
              "X:counts|UNSIGNED_INTEGER|Optional|UNSIGNED_INTEGER|unsignedInt|-1|||\n");
    // The selection thins out the attribute list only; all three elements remain in the definition
    // list.
    EXPECT_EQ(countListAttributeDescriptor(type->definitionList_), 3);
    EXPECT_EQ(generateSelectedSchemaDescriptor("", type, selection, &code), 2);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(generateSelectedSchemaDescriptor(path.c_str(), nullptr, selection, &code), 2);
    EXPECT_EQ(code, 20);
    // A new object is used because type already holds the result of the first call.
    FNFType* bare = newFNFType();
    // The same selection on a file that declares the prefix before targetNamespace, where elements
    // are named without X:, fails with 121 and is not ignored.
    EXPECT_EQ(generateSelectedSchemaDescriptor(
                  file("y.xsd", workedExample("3.5-A.0", false)).c_str(), bare, selection, &code),
              2);
    EXPECT_EQ(code, 121);
    freeFNFType(bare);
}

}  // namespace
