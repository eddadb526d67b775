// The configuration segment client against the configuration server stand-in, run as a
// process: every field written by the server and read back from the client's copy, the
// client started before the server, rewrites and updates, failures.
#include "callmgr/flash_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "onu/testing/child_process.h"
#include "onu/testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
namespace flash = callmgr::flash;
using namespace std::chrono_literals;
using onu::testing::ChildProcess;

// One element of a field, for one line and proxy block, and the value given to it.
struct Place {
    // Points to an entry of flash::kFields. line and proxy stay 0 where the field's scope has no
    // use for them, and only one of number and text is filled, depending on the field's type.
    const flash::Field* field;
    int line;
    int proxy;
    int index;
    std::string key;
    uint32_t number = 0;
    std::string text;
};

// Every element of every field of a unit with `lines` lines, each with its own value:
// numbers that use the field's whole width, texts that differ per place (a few fill their
// field to the last byte).
std::vector<Place> everyPlace(int lines) {
    std::vector<Place> places;
    // A fixed seed gives the same values in each run, so a failing key can be reproduced. The
    // multiplication below wraps, which unsigned arithmetic allows.
    uint32_t seed = 0x9e3779b9u;
    for (const flash::Field* field : flash::kFields) {
        const int lineCount = field->scope == flash::Scope::Segment ? 1 : lines;
        const int proxyCount = field->scope == flash::Scope::Proxy ? 2 : 1;
        for (int line = 0; line < lineCount; ++line) {
            for (int proxy = 0; proxy < proxyCount; ++proxy) {
                for (int index = 0; index < field->count; ++index) {
                    Place place{field, line, proxy, index, "", 0, ""};
                    // The key follows the scope: a segment field has just its name, a line field
                    // gives "line1.sip_port" and a proxy field "line0.proxy1.host". An index is
                    // added only when the field has more than one element.
                    if (field->scope != flash::Scope::Segment) {
                        place.key += "line" + std::to_string(line) + ".";
                    }
                    if (field->scope == flash::Scope::Proxy) {
                        place.key += "proxy" + std::to_string(proxy) + ".";
                    }
                    place.key += field->name;
                    if (field->count > 1) place.key += "[" + std::to_string(index) + "]";
                    seed = seed * 1664525u + 1013904223u;
                    if (field->type == flash::Type::Text) {
                        // The number and the key make the text differ from place to place, so a
                        // mixed-up offset shows. Roughly one text in seven is padded to the full
                        // field size, which leaves no byte for a terminator.
                        place.text = std::to_string(seed % 100000) + "-" + place.key;
                        place.text.resize(std::min<std::size_t>(place.text.size(), field->size));
                        if (seed % 7 == 0) place.text.resize(field->size, 'x');
                    } else {
                        // Size 4 is handled apart because shifting a 32-bit value by 32 is
                        // undefined. The top bit is then set: for size 2 the mask is 0xFFFF and
                        // 0x8000 is added, so a lost high byte or an unwanted sign extension
                        // shows.
                        const uint32_t mask =
                            field->size == 4 ? 0xFFFFFFFFu : (1u << (8 * field->size)) - 1;
                        place.number = (seed & mask) | 0x80u << (8 * (field->size - 1));
                    }
                    places.push_back(place);
                }
            }
        }
    }
    return places;
}

std::string settingLine(const Place& place) {
    return place.key + "=" +
           (place.field->type == flash::Type::Text ? place.text : std::to_string(place.number));
}

// The client runs in the test process and the server as its child; they meet through a key made
// from the file bin/VoIP_pelagon below the temporary root.
class FlashClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root.path() / "bin");
        std::ofstream(root.path() / "bin/VoIP_pelagon") << "";
    }
    void TearDown() override {
        // The client lets go first, then the server ends and removes its segment and semaphores;
        // only after that can the lookups below expect to find nothing.
        voip_flash_client_close();
        flash::testing::setPollSleep(nullptr);
        if (server) {
            server->finish();
            server.reset();
        }
        // Nothing of this test may stay behind in the system.
        const key_t key = ftok((root.path() / "bin/VoIP_pelagon").c_str(), 63);
        EXPECT_EQ(shmget(key, 0, 0), -1) << "segment left behind";
        EXPECT_EQ(semget(key, 0, 0), -1) << "semaphores left behind";
    }

  public:
    void startServer(const std::vector<std::string>& args) {
        std::vector<std::string> argv{VOIP_CFGSERVER_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        server = std::make_unique<ChildProcess>(argv);
        ASSERT_EQ(server->readLine(5s), "ready");
    }

  protected:
    std::string ask(const std::string& setting) {
        server->send(setting + "\n");
        // One setting gets one answer line. Silence for five seconds becomes "(nothing)", so that
        // a comparison fails with a readable text.
        return server->readLine(5s).value_or("(nothing)");
    }
    int initClient(int ports) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = voip_flash_client_init(&copy, ports);
        clientOut = testing::internal::GetCapturedStdout();
        clientErr = testing::internal::GetCapturedStderr();
        return result;
    }

    onu::testing::TempRoot root;
    std::unique_ptr<ChildProcess> server;
    uint8_t* copy = nullptr;
    std::string clientOut;
    std::string clientErr;
};

