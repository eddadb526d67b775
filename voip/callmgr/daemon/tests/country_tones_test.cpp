// Country parameters: the tone records of the six countries with tables of their own, byte
// for byte as the voice library receives them (its journal decodes the big-endian words),
// in loading order, with impedance and ring cadence; other countries go to the library.
#include "callmgr/country_tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "callmgr/debug_mask.h"
#include "callmgr/voip_ports.h"
#include "onu/testing/file_text.h"
#include "onu/testing/scoped_env.h"
#include "onu/testing/temp_root.h"
#include "voicesim.h"

namespace {

using Lines = std::vector<std::string>;

// "tone type segments cadence count frequencies levels", cadence and frequencies
// comma-separated: the journal line of that tone record.
std::string toneLine(const std::string& spec) {
    // For example "27 0 2 200,200,200,10000 1 425,425 2" is tone 27, type 0, 2 segments, with
    // cadence [200,200,200,10000,0,0,0,0,0], a frequency count of 1, frequencies [425,425,0,0] and
    // levels [7,7,0,0]. The count is written as given and not derived from the list, so the two
    // may differ.
    std::istringstream in(spec);
    int tone, type, segments, count, levels;
    // The lists are read as single words, so they must hold no blanks; a blank would shift every
    // field after it.
    std::string cadence, frequency;
    in >> tone >> type >> segments >> cadence >> count >> frequency >> levels;
    // Fills a list with zeros to the fixed length of the journal's array. The entries are counted
    // as commas plus one: "2000,0" has two, so seven zeros follow for a cadence of nine.
    auto padded = [](const std::string& list, int size) {
        std::string out = "[" + list;
        for (int i = static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1; i < size;
             ++i) {
            out += ",0";
        }
        return out + "]";
    };
    // The specification gives just the number of levels; each of them is 7, and there is at least
    // one.
    std::string level = "7";
    for (int i = 1; i < levels; ++i) level += ",7";
    // The country here stays 13 whichever country is being loaded, because the tables are written
    // over the tone set selected as 13.
    return "\"call\":\"vnh_SetUpdateTone\",\"country\":13,\"tone\":" + std::to_string(tone) +
           ",\"record\":{\"type\":" + std::to_string(type) +
           ",\"segments\":" + std::to_string(segments) + ",\"cadence\":" + padded(cadence, 9) +
           ",\"frequencies\":" + std::to_string(count) + ",\"frequency\":" + padded(frequency, 4) +
           ",\"level\":" + padded(level, 4) + ",\"nonzero_tail_words\":0}}";
}

// Runs the country update against the simulated voice library and returns the calls it made, so
// that a test can compare them as a whole list.
class CountryTonesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two ports are the reason why a ring cadence, where one is expected, appears once for
        // chid 0 and once for chid 1.
        g_MaxVoIPPorts = 2;
        qlx_debug_mask = 0;
        voicesim_reset();
    }
    // What the voice library was asked, without the time stamps.
    Lines update(int country, int ringCadence) {
        // The update reads its parameters from this block. Only the country at byte 20 and the
        // ring cadence at byte 26 are filled in; the rest stays zero.
        uint8_t base[2183] = {};
        base[20] = static_cast<uint8_t>(country);
        base[26] = static_cast<uint8_t>(ringCadence);
        voicesim_reset();
        EXPECT_EQ(qlx_country_para_update(base), 0);
        Lines calls;
        // Keeps each line from its "call" field to the end, which cuts off the time stamp in
        // front; lines without that field are skipped.
        for (const std::string& line : onu::testing::linesOf(onu::testing::readFile(journal))) {
            const std::size_t call = line.find("\"call\"");
            if (call != std::string::npos) calls.push_back(line.substr(call, line.size() - call));
        }
        voicesim_reset();
        // One test calls update several times, so the journal is removed to keep these calls out
        // of the next result.
        std::filesystem::remove(journal);
        return calls;
    }
    // Builds an expected line in the same cut form: it starts at the "call" field and ends with
    // the brace of an object whose opening brace was cut off.
    static std::string call(const std::string& name, const std::string& args) {
        return "\"call\":\"" + name + "\"," + args + "}";
    }

    // The order of these members matters: the journal's path is made from the directory, and the
    // environment variable from the path.
    onu::testing::TempDir dir;
    std::string journal = (dir.path() / "voice.journal").string();
    onu::testing::ScopedEnv journalEnv{"VOICE_JOURNAL", journal};
};

