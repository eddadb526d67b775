// Call records and call logs of a line: the status a call ends with, the HTML rows of the
// call-log file (the 15 newest), the csv call-log store, the missed-call count, and the
// statistics block of the TR-069 line status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "onu/big_endian.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"
#include "phonecore/call_log_file.h"
#include "phonecore/calls.h"
#include "phonecore/phone_globals.h"
#include "phonecore_testing/whole_line.h"
#include "sipcore/alloc.h"
#include "sipcore/name_addr.h"

namespace {

using phonecore::testing::WholeLine;
using testing::HasSubstr;
using testing::Not;

// A name-address record of "sip:<user>@192.0.2.1".
struct Party {
    // The user goes in through the url setter after a fixed text has been parsed, so names with
    // characters the address syntax reserves do not depend on the parser.
    explicit Party(const std::string& user) {
        sipc_name_addr_create(&record);
        sipc_name_addr_parse_text(record, "<sip:x@192.0.2.1>");
        sipc_url_username_set(sipc_name_addr_url_get(record), user.c_str());
    }
    ~Party() { sipc_name_addr_destroy(record); }
    sipc_name_addr* record = nullptr;
};

// Every test gets a line of its own. endCall() takes a call through the real end-of-call code,
// entries() and row() read back what the line logged, and expectedFile() rebuilds from them the
// text that logFile() finds on disk.
class CallLogTest : public testing::Test {
  protected:
    TessivoCore& lc() { return line.line(0); }

    // A call of session 0 that ends in `state` after `seconds`.
    void endCall(int direction, int state, const std::string& from = "1001",
                 const std::string& to = "1002", int seconds = 0) {
        // Nothing is signalled here: the call is created, given its final state and start time by
        // hand, and then ended. Both address records are destroyed when the helper returns, while
        // the ended call stays in previous_call[0].
        Party caller(from), callee(to);
        tessivo_call* call =
            direction == CALL_INCOMING
                ? tessivo_call_new_incoming(&lc(), 0, nullptr, "<sip:1002@192.0.2.1>",
                                            caller.record, callee.record, 5, 6)
                : tessivo_call_new_outgoing(&lc(), caller.record, callee.record);
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_NE(call, nullptr);
        call->state = state;
        // Moving the start back replaces waiting: with 20 the call lasts at least 20 seconds, plus
        // what the clock advances before the end.
        call->start_time -= seconds;
        // tessivo_core_end_call() is given a session number, not a call, so the call has to be in
        // slot 0 first. The slot is emptied afterwards so that the next endCall() starts without a
        // current call.
        lc().call[0] = call;
        tessivo_core_end_call(&lc(), 0);
        lc().call[0] = nullptr;
        EXPECT_EQ(lc().previous_call[0], call);
        EXPECT_EQ(call->state, LCStateEnded);
    }

    std::vector<const tessivo_call_log*> entries() {
        // The list is walked by position until the past-the-end test turns nonzero; the entries
        // still belong to the line and must not be kept beyond tessivo_call_logs_free_all().
        std::vector<const tessivo_call_log*> list;
        for (int pos = 0; sipc_list_past_end(&lc().call_logs, pos) == 0; ++pos)
            list.push_back(
                static_cast<const tessivo_call_log*>(sipc_list_element_at(&lc().call_logs, pos)));
        return list;
    }

    std::string row(const tessivo_call_log* entry) {
        // The formatter hands over its text, which is released here after copying. A null result
        // turns into an empty string, so a failed format shows up as a mismatch and not as a
        // crash.
        char* text = tessivo_call_log_format_row(entry);
        std::string copy = text != nullptr ? text : "";
        sipc_mem_release(text);
        return copy;
    }

    // A row already ends in a newline and its date carries another, so the one added here makes
    // three per entry, the last giving an empty line.
    std::string expectedFile() {
        std::string text;
        for (const tessivo_call_log* entry : entries()) text += row(entry) + "\n";
        return text;
    }

    std::string logFile() { return line.fileText("/tmp/call_log_p0"); }

    WholeLine line;
};

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    // Text before each comma is one field and the rest after the last comma is another, so six
    // commas give seven fields. Empty fields are kept, which lets a test see an end time that is
    // not filled in. Quoting is not handled.
    std::size_t at = 0;
    for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
        fields.push_back(line.substr(at, comma - at));
    fields.push_back(line.substr(at));
    return fields;
}