TEST_F(FlashClientTest, EveryFieldWrittenByTheServerIsReadBackFromTheCopy) {
    const std::vector<Place> places = everyPlace(2);
    const fs::path settings = root.path() / "settings.txt";
    {
        std::ofstream out(settings);
        out << "# written by the test\n";
        for (const Place& place : places) out << settingLine(place) << "\n";
    }
    startServer({"-l", "2", "-f", settings.string()});
    ASSERT_EQ(initClient(2), 0) << clientErr;
    // The size is made up of 2923 bytes before the first line and 7558 for each line: 2923 + 2 *
    // 7558 = 18039.
    EXPECT_EQ(clientErr, "voip flash client share size = 18039\n");
    EXPECT_EQ(clientOut, "waiting voip flash server init...)\n");
    ASSERT_EQ(copy, flash::copy());
    ASSERT_EQ(flash::copySize(), 18039u);

    for (const Place& place : places) {
        if (place.field->type == flash::Type::Text) {
            EXPECT_EQ(flash::readText(*place.field, place.line, place.proxy, place.index),
                      place.text)
                << place.key;
        } else {
            EXPECT_EQ(flash::read(*place.field, place.line, place.proxy, place.index), place.number)
                << place.key;
        }
    }

    // The same bytes at the segment's fixed offsets, most significant first.
    auto numberAt = [this](std::size_t offset, int width) {
        // Reads the bytes without the accessors, so a wrong offset or byte order that writing and
        // reading share is caught as well. The bytes 0x12 0x34 give 0x1234.
        uint32_t value = 0;
        for (int i = 0; i < width; ++i) value = (value << 8) | copy[offset + i];
        return value;
    };
    EXPECT_EQ(numberAt(756, 4), flash::read(flash::rfc_flags));
    EXPECT_EQ(numberAt(10481 + 1590, 2), flash::read(flash::sip_port, 1));
    EXPECT_EQ(numberAt(10481 + 773 + 771, 2), flash::read(flash::reg_retry_interval, 1, 1));
    // Element 4 of an array whose elements are 66 bytes apart; only the first character is
    // compared.
    EXPECT_EQ(numberAt(2923 + 7092 + 66 * 4 + 5, 1),
              static_cast<uint8_t>(flash::readText(flash::speed_dial_number, 0, 0, 4)[0]));
    EXPECT_EQ(numberAt(10481 + 7554, 4), flash::read(flash::omci_if_index, 1));
    // everyPlace() set the top bit of this byte, so the value is negative and its sign has to be
    // extended.
    EXPECT_EQ(flash::readSigned(flash::vad_arg7, 1),
              static_cast<int8_t>(numberAt(10481 + 6918, 1)));
}

