// Reading input data files: header words, field count, line ends and limits.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ipdr/export/document_writer.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/model.h"
#include "onu/testing/temp_root.h"

namespace {

// The lists of one readFileContents call; released at the end of the test.
struct Inputs {
    // The lists start null, and a failed read can leave them so, hence the test before each free.
    ~Inputs() {
        if (texts) freeListString(&texts);
        if (paths) freeListString(&paths);
        if (uris) freeListServiceDefinitionURI(&uris);
        if (nameSpaces) freeListNameSpaceInfo(&nameSpaces);
    }
    // The whole path list goes to readFileContents, so a second call on the same object would read
    // the earlier files again. A test with several files appends the first ones by hand and calls
    // this once, for the last.
    int read(const std::string& path) {
        appendListString(&paths, path.c_str());
        ++files;
        return readFileContents(&texts, paths, files, &uris, &nameSpaces, &code);
    }
    ListString* texts = nullptr;
    ListString* paths = nullptr;
    ListServiceDefinitionURI* uris = nullptr;
    ListNameSpaceInfo* nameSpaces = nullptr;
    int files = 0;
    int code = 0;
};

std::string writeFile(const onu::testing::TempDir& dir, const std::string& name,
                      const std::string& content) {
    std::string path = (dir / name).string();
    // Binary mode keeps CR and LF as the test wrote them on every platform.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(WriterInput, HeaderWordsDropCommaPaddingAndSplitTheNamespace) {
    onu::testing::TempDir dir;
    Inputs in;
    // The second word splits at its first $ into ex and the URI, and the URI ends at the next $,
    // so "more" is dropped. The record text keeps its line ends. The field count goes to the
    // global recordFieldCount, which the next read overwrites.
    ASSERT_EQ(in.read(writeFile(
                  dir, "a.csv",
                  "schema.xsd,,,\r\nex$http://example.com/x$more,,,\r\na,b,c\r\n1,2,3\r\n")),
              0);
    EXPECT_EQ(in.uris->text, "schema.xsd");
    EXPECT_EQ(in.nameSpaces->ID, "ex");
    EXPECT_EQ(in.nameSpaces->URI, "http://example.com/x");
    EXPECT_EQ(recordFieldCount, 3);
    EXPECT_EQ(in.texts->text, "1,2,3\r\n");
}

TEST(WriterInput, NamespaceWordWithoutIdIsTheUri) {
    onu::testing::TempDir dir;
    Inputs in;
    // Blanks part header words as line ends do: schema, namespace and field names all stand on one
    // line here.
    ASSERT_EQ(
        in.read(writeFile(dir, "a.csv", "s.xsd http://www.ipdr.org/namespaces/ipdr,, f\n1\n")), 0);
    EXPECT_EQ(in.nameSpaces->ID, "");
    EXPECT_EQ(in.nameSpaces->URI, "http://www.ipdr.org/namespaces/ipdr");
    EXPECT_EQ(recordFieldCount, 1);
}

TEST(WriterInput, EitherLineEndAfterFieldNamesKeepsTheFirstRecordWhole) {
    onu::testing::TempDir dir;
    // A reader that skipped two characters for any line end would eat the 1 after a lone LF and
    // return "2,34".
    for (const char* end : {"\n", "\r\n"}) {
        Inputs in;
        ASSERT_EQ(in.read(writeFile(dir, "a.csv", std::string("s.xsd u a,b") + end + "12,34\n")),
                  0);
        EXPECT_EQ(in.texts->text, "12,34\n");
    }
}

TEST(WriterInput, FieldCountIsCheckedNotWrapped) {
    onu::testing::TempDir dir;
    std::string names255 = "f";
    // The loop adds 254 names to the first, 255 in all, the most that eight bits hold. One more
    // would wrap to 0, so it must be refused instead.
    for (int i = 1; i < 255; ++i) names255 += ",f";
    {
        Inputs in;
        EXPECT_EQ(in.read(writeFile(dir, "ok.csv", "s.xsd u " + names255 + "\r\n1\r\n")), 0);
        EXPECT_EQ(recordFieldCount, 255);
    }
    {
        Inputs in;
        EXPECT_EQ(in.read(writeFile(dir, "bad.csv", "s.xsd u " + names255 + ",f\r\n1\r\n")), 2);
        EXPECT_EQ(in.code, IPDR_INPUT_TOO_LONG);
        EXPECT_EQ(in.texts, nullptr);
    }
}

TEST(WriterInput, OverlongHeaderWordsAndBadNamespaceWordsAreErrors) {
    onu::testing::TempDir dir;
    struct Case {
        std::string content;
        int code;
    };
    // A word of 10000 characters is one too long, as the 9999 below shows. A $ with nothing before
    // or after it is malformed. The last case gives its length so that the NUL byte stays inside
    // the record text; without it the string would end at the 1 and be a good file.
    const Case cases[] = {
        {std::string(10000, 's') + " u f\r\n1\r\n", IPDR_INPUT_TOO_LONG},
        {"s " + std::string(10000, 'u') + " f\r\n1\r\n", IPDR_INPUT_TOO_LONG},
        {"s u " + std::string(100000, 'f') + "\r\n1\r\n", IPDR_INPUT_TOO_LONG},
        {"s $http://x f\r\n1\r\n", IPDR_INPUT_MALFORMED},
        {"s id$ f\r\n1\r\n", IPDR_INPUT_MALFORMED},
        {std::string("s u f\r\n1\0002\r\n", 13), IPDR_INPUT_MALFORMED},
    };
    for (const Case& c : cases) {
        Inputs in;
        EXPECT_EQ(in.read(writeFile(dir, "a.csv", c.content)), 2);
        EXPECT_EQ(in.code, c.code);
    }
    Inputs limit;
    EXPECT_EQ(limit.read(writeFile(dir, "b.csv", std::string(9999, 's') + " u f\r\n1\r\n")), 0);
}

// A record line longer than a record line may be is refused where it passes the limit, as the
// file is read (not once it is whole in memory), whatever ends the lines before it; a line at
// the limit is read.
TEST(WriterInput, ARecordLinePastItsLimitIsRefusedAsItIsRead) {
    onu::testing::TempDir dir;
    const std::string atLimit(IPDR_MAX_RECORD_LINE, 'x');
    struct Case {
        std::string records;
        int result;
    };
    // The limit leaves out the line end, and a last line needs none. In the second case a lone CR
    // ends the line "2", so the count starts afresh before the line that is one character over.
    const Case cases[] = {
        {atLimit + "\r\n" + atLimit, 0},
        {"1\r\n2\r" + atLimit + "x\n3\n", 2},
        {atLimit + "\n" + atLimit + "xx", 2},
    };
    for (const Case& c : cases) {
        Inputs in;
        EXPECT_EQ(in.read(writeFile(dir, "a.csv", "s u f\r\n" + c.records)), c.result);
        if (c.result == 2) {
            EXPECT_EQ(in.code, IPDR_INPUT_TOO_LONG);
            EXPECT_EQ(in.texts, nullptr);
        }
    }
}

TEST(WriterInput, MissingFileIsAWarningAndEndsTheReading) {
    onu::testing::TempDir dir;
    Inputs in;
    EXPECT_EQ(in.read((dir / "missing.csv").string()), 1);
    EXPECT_EQ(in.code, 14);
    EXPECT_EQ(in.texts, nullptr);
}

TEST(WriterInput, EveryFileKeepsItsOwnRecordTextAndMaxLineCount) {
    onu::testing::TempDir dir;
    Inputs in;
    appendListString(&in.paths, writeFile(dir, "a.csv", "s u a\r\n1\n2\n3\n").c_str());
    ++in.files;
    ASSERT_EQ(in.read(writeFile(dir, "b.csv", "t u a,b\r\n1\n2\n3\n4\n5")), 0);
    EXPECT_EQ(in.uris->next->text, "t");
    ASSERT_EQ(countListString(in.texts), 2);
    EXPECT_EQ(in.texts->next->text, "1\n2\n3\n4\n5");
    int maxLines = 0;
    int code = 0;
    EXPECT_EQ(findMaxLength(in.texts, 2, &maxLines, &code), 0);
    // The text of b.csv has five lines but four line ends, and 4 is expected: a last line without
    // an end is not counted. a.csv gives 3.
    EXPECT_EQ(maxLines, 4);
    EXPECT_EQ(findMaxLength(nullptr, 0, &maxLines, &code), 2);
    EXPECT_EQ(code, 20);
}

TEST(WriterInput, LargeRecordTextIsReadWhole) {
    onu::testing::TempDir dir;
    std::string records;
    // This makes 108890 bytes, and comparing the whole text shows any piece lost or repeated on
    // the way.
    for (int i = 0; i < 20000; ++i) records += std::to_string(i) + "\n";
    Inputs in;
    ASSERT_EQ(in.read(writeFile(dir, "a.csv", "s u a\r\n" + records)), 0);
    EXPECT_EQ(in.texts->text, records);
}

}  // namespace