TEST_F(CallLogTest, StatusFollowsTheStateTheCallEndedIn) {
    struct Row {
        int direction, state;
        int status;
        const char* csvStatus;
    };
    // Order matters: the calls are ended in this order, and entry i of the list and line i of the
    // store are both compared with rows[i].
    const Row rows[] = {
        {CALL_INCOMING, LCStateRinging, CALL_LOG_MISSED, "missed"},
        {CALL_OUTGOING, LCStateRinging, CALL_LOG_ABORTED, "aborted"},
        {CALL_OUTGOING, LCStateInit, CALL_LOG_ABORTED, "aborted"},
        {CALL_INCOMING, LCStateConnected, CALL_LOG_COMPLETED, "success"},
        {CALL_OUTGOING, LCStateHeld, CALL_LOG_COMPLETED, "success"},
    };
    for (const Row& r : rows) endCall(r.direction, r.state);
    const auto list = entries();
    // Five calls stay below the limit of 15, so none has been dropped and the indexes match.
    ASSERT_EQ(list.size(), std::size(rows));
    std::istringstream store(line.fileText("/data/calllog.csv"));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]->status, rows[i].status);
        std::string text;
        std::getline(store, text);
        // Lines of the store end in CR LF and getline removes only the LF; without the cut the CR
        // would stick to the last field.
        const std::vector<std::string> csv = splitFields(text.substr(0, text.find('\r')));
        ASSERT_EQ(csv.size(), 7u) << text;
        // In an empty store the keys count from 0, so the key equals the index.
        EXPECT_EQ(csv[0], std::to_string(i));
        EXPECT_EQ(csv[1], rows[i].csvStatus);
        EXPECT_EQ(csv[2] + "," + csv[3], "1001,1002");
        EXPECT_EQ(csv[4], rows[i].direction == CALL_INCOMING ? "Incoming" : "Outgoing");
        // Missed and aborted calls end at their start, completed ones at their end.
        if (rows[i].status != CALL_LOG_COMPLETED)
            EXPECT_EQ(csv[6], csv[5]);
        else
            EXPECT_GE(std::stoul(csv[6]), std::stoul(csv[5]));
    }
    EXPECT_EQ(logFile(), expectedFile());
}

// The store outlives the process: calls after a restart take keys of their own and each
// end finishes its own line, leaving the stored calls as they were.
TEST_F(CallLogTest, CallsAfterARestartKeepTheStoredCallsLines) {
    // The highest stored key is 2, so the two calls made below must get 3 and 4. Starting again at
    // 0 would soon repeat a stored key and make an end finish the wrong line.
    const std::string stored =
        "1,success,1001,1002,Outgoing,1767225600,1767225725\r\n"
        "2,missed,1002,1001,Incoming,1767229200,1767229200\r\n";
    // The file is put in place before this process has ended a call, which is what a restart looks
    // like to the store. Binary mode keeps the CR LF as written.
    std::ofstream(line.path("/data/calllog.csv"), std::ios::binary) << stored;
    endCall(CALL_OUTGOING, LCStateConnected, "2001");
    endCall(CALL_OUTGOING, LCStateInit, "2002");
    const std::string text = line.fileText("/data/calllog.csv");
    // The old part is compared byte for byte, so even a rewritten end time in a stored line would
    // fail here; what follows must be the new calls alone.
    ASSERT_EQ(text.substr(0, stored.size()), stored);
    std::istringstream added(text.substr(stored.size()));
    std::string first, second, more;
    std::getline(added, first);
    std::getline(added, second);
    EXPECT_FALSE(std::getline(added, more)) << text;
    const std::vector<std::string> a = splitFields(first.substr(0, first.find('\r')));
    const std::vector<std::string> b = splitFields(second.substr(0, second.find('\r')));
    ASSERT_EQ(a.size(), 7u) << text;
    ASSERT_EQ(b.size(), 7u) << text;
    EXPECT_EQ(a[0] + "," + a[1] + "," + a[2], "3,success,2001");
    EXPECT_EQ(b[0] + "," + b[1] + "," + b[2], "4,aborted,2002");
    // A filled last field shows that the end of the call reached its own line.
    EXPECT_FALSE(a[6].empty());
}