TEST_F(FlashClientTest, RewritesReachTheCopyAtTheNextUpdate) {
    startServer({});
    ASSERT_EQ(initClient(1), 0) << clientErr;
    EXPECT_EQ(flash::readText(flash::host, 0, 1), "");

    EXPECT_EQ(ask("line0.proxy1.host=sip.example.net"), "ok");
    EXPECT_EQ(ask("rfc_flags=0x400000"), "ok");
    EXPECT_EQ(ask("line0.vad_arg7=-3"), "ok");
    EXPECT_EQ(ask("line1.sip_port=5060"), "error: the unit has 1 line(s)");
    EXPECT_EQ(flash::readText(flash::host, 0, 1), "") << "the copy changes only at an update";

    ASSERT_EQ(voip_flash_client_update(), 0);
    EXPECT_EQ(flash::readText(flash::host, 0, 1), "sip.example.net");
    EXPECT_EQ(flash::rfcFlags(), 0x400000u);
    EXPECT_EQ(flash::readSigned(flash::vad_arg7), -3);

    // Places that name no element read as nothing and take no writes: a line the unit
    // does not have, a negative line, a third proxy block, an index past the field.
    const std::tuple<int, int, int> nowhere[] = {{-1, 0, 0}, {1, 0, 0}, {0, 2, 0},
                                                 {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& [line, proxy, index] : nowhere) {
        flash::writeText(flash::digitmap, "x", line, proxy, index);
        flash::write(flash::port, 1, line, proxy, index);
        EXPECT_EQ(flash::readText(flash::digitmap, line, proxy, index), "");
        EXPECT_EQ(flash::read(flash::port, line, proxy, index), 0u);
    }
    // Existing elements beside those places are still empty, so none of the refused writes was
    // redirected to them.
    EXPECT_EQ(flash::readText(flash::digitmap), "");
    EXPECT_EQ(flash::read(flash::port, 0, 1), 0u);
    EXPECT_EQ(flash::read(flash::ring_on_ms, 0, 0, 8), 0u);

    // The program's own changes live in the copy until the next update.
    flash::write(flash::rfc_flags, 0x20400000u);
    flash::writeText(flash::hotline_number, "5551234");
    EXPECT_EQ(flash::rfcFlags(), 0x20400000u);
    EXPECT_EQ(flash::readText(flash::hotline_number), "5551234");
    ASSERT_EQ(voip_flash_client_update(), 0);
    // The update puts the server's values over the local changes: the flags return to what ask()
    // set, and the number is empty again.
    EXPECT_EQ(flash::rfcFlags(), 0x400000u);
    EXPECT_EQ(flash::readText(flash::hotline_number), "");
}

// The poll hook is a plain function, so the sleeps it records and the fixture it works on have to
// be globals.
std::vector<unsigned> g_sleeps;
FlashClientTest* g_test = nullptr;
void sleepThenStartServer(unsigned seconds) {
    g_sleeps.push_back(seconds);
    // A short real pause replaces the requested seconds. The server starts within the fourth
    // sleep, and startServer() waits for "ready", so the client finds it when it looks again.
    std::this_thread::sleep_for(10ms);
    if (g_sleeps.size() == 4) g_test->startServer({"-l", "2"});
}

TEST_F(FlashClientTest, ClientStartedBeforeTheServerPollsThenAttaches) {
    g_test = this;
    flash::testing::setPollSleep(sleepThenStartServer);
    ASSERT_EQ(initClient(2), 0) << clientErr;
    // Three sleeps of one second and a fourth of three, matching the four numbered messages below.
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{1, 1, 1, 3}));
    EXPECT_EQ(clientOut,
              "waiting voip flash server start... (1)\n"
              "waiting voip flash server start... (2)\n"
              "waiting voip flash server start... (3)\n"
              "waiting voip flash server start... (4)\n"
              "waiting voip flash server init...)\n");
    EXPECT_EQ(ask("line1.sip_port=5062"), "ok");
    ASSERT_EQ(voip_flash_client_update(), 0);
    EXPECT_EQ(flash::read(flash::sip_port, 1), 5062u);
}

TEST_F(FlashClientTest, FailuresAreReportedAndLeaveNoCopy) {
    EXPECT_EQ(voip_flash_client_update(), -1);
    EXPECT_EQ(flash::read(flash::rfc_flags), 0u);

    EXPECT_EQ(initClient(3), -1);

    // A server for one line has a segment too small for two.
    startServer({"-l", "1"});
    // shmget() fails when the existing segment is smaller than the size asked for: one line gives
    // 2923 + 7558 = 10481 bytes, two need 18039.
    EXPECT_EQ(initClient(2), -1);
    EXPECT_THAT(clientErr, testing::HasSubstr("shmget failed: "));
    EXPECT_EQ(flash::copy(), nullptr);

    // ftok() needs an existing file, so without it the client has no key to look for, although the
    // server is still running.
    fs::remove(root.path() / "bin/VoIP_pelagon");
    EXPECT_EQ(initClient(1), -1);
    EXPECT_THAT(clientErr, testing::HasSubstr("ftok failed("));
    // The server removes its segment and semaphores by key, so give it its file back.
    std::ofstream(root.path() / "bin/VoIP_pelagon") << "";
}

}  // namespace
