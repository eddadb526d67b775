// The csv library: field syntax both ways, physical lines, the master file, line operations
// and the write-back.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "callmgr/csv.h"
#include "csv_fixture.h"

namespace {

using csvtest::CsvTest;
using csvtest::Lines;

// Exercises the csv library on real files below a temporary root and compares either the bytes
// written or the fields read back. A test puts a master file and often a data file in place, gets
// a context from the library, changes its lines, writes it back and releases it. load() covers the
// steps up to the context. Changes stay in memory until csv_write_back(), which therefore has to
// come before csv_done(). The fixture's TearDown releases again, so a test stopped by a failed
// ASSERT leaves nothing loaded for the next one.
class CsvFileTest : public CsvTest {
  protected:
    // Loads the master naming "/data/f.csv" (key 5, `capacity` lines) and reads the file.
    csv_cf* load(int capacity = 100) {
        master("5,/data/f.csv," + std::to_string(capacity) + "\r\n");
        // An ASSERT cannot be used in a function that returns a value. After a failed load the
        // caller gets whatever the lookup returns, and linesOf() turns null into no lines.
        EXPECT_EQ(csv_load_config("/etc/config.csv"), 0);
        return csv_lookup_csv_file(5, 1);
    }
};

TEST_F(CsvFileTest, FieldsAreWrittenQuotedWhereNeededAndReadBackUnchanged) {
    struct Case {
        const char* field;
        const char* written;
        const char* readBack;
    };
    // A quote is special only at the start of a field, so ab"c is written as it is while "lead has
    // to be quoted and its quote doubled. CR and LF become one space each: the pair in "evil"
    // leaves two spaces, and only its comma or other characters decide about quoting, as "lf only"
    // stays bare.
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"say \"hi\", bye", "\"say \"\"hi\"\", bye\"", "say \"hi\", bye"},
        {"ab\"c", "ab\"c", "ab\"c"},
        {"\"lead", "\"\"\"lead\"", "\"lead"},
        {"bell\x07", "\"bell\x07\"", "bell\x07"},
        {"", "", ""},
        // From and To come from the network: a line break inside must not split the record.
        {"evil\r\n1,2", "\"evil  1,2\"", "evil  1,2"},
        {"lf\nonly", "lf only", "lf only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        csv_cf* cf = load();
        ASSERT_NE(cf, nullptr);
        // The neighbours "a" and "z" show whether the field in the middle spilled over or
        // swallowed a separator.
        const char* fields[] = {"a", c.field, "z"};
        ASSERT_EQ(csv_roll_in_a_line(cf, fields, 3), 0);
        ASSERT_EQ(csv_write_back(cf), 0);
        EXPECT_EQ(read("/data/f.csv"), std::string("a,") + c.written + ",z\r\n");
        // Releasing first makes the following load() take its fields from the written file instead
        // of the context in memory.
        csv_done();
        EXPECT_EQ(linesOf(load()), (Lines{{"a", c.readBack, "z"}}));
        csv_done();
        // Without this the next case would append its line to this one's, and the comparison of
        // the whole file would fail.
        std::filesystem::remove(root.path() / "data/f.csv");
    }
}

TEST_F(CsvFileTest, LinesSplitIntoFieldsByTheQuotingRules) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // A full physical line: 8127 characters in fields of 40.
    std::string longLine;
    std::vector<std::string> longFields;
    // The first field takes 40 characters and each later one 41 with its comma. After 198 fields
    // the line has 8117, so the last field is cut to 9 and the line ends at exactly 8127. The
    // changing letters make a shifted field visible.
    while (longLine.size() < CSV_MAX_LINE_CHARS) {
        std::string field(40, static_cast<char>('a' + longFields.size() % 26));
        field.resize(std::min<std::size_t>(
            40, CSV_MAX_LINE_CHARS - longLine.size() - (longFields.empty() ? 0 : 1)));
        longLine += (longFields.empty() ? "" : ",") + field;
        longFields.push_back(field);
    }
    // Text after a closing quote joins the field, and an unclosed quote ends with the line. CR
    // belongs to the line end only directly before LF, so in the last case the first CR after the
    // full line becomes the content of the next one. An empty line is a record with one empty
    // field, but a final line end starts no further record.
    const Case cases[] = {
        {"x,,y\r\n", {{"x", "", "y"}}},
        {"a,b,\n", {{"a", "b", ""}}},
        {"\r\n", {{""}}},
        {"\"a,b\"c,d\n", {{"a,bc", "d"}}},
        {"a\"b,c\n", {{"a\"b", "c"}}},
        {"\"open,to end\n", {{"open,to end"}}},
        {"\"a\"\"b\",\"\"\n", {{"a\"b", ""}}},
        {"cr\rinside\r\n", {{"cr\rinside"}}},
        {"last line without end", {{"last line without end"}}},
        {"1\n2\r\n\n", {{"1"}, {"2"}, {""}}},
        // A physical line holds 8127 characters; the line end of a full one is still its own.
        {longLine + "\r\n" + "next\n", {longFields, {"next"}}},
        {longLine + "xy\r\n", {longFields, {"xy"}}},
        {longLine + "\r\r\n", {longFields, {"\r"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        write("/data/f.csv", c.text);
        const Lines lines = linesOf(load());
        // On failure only the sizes are printed, as the fields of the long cases run to thousands
        // of characters.
        EXPECT_TRUE(lines == c.lines) << lines.size() << " lines, first of "
                                      << (lines.empty() ? 0 : lines[0].size()) << " fields";
        csv_done();
    }
}

TEST_F(CsvFileTest, OverlongFieldsAreCutAndExtraFieldsDropped) {
    std::string text(2000, 'f');
    // This makes 301 fields in about 3100 characters, which still fit one physical line. Field 0
    // holds the letters, so field i holds the number i - 1 and field 255 holds "254"; the surplus
    // must not turn into a second line.
    for (int i = 0; i < 300; ++i) text += "," + std::to_string(i);
    write("/data/f.csv", text + "\n");
    const Lines lines = linesOf(load());
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), static_cast<size_t>(CSV_MAX_FIELDS));
    EXPECT_EQ(lines[0][0], std::string(CSV_MAX_FIELD_CHARS, 'f'));
    EXPECT_EQ(lines[0][255], "254");
}