TEST_F(CallLogTest, FileKeepsTheFifteenNewestRowsOldestFirst) {
    // Sixteen calls, u0 to u15, are one more than the log keeps: u0 falls out, leaving u1 in front
    // and u15 at the back.
    for (int i = 0; i < 16; ++i) endCall(CALL_OUTGOING, LCStateConnected, "u" + std::to_string(i));
    const auto list = entries();
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(std::string(list.front()->from), "u1");
    EXPECT_EQ(std::string(list.back()->from), "u15");
    char duration[32];
    // The duration is taken from the entry and not fixed at 00:00, because a second may pass
    // between creating and ending the call.
    std::snprintf(duration, sizeof duration, "%02d:%02d", list.front()->duration / 60,
                  list.front()->duration % 60);
    EXPECT_EQ(row(list.front()), "<tr><td>" + std::string(list.front()->start_date) +
                                     "</td><td>u1</td><td>1002</td><td>Outgoing call</td>"
                                     "<td>completed</td><td>" +
                                     duration + "</td></tr>\n");
    EXPECT_EQ(logFile(), expectedFile());
    const std::string file = logFile();
    // 45 newlines: for each of the 15 rows one from the date, one closing the row and one written
    // after it.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 15 * 3);
}

TEST_F(CallLogTest, RowShowsMinutesAndSecondsAndEscapesTheParties) {
    char from[] = "<b>x&y";
    char to[] = "1002";
    char date[] = "Thu Dec 17 12:00:00 2026\n";
    // The entry is built by hand and never joins the line's list, so values no real call produces
    // can be formatted. 125 seconds are 2 * 60 + 5, shown as 02:05.
    tessivo_call_log entry{&lc(), CALL_INCOMING, CALL_LOG_MISSED, from, to, date, 125};
    EXPECT_EQ(row(&entry),
              "<tr><td>Thu Dec 17 12:00:00 2026\n</td><td>&lt;b&gt;x&amp;y</td><td>1002</td>"
              "<td>Incoming call</td><td>missed</td><td>02:05</td></tr>\n");
    // Values out of range still give a row: status 7 reads "unknown", a direction other than
    // incoming reads as outgoing, and 3600 seconds stay 60:00 since minutes do not carry into
    // hours.
    entry.status = 7;
    entry.direction = 5;
    entry.duration = 3600;
    EXPECT_THAT(row(&entry), HasSubstr("<td>Outgoing call</td><td>unknown</td><td>60:00</td>"));
}

TEST_F(CallLogTest, MissedCallsCountUntilTheFileIsWritten) {
    endCall(CALL_INCOMING, LCStateRinging);
    endCall(CALL_INCOMING, LCStateRinging);
    // Each end writes the file and so clears the count; it never reaches 2, and the message for
    // two calls is not logged.
    EXPECT_EQ(lc().missed_calls, 0);
    EXPECT_THAT(line.logText(), Not(HasSubstr("You have missed 2 call(s).")));

    // A link planted at the file's place is not followed: the file is not written and the
    // count goes on.
    const std::string path = line.path("/tmp/call_log_p0");
    const std::string target = line.path("/etc/target");
    // The first two calls left a regular file here, and a link cannot be created over an existing
    // name.
    std::filesystem::remove(path);
    std::ofstream(target) << "kept";
    std::filesystem::create_symlink(target, path);
    endCall(CALL_INCOMING, LCStateRinging);
    endCall(CALL_INCOMING, LCStateRinging);
    // The count was 0 before the link, so 2 means that neither of the last two ends cleared it.
    EXPECT_EQ(lc().missed_calls, 2);
    EXPECT_THAT(line.logText(), HasSubstr("You have missed 2 call(s)."));
    EXPECT_EQ(line.fileText("/etc/target"), "kept");
    // Listing the logs hands out the line's own list, not a copy, and clears the count even though
    // the file could not be written.
    EXPECT_EQ(tessivo_core_list_call_logs(&lc()), &lc().call_logs);
    EXPECT_EQ(lc().missed_calls, 0);
}

TEST(CallLogFile, ALongRootStillGetsItsFile) {
    // The unit's path is 16 characters; under a root of 60 more the file goes to its place.
    onu::testing::TempDir base;
    const std::string deep = base.str() + "/" + std::string(60, 'r');
    std::filesystem::create_directories(deep);
    // TMPDIR has to be set before the WholeLine is built, as the line makes its root then.
    // Destruction runs backwards: line, variable, directory.
    onu::testing::ScopedEnv tmpdir("TMPDIR", deep);
    WholeLine line;
    EXPECT_EQ(tessivo_call_log_path(0), line.root() + "/tmp/call_log_p0");
    EXPECT_EQ(tessivo_call_log_write_file(&line.line(0)), 0);
    EXPECT_TRUE(std::filesystem::exists(line.root() + "/tmp/call_log_p0"));
}

