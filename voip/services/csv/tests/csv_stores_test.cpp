// The record stores: the call log as the call manager writes it, the phone book, wake-up
// calls and ringing schedule, and what they do when the master file or a key is missing.
#include <cstdlib>
#include <ctime>
#include <string>

#include "callmgr/csv_stores.h"
#include "csv_fixture.h"

namespace {

using csvtest::CsvTest;

// Calls the public store functions and compares the files they leave behind. SetUp writes a master
// file that maps keys 1 to 4 to the four stores; a store's file appears when a test writes it or
// the first record is added. The tests neither load nor release anything around these calls, and
// records pass from one call to the next through the files, so a test may rewrite a file between
// two calls.
class CsvStoresTest : public CsvTest {
  protected:
    void SetUp() override {
        // The base creates the data folder. A write-back does not create a missing folder, so
        // stores that start without a file depend on it.
        CsvTest::SetUp();
        // The call log takes only 3 lines, so that a fourth call already pushes out the oldest.
        master(
            "1,/data/phonebook.csv,10\r\n"
            "2,/data/calllog.csv,3\r\n"
            "3,/data/wakeup.csv,10\r\n"
            "4,/data/ringing.csv,10\r\n");
    }
};

TEST_F(CsvStoresTest, CallLogLinesGoFromActiveToTheirFinalStatus) {
    write("/data/calllog.csv",
          "1,success,a,b,Outgoing,100,110\r\n"
          "2,missed,c,d,Incoming,200,200\r\n"
          "3,active,e,f,Incoming,300,\r\n");
    // A full store: the oldest line goes, the new call comes in "active".
    ASSERT_EQ(csv_api_call_start("4", "sip:1001@x", "sip:1002@x", "Outgoing", 400), 0);
    EXPECT_EQ(read("/data/calllog.csv"),
              "2,missed,c,d,Incoming,200,200\r\n"
              "3,active,e,f,Incoming,300,\r\n"
              "4,active,sip:1001@x,sip:1002@x,Outgoing,400,\r\n");

    // Result 2 ends a call as "aborted", 0 as "success". Call 4 ends before call 3 to show that
    // the line is found by its key and not by its position.
    ASSERT_EQ(csv_api_call_end("4", 460, 2), 0);
    ASSERT_EQ(csv_api_call_end("3", 330, 0), 0);
    EXPECT_EQ(read("/data/calllog.csv"),
              "2,missed,c,d,Incoming,200,200\r\n"
              "3,success,e,f,Incoming,300,330\r\n"
              "4,aborted,sip:1001@x,sip:1002@x,Outgoing,400,460\r\n");

    // A key rolled out already, or an unknown result: nothing changes.
    const std::string before = read("/data/calllog.csv");
    // A key that is no longer there counts as success, so a call that outlives its log line causes
    // no error.
    EXPECT_EQ(csv_api_call_end("1", 999, 0), 0);
    testing::internal::CaptureStdout();
    // The return value is left open here; the message and the unchanged file are what is checked.
    csv_api_call_end("2", 999, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CDBG: (0085)csv_api_call_end  other case\n");
    EXPECT_EQ(read("/data/calllog.csv"), before);
}

TEST_F(CsvStoresTest, TheNextCallKeyFollowsTheNewestLine) {
    struct Row {
        const char* lines;
        // The expected key is the last usable line's key plus one in 32 bits: 4294967295 gives 0,
        // and a newest key of 0 gives 1 despite the larger one before it. "x", "-1" and
        // 99999999999, which does not fit 32 bits, are skipped backwards until 7 gives 8 and 5
        // gives 6.
        unsigned next;
    } const rows[] = {
        {"", 0},
        {"1,success,a,b,Outgoing,1,2\r\n2,missed,b,a,Incoming,3,3\r\n", 3},
        // The newest line counts, not the largest key: the count wraps.
        {"4294967294,success,a,b,Outgoing,1,2\r\n4294967295,success,a,b,Outgoing,1,2\r\n", 0},
        {"4294967295,success,a,b,Outgoing,1,2\r\n0,success,a,b,Outgoing,1,2\r\n", 1},
        // Lines whose key is no number of ours are passed over.
        {"7,success,a,b,Outgoing,1,2\r\nx,success,a,b,Outgoing,1,2\r\n"
         "-1,success,a,b,Outgoing,1,2\r\n",
         8},
        {"5,success,a,b,Outgoing,1,2\r\n99999999999,success,a,b,Outgoing,1,2\r\n", 6},
    };
    for (const Row& row : rows) {
        write("/data/calllog.csv", row.lines);
        // None of the rows expects 12345, so a result that was not set is noticed even where 0 is
        // expected.
        unsigned key = 12345;
        ASSERT_EQ(csv_api_call_log_next_key(&key), 0) << row.lines;
        EXPECT_EQ(key, row.next) << row.lines;
    }
    EXPECT_EQ(csv_api_call_log_next_key(nullptr), -1);
}

TEST_F(CsvStoresTest, StartUpClosesLinesLeftActive) {
    write("/data/calllog.csv",
          "7,active,a,b,Outgoing,100,\r\n"
          "8,missed,c,d,Incoming,200,210\r\n"
          "9,active,e,f,Incoming,300,\r\n");
    ASSERT_EQ(csv_api_call_log_reset(), 0);
    EXPECT_EQ(read("/data/calllog.csv"),
              "7,success,a,b,Outgoing,100,\r\n"
              "8,missed,c,d,Incoming,200,210\r\n"
              "9,success,e,f,Incoming,300,\r\n");
}

TEST_F(CsvStoresTest, CallLogLinesAreReadBackForDisplay) {
    const long long now = static_cast<long long>(std::time(nullptr));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, the same span as from 1000 to 4725 in the
    // finished line.
    const std::string start = std::to_string(now - 3725);
    // Both lines have key 5 on purpose, for the removal by key further down.
    write("/data/calllog.csv",
          "5,success,a,b,Outgoing,1000,4725\r\n5,active,c,d,Incoming," + start + ",\r\n");
    // The read function is given no sizes, so each buffer must have the size its constant states.
    char status[CSV_API_STATUS_SIZE], from[CSV_API_PARTY_SIZE], to[CSV_API_PARTY_SIZE];
    char direction[CSV_API_DIRECTION_SIZE], when[CSV_API_TIME_TEXT_SIZE];
    char duration[CSV_API_DURATION_SIZE];
    ASSERT_EQ(csv_api_call_log_get_by_line_num(0, status, from, to, direction, when, duration), 0);
    EXPECT_STREQ(status, "success");
    EXPECT_STREQ(direction, "Outgoing");
    EXPECT_STREQ(duration, "01:02:05");
    const time_t thousand = 1000;
    char calendar[32];
    // The text is that of ctime_r in local time, including the line break at its end.
    EXPECT_STREQ(when, ctime_r(&thousand, calendar));
    // While "active" the duration runs to now.
    ASSERT_EQ(csv_api_call_log_get_by_line_num(1, status, from, to, direction, when, duration), 0);
    EXPECT_STREQ(from, "c");
    // The clock may move on by a second between taking the time above and the call, so two values
    // are right.
    EXPECT_TRUE(std::string(duration) == "01:02:05" || std::string(duration) == "01:02:06")
        << duration;

    testing::internal::CaptureStdout();
    EXPECT_EQ(csv_api_call_log_get_by_line_num(2, status, from, to, direction, when, duration), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("line_no=2 too large"),
              std::string::npos);
    int count = 0;
    ASSERT_EQ(csv_api_call_log_get_total_num(&count), 0);
    EXPECT_EQ(count, 2);
    // The same key twice: the first line goes.
    ASSERT_EQ(csv_api_call_log_del_by_key("5"), 0);
    // The removal stops at the first match; the later line with the same key stays.
    EXPECT_EQ(read("/data/calllog.csv"), "5,active,c,d,Incoming," + start + ",\r\n");
    ASSERT_EQ(csv_api_call_log_del_by_line_num(0), 0);
    EXPECT_EQ(read("/data/calllog.csv"), "");
    // The store is empty now, so even index 0 lies past the end.
    EXPECT_EQ(csv_api_call_log_del_by_line_num(0), -1);
    EXPECT_STREQ(csv_api_call_log_get_filename(), "/data/calllog.csv");
}

TEST_F(CsvStoresTest, ThePhoneBookStaysSortedByName) {
    ASSERT_EQ(csv_api_phonebook_add("Mia", "mobile", "0171"), 0);
    ASSERT_EQ(csv_api_phonebook_add("Al", "home", "0301"), 0);
    ASSERT_EQ(csv_api_phonebook_add("al", "work", "0302"), 0);
    ASSERT_EQ(csv_api_phonebook_add("Bo, Jr.", "", "0303"), 0);
    // Names are ordered by byte value, so "al" comes after "Mia" and not beside "Al". The comma in
    // "Bo, Jr." makes the writer quote that name, while the empty type stays unquoted.
    EXPECT_EQ(read("/data/phonebook.csv"),
              "Al,home,0301\r\n\"Bo, Jr.\",,0303\r\nMia,mobile,0171\r\nal,work,0302\r\n");
    // Index 2 counts in the sorted order, where "Mia" follows "Al" and "Bo, Jr.".
    ASSERT_EQ(csv_api_phonebook_modify_by_line_num(2, "Mia", "mobile", "0172"), 0);
    ASSERT_EQ(csv_api_phonebook_del_by_line_num(0), 0);
    EXPECT_EQ(csv_api_phonebook_del_by_line_num(7), -1);
    EXPECT_EQ(read("/data/phonebook.csv"),
              "\"Bo, Jr.\",,0303\r\nMia,mobile,0172\r\nal,work,0302\r\n");
}

TEST_F(CsvStoresTest, WakeupCallsAndRingingScheduleKeepTheirOrder) {
    ASSERT_EQ(csv_api_wakeup_call_add("1", "07", "30", "daily", "on"), 0);
    ASSERT_EQ(csv_api_wakeup_call_add("0", "06", "00", "once", "off"), 0);
    // Unlike the phone book this store does not sort: "0" was added second and is still at index
    // 1.
    ASSERT_EQ(csv_api_wakeup_call_modify_by_line_num(1, "0", "06", "15", "once", "on"), 0);
    char a[CSV_API_ITEM_SIZE], b[CSV_API_ITEM_SIZE], c[CSV_API_ITEM_SIZE], d[CSV_API_ITEM_SIZE],
        e[CSV_API_ITEM_SIZE];
    ASSERT_EQ(csv_api_wakeup_call_get_by_line_num(1, a, b, c, d, e), 0);
    // Joining the five fields checks them in one go: "0", "06", "15", "once" and "on".
    EXPECT_EQ(std::string(a) + b + c + d + e, "00615onceon");
    int count = 0;
    ASSERT_EQ(csv_api_wakeup_call_get_total_num(&count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(csv_api_wakeup_call_del_by_line_num(0), 0);
    EXPECT_EQ(read("/data/wakeup.csv"), "0,06,15,once,on\r\n");
    EXPECT_STREQ(csv_api_wakeup_call_get_filename(), "/data/wakeup.csv");

    ASSERT_EQ(csv_api_ringing_schedule_add("mon-fri", "08:00-18:00"), 0);
    ASSERT_EQ(csv_api_ringing_schedule_add("sat", "10:00-12:00"), 0);
    ASSERT_EQ(csv_api_ringing_schedule_modify_by_line_num(0, "mon-thu", "08:00-17:00"), 0);
    ASSERT_EQ(csv_api_ringing_schedule_get_by_line_num(0, a, b), 0);
    EXPECT_EQ(std::string(a) + " " + b, "mon-thu 08:00-17:00");
    // A short line reads as empty fields past its end.
    write("/data/ringing.csv", "only\r\n");
    // b still holds "08:00-17:00" from the read before, so the result also shows that a missing
    // field clears its buffer.
    ASSERT_EQ(csv_api_ringing_schedule_get_by_line_num(0, a, b), 0);
    EXPECT_EQ(std::string(a) + "|" + b, "only|");
    EXPECT_EQ(csv_api_ringing_schedule_del_by_line_num(1), -1);
    EXPECT_STREQ(csv_api_ringing_schedule_get_filename(), "/data/ringing.csv");
}

TEST_F(CsvStoresTest, WithoutMasterOrKeyNothingIsDone) {
    master("1,/data/phonebook.csv,10\r\n");
    // This master file lists only the phone book, so the call log's key is not found and no file
    // is created for it.
    EXPECT_EQ(csv_api_call_start("1", "a", "b", "Outgoing", 1), -1);
    EXPECT_FALSE(exists("/data/calllog.csv"));
    // An unlisted store gives an empty string and not null, so callers can print the result
    // directly.
    EXPECT_STREQ(csv_api_call_log_get_filename(), "");
    std::filesystem::remove(root.path() / "etc/config.csv");
    // Even the store that was listed a moment ago fails once the master file is gone; nothing is
    // remembered from earlier calls.
    EXPECT_EQ(csv_api_phonebook_add("a", "b", "c"), -1);
    EXPECT_EQ(csv_api_call_log_reset(), -1);
    EXPECT_FALSE(exists("/data/phonebook.csv"));
}

TEST_F(CsvStoresTest, KeysAndTimesAsText) {
    EXPECT_STREQ(csv_api_uint_to_str(0), "0");
    // The largest 32-bit value would come out as -1 if it were converted as a signed number.
    EXPECT_STREQ(csv_api_uint_to_str(4294967295u), "4294967295");
}

}  // namespace