TEST_F(CsvFileTest, MasterLinesNameTheFiles) {
    write("/data/two.csv", "two\n");
    write("/data/three.csv", "three\n");
    master(
        "0x2,/data/two.csv,5\r\n"
        "3,/data/three.csv\r\n"         // no maximum: ignored
        "010,/data/eight.csv,07\n"      // octal key and maximum
        "4,/data/four.csv,lots\n"       // not a number: ignored
        "6,/data/six.csv,0x7fffffff\n"  // a capacity past reason: ignored
        "7,,3\n"                        // no path: ignored
        "x\n");
    ASSERT_EQ(csv_load_config("/etc/config.csv"), 0);
    // With 1 the lines are read from the file; the lookups of key 8 pass 0 because only its master
    // entry matters and eight.csv is not written.
    EXPECT_EQ(linesOf(csv_lookup_csv_file(2, 1)), (Lines{{"two"}}));
    EXPECT_EQ(csv_lookup_csv_file(3, 1), nullptr);
    EXPECT_EQ(csv_lookup_csv_file(4, 1), nullptr);
    EXPECT_EQ(csv_lookup_csv_file(6, 1), nullptr);
    EXPECT_EQ(csv_lookup_csv_file(7, 1), nullptr);
    ASSERT_NE(csv_lookup_csv_file(8, 0), nullptr);
    EXPECT_EQ(csv_lookup_csv_file(8, 0)->content.max_lines, 7);
    EXPECT_STREQ(csv_get_key_filename(2), "/data/two.csv");
    EXPECT_EQ(csv_get_key_filename(9), nullptr);
    csv_done();

    // Only the first ten master lines count.
    std::string many;
    for (int i = 1; i <= 12; ++i) many += std::to_string(i) + ",/data/n.csv,1\n";
    master(many);
    ASSERT_EQ(csv_load_config("/etc/config.csv"), 0);
    EXPECT_NE(csv_lookup_csv_file(10, 0), nullptr);
    EXPECT_EQ(csv_lookup_csv_file(11, 0), nullptr);
    csv_done();

    std::filesystem::remove(root.path() / "etc/config.csv");
    EXPECT_EQ(csv_load_config("/etc/config.csv"), -1);
    EXPECT_EQ(csv_lookup_csv_file(2, 1), nullptr);
}

TEST_F(CsvFileTest, AFullFileRollsOutItsOldestLine) {
    write("/data/f.csv", "1\n2\n3\n4\n5\n");
    csv_cf* cf = load(3);
    EXPECT_EQ(linesOf(cf), (Lines{{"1"}, {"2"}, {"3"}}));  // lines past the maximum are not read
    // The null pointer ends the argument list. Line "1" goes, "2" and "3" move up, and the new
    // line comes last, so the count stays 3.
    ASSERT_EQ(csv_roll_in_a_line_arg(cf, "new", "line", nullptr), 0);
    EXPECT_EQ(cf->content.count, 3);
    ASSERT_EQ(csv_write_back(cf), 0);
    EXPECT_EQ(read("/data/f.csv"), "2\r\n3\r\nnew,line\r\n");
}