uint32_t word(const uint8_t* block, int offset) {
    // Counters in the block are 32-bit, most significant byte first, at byte offsets.
    return onu::loadBigEndian(block + offset, 4);
}

TEST_F(CallLogTest, StatisticsCountCallsAndAddTheMediaCountersOnce) {
    // Two incoming calls, one missed, give 2, 1, 1, 1 from offset 28 on; three outgoing ones, one
    // aborted, give 3, 2, 2, 1 from offset 44 on.
    endCall(CALL_INCOMING, LCStateConnected, "1001", "1002", 20);
    endCall(CALL_INCOMING, LCStateRinging);
    endCall(CALL_OUTGOING, LCStateConnected, "1001", "1002", 10);
    endCall(CALL_OUTGOING, LCStateHeld);
    endCall(CALL_OUTGOING, LCStateInit);
    uint8_t block[CWMP_LINE_STATUS_SIZE] = {};
    // Every completed call wrote the file, and with it asked for the line status: the
    // statistics of the last call were read then. Reset the saved totals to read afresh.
    std::memset(&cwmpSavedEvtMsg, 0, sizeof cwmpSavedEvtMsg);
    tessivo_call_log_statistics(&lc(), block);
    const struct {
        int offset;
        uint32_t value;
    } counters[] = {{28, 2}, {32, 1}, {36, 1}, {40, 1}, {44, 3},
                    {48, 2}, {52, 2}, {56, 1}, {64, 0}};
    for (const auto& c : counters) EXPECT_EQ(word(block, c.offset), c.value) << c.offset;
    // The durations add up to 20 + 10 = 30; the two seconds above that allow for the clock ticking
    // while the calls end.
    EXPECT_GE(word(block, 68), 30u);
    EXPECT_LE(word(block, 68), 32u);
    // The quality of session 0 as the voice library reports it, and no codec without call.
    const struct {
        int offset;
        uint32_t value;
    } quality[] = {{100, 1}, {104, 30}, {108, 6},  {112, 6}, {116, 30},
                   {120, 8}, {124, 8},  {128, 25}, {144, 2}, {148, 1}};
    for (const auto& q : quality) EXPECT_EQ(word(block, q.offset), q.value) << q.offset;
    EXPECT_EQ(block[132], 0);

    // The library's counters stay the same between the two requests: they were counted
    // by the earlier reads already and add nothing.
    const uint32_t before = word(cwmpSavedEvtMsg.bytes, 4 + 8);
    uint8_t again[CWMP_LINE_STATUS_SIZE] = {};
    tessivo_call_log_statistics(&lc(), again);
    EXPECT_EQ(word(again, 8), before);
    EXPECT_EQ(word(cwmpSavedEvtMsg.bytes, 4 + 8), before);

    // A new call's session counts whole.
    Party caller("1001"), callee("1002");
    lc().call[0] = tessivo_call_new_outgoing(&lc(), caller.record, callee.record);
    // A call id different from the one read before marks a new session, so the library's unchanged
    // counters are added once more.
    lc().call[0]->cid = 42;
    uint8_t during[CWMP_LINE_STATUS_SIZE] = {};
    tessivo_call_log_statistics(&lc(), during);
    // The parts agree with the total: 1490 at offset 12 and 10 at offset 24 make the 1500 at
    // offset 8.
    EXPECT_EQ(word(during, 8), before + 1500);
    EXPECT_EQ(word(during, 12) - word(again, 12), 1490u);
    EXPECT_EQ(word(during, 24) - word(again, 24), 10u);
    // Asking again during the same call must not add another 1500.
    tessivo_call_log_statistics(&lc(), during);
    EXPECT_EQ(word(during, 8), before + 1500);
    lc().call[0]->state = LCStateConnected;
    tessivo_core_end_call(&lc(), 0);
    lc().call[0] = nullptr;

    // The call counts are taken from the log list at each request, not from the saved totals, so
    // they drop to 0 with the list.
    tessivo_call_logs_free_all(&lc());
    uint8_t empty[CWMP_LINE_STATUS_SIZE] = {};
    tessivo_call_log_statistics(&lc(), empty);
    EXPECT_EQ(word(empty, 28), 0u);
    EXPECT_EQ(word(empty, 44), 0u);
}

}  // namespace