TEST_F(CountryTonesTest, OwnTablesAreLoadedToneByTone) {
    // One country with the calls it must cause, in order: the tone set, the calls in before, the
    // tones, the calls in after.
    struct Case {
        int country;
        int ringCadence;
        Lines before;  // calls between selecting the tone set and the tones
        std::vector<std::string> tones;
        Lines after;
    };
    const std::string russianWaiting = "27 0 2 200,200,200,10000 1 425,425 2";
    // The ring cadence byte counts only in some cases. Country 13 sets 1000 ms on and 4000 ms off
    // on both ports for value 8 but not for 3, country 18 does so for 2, and country 15 makes no
    // such call even for 8.
    const Case cases[] = {
        {13,
         3,
         {},
         {"12 0 1 2000,0 1 425 1", "16 0 1 1000,4000 1 425 1", "17 0 1 350,350 1 425 1",
          "18 0 1 200,200 1 425 1", russianWaiting, "50 0 1 1000,4000 1 425 1",
          "14 0 1 1000,1000 1 425 1"},
         {}},
        {13,
         8,
         {},
         {"12 0 1 2000,0 1 425 1", "16 0 1 1000,4000 1 425 1", "17 0 1 350,350 1 425 1",
          "18 0 1 200,200 1 425 1", russianWaiting, "50 0 1 1000,4000 1 425 1",
          "14 0 1 1000,1000 1 425 1"},
         {call("vnh_SetSlicRingCadence", "\"chid\":0,\"on_ms\":1000,\"off_ms\":4000"),
          call("vnh_SetSlicRingCadence", "\"chid\":1,\"on_ms\":1000,\"off_ms\":4000")}},
        {14,
         0,
         {call("vnh_SetCountryImpedance", "\"country\":9")},
         {"12 0 1 2000,0 1 425 1", "16 0 1 1500,3000 1 425 1", "17 0 1 200,200 1 425 1",
          "18 0 3 200,200,200,200,200,600 1 425 1", "27 0 2 175,175,175,3500 1 425,425 2",
          "50 0 1 1000,100 1 425 1", "14 0 1 1000,1000 1 425 1"},
         {}},
        {15,
         8,
         {},
         {"12 0 1 2000,0 2 400,425 2", "16 1 2 400,200,400,2000 2 400,25 2",
          "17 0 1 750,750 1 400 1", "18 0 1 250,250 1 400 1", "27 0 2 200,100,200,7500 1 400,400 2",
          "50 0 1 2800,200 1 400 1", "37 0 2 250,250,250,3250 1 400,400 2",
          "14 0 1 2800,200 1 400 1"},
         {}},
        {16,
         0,
         {},
         {"12 0 1 2000,0 1 425 1", "16 0 1 1000,4000 1 425 1", "17 0 1 500,500 1 425 1",
          "18 0 1 200,200 1 425 1", "27 0 2 200,200,200,10000 1 425,425 2",
          "50 0 1 1000,4000 1 425 1", "14 0 1 1000,1000 1 425 1"},
         {}},
        {18,
         2,
         {},
         {"12 0 1 2000,0 1 425 1", "16 0 1 1000,4000 1 425 1", "17 0 1 250,250 1 425 1",
          "18 0 2 750,250,250,250 1 425,425 1", "27 0 2 60,250,60,9000 1 425 2",
          "50 0 1 1000,4000 1 425 1", "14 0 1 1000,1000 1 425 1"},
         {call("vnh_SetSlicRingCadence", "\"chid\":0,\"on_ms\":1000,\"off_ms\":4000"),
          call("vnh_SetSlicRingCadence", "\"chid\":1,\"on_ms\":1000,\"off_ms\":4000")}},
        {19,
         0,
         {call("vnh_SetCountryImpedance", "\"country\":20")},
         {"12 0 1 2000,0 1 400 1", "16 0 2 400,200,400,2000 2 400,450 2", "17 0 1 500,500 1 400 1",
          "18 0 1 250,250 1 400 1", "27 0 3 200,3000,200,3000,200,3000 1 400 1",
          "50 0 1 1000,100 1 400 1", "14 0 1 1000,1000 1 400 1"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("country " + std::to_string(c.country));
        Lines expected = {call("vnh_SetCountryTone", "\"country\":13")};
        expected.insert(expected.end(), c.before.begin(), c.before.end());
        for (const std::string& tone : c.tones) expected.push_back(toneLine(tone));
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        // Whole lists are compared, so a missing, extra or reordered call fails as well as a wrong
        // value.
        EXPECT_EQ(update(c.country, c.ringCadence), expected);
    }
}

// 17 lies between countries with tables of their own, and 20 just after the last of them. They get
// the common tone set and then the library's call with their own number; ring cadence 8 must add
// nothing here.
TEST_F(CountryTonesTest, OtherCountriesUseTheLibrarysParameters) {
    for (const int country : {17, 20, 200}) {
        SCOPED_TRACE(country);
        EXPECT_EQ(update(country, 8),
                  (Lines{call("vnh_SetCountryTone", "\"country\":13"),
                         call("vnh_SetCountry", "\"country\":" + std::to_string(country))}));
    }
}

}  // namespace