TEST_F(CsvFileTest, LineOperationsChangeOnlyExistingLines) {
    write("/data/f.csv", "b,2\nc,3\na,1\n");
    csv_cf* cf = load();
    auto byText = [](const char* a, const char* b) { return std::strcmp(a, b); };

    // Starting at 7 shows that the search sets the index both on a hit and, to -1, on a miss.
    int index = 7;
    EXPECT_EQ(csv_search_line_by_item(cf, 1, "3", byText, &index), cf->content.lines[1]);
    EXPECT_EQ(index, 1);
    // No line has a column 5; such lines count as not matching.
    EXPECT_EQ(csv_search_line_by_item(cf, 5, "3", byText, &index), nullptr);
    EXPECT_EQ(index, -1);

    EXPECT_EQ(csv_remove_a_line(cf, 3), -1);
    EXPECT_EQ(csv_remove_a_line(cf, -1), -1);
    EXPECT_EQ(csv_replace_a_line_arg(cf, 3, "x", nullptr), -1);
    EXPECT_EQ(csv_replace_items(cf, 3, 0, "x", -1), -1);
    EXPECT_EQ(linesOf(cf), (Lines{{"b", "2"}, {"c", "3"}, {"a", "1"}}));

    // The pairs end at a column past the line's fields and at a missing value.
    EXPECT_EQ(csv_replace_items(cf, 0, 1, "two", 2, "never", 0, "never", -1), 0);
    // Column 0 is changed before the null value ends the list, so column 1 keeps "3" and the last
    // pair is not applied.
    EXPECT_EQ(csv_replace_items(cf, 1, 0, "C", 1, nullptr, 0, "never", -1), 0);
    EXPECT_EQ(linesOf(cf), (Lines{{"b", "two"}, {"C", "3"}, {"a", "1"}}));

    EXPECT_EQ(csv_sort_line_by_item(cf, 0, byText), 0);
    // strcmp orders by byte value, which puts upper case before lower case.
    EXPECT_EQ(linesOf(cf), (Lines{{"C", "3"}, {"a", "1"}, {"b", "two"}}));
    EXPECT_EQ(csv_remove_a_line(cf, 0), 0);
    // The removal moved the lines up, so index 1 is now the "b" line. Its replacement may have
    // fewer fields.
    EXPECT_EQ(csv_replace_a_line_arg(cf, 1, "z", nullptr), 0);
    EXPECT_EQ(linesOf(cf), (Lines{{"a", "1"}, {"z"}}));
    // The comparison gets pointers to lines, as with qsort: *a is a line and (*a)[0] its first
    // field. A negative result puts a first.
    auto longerFirst = [](char** const* a, char** const* b) {
        return static_cast<int>(std::strlen((*b)[0])) - static_cast<int>(std::strlen((*a)[0]));
    };
    ASSERT_EQ(csv_roll_in_a_line_arg(cf, "yyy", nullptr), 0);
    EXPECT_EQ(csv_sort_line_by_line(cf, longerFirst), 0);
    EXPECT_EQ(linesOf(cf), (Lines{{"yyy"}, {"a", "1"}, {"z"}}));
}

TEST_F(CsvFileTest, WriteBackReplacesTheFileAndKeepsItsMode) {
    csv_cf* cf = load();
    ASSERT_NE(cf, nullptr);
    EXPECT_EQ(cf->content.count, 0);  // not there yet: created by the write-back
    ASSERT_EQ(csv_roll_in_a_line_arg(cf, "1", nullptr), 0);
    ASSERT_EQ(csv_write_back(cf), 0);
    const auto file = root.path() / "data/f.csv";
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // A mode different from the 0644 of a new file shows that the replacement takes over the old
    // file's mode.
    chmod(file.c_str(), 0600);
    ASSERT_EQ(csv_write_back(cf), 0);
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing else is left in the folder.
    int entries = 0;
    // A single entry means that the write-back left no temporary file beside the store.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // A folder that cannot take the file: -1, and the old file stays.
    csv_done();
    master("5,/missing/f.csv,3\n");
    ASSERT_EQ(csv_load_config("/etc/config.csv"), 0);
    cf = csv_lookup_csv_file(5, 1);
    ASSERT_EQ(csv_roll_in_a_line_arg(cf, "1", nullptr), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(csv_write_back(cf), -1);
    testing::internal::GetCapturedStdout();
}

// Everything the library allocates goes through its hooks and comes back through them.
int g_live = 0;
void* countedMalloc(size_t size) {
    ++g_live;
    return std::malloc(size);
}
void countedFree(void* block) {
    // Freeing null matches no allocation, so counting it would hide a leaked block.
    if (block) --g_live;
    std::free(block);
}

TEST_F(CsvFileTest, AllocationsGoThroughTheHooksAndAreReturned) {
    // The hooks go in before the first load, so that no block is allocated uncounted and then
    // freed counted.
    csv_malloc = countedMalloc;
    csv_free = countedFree;
    write("/data/f.csv", "a,b\nc\n");
    csv_cf* cf = load();
    csv_roll_in_a_line_arg(cf, "x", "y", nullptr);
    csv_replace_items(cf, 0, 0, "A", -1);
    csv_remove_a_line(cf, 1);
    // Without this check the final 0 would also pass if the hooks were not used at all.
    EXPECT_GT(g_live, 0);
    csv_done();
    EXPECT_EQ(g_live, 0);
    // The hooks outlive this test, so they are put back, but only after csv_done() has returned
    // the blocks through the counting pair.
    csv_malloc = std::malloc;
    csv_free = std::free;
}

}  // namespace
