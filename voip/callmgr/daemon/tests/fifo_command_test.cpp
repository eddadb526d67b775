// Which command a control FIFO token is.
#include "callmgr/fifo_command.h"

#include <gtest/gtest.h>

namespace {

using callmgr::classifyFifoToken;
using Kind = callmgr::FifoCommandKind;

// Tables of tokens show how a control token becomes a command kind and a value, and a second test
// covers the helpers for key characters, key numbers and the product test text. Length matters as
// much as the letter: "d" alone dumps transactions, while "d5" is key 5. The classifier hands on
// key numbers outside the valid range, so a caller has to put them through validLineKey. No line
// or daemon is set up, since the functions are judged by their results alone.
TEST(FifoCommand, TokensByLengthAndFirstCharacter) {
    struct Case {
        const char* token;
        Kind kind;
        int value;
    };
    // The value of a "d" key is its second character less '0', so "d5" gives 5 and "d#" gives 35 -
    // 48 = -13.
    const Case cases[] = {
        {"0", Kind::selectLine, 0},    {"3", Kind::selectLine, 3},
        {"4", Kind::ignored, 0},       {"s", Kind::offHook, 0},
        {"e", Kind::onHook, 0},        {"q", Kind::quit, 0},
        {"x", Kind::restart, 0},       {"X", Kind::restart, 0},
        {"w", Kind::sipRestart, 0},    {"b", Kind::bridge, 0},
        {"i", Kind::registerLine0, 0}, {"d", Kind::dumpTransactions, 0},
        {"c", Kind::debugConsole, 0},  {"g", Kind::debugLogFile, 0},
        {"k", Kind::kernelDebug, 0},   {"t", Kind::tapiDebugOn, 0},
        {"T", Kind::tapiDebugOff, 0},  {"a", Kind::ledTest, 0},
        {"L", Kind::updateLed, 0},     {"I", Kind::interfaceInfo, 0},
        {"v", Kind::version, 0},       {"h", Kind::help, 0},
        {"z", Kind::ignored, 0},       {"*", Kind::ignored, 0},
        {"e1", Kind::dspEvent, 0},     {"ez", Kind::dspEvent, 0},
        {"n0", Kind::ipChange, 0},     {"n1", Kind::linkChange, 0},
        {"n2", Kind::ignored, 0},      {"d5", Kind::key, 5},
        {"d#", Kind::key, -13},        {"f0", Kind::fax, 0},
        {"f2", Kind::fax, 2},          {"f3", Kind::ignored, 0},
        {"12", Kind::keyString, 0},    {"..", Kind::keyString, 0},
        {"123#", Kind::keyString, 0},  {"producttest enable", Kind::keyString, 0},
    };
    for (const Case& c : cases) {
        const callmgr::FifoCommand command = classifyFifoToken(c.token);
        EXPECT_EQ(command.kind, c.kind) << c.token;
        EXPECT_EQ(command.value, c.value) << c.token;
    }
}

TEST(FifoCommand, KeysAndProductTest) {
    EXPECT_EQ(callmgr::keyStringButton('1'), 1);
    EXPECT_EQ(callmgr::keyStringButton('0'), 0);
    EXPECT_EQ(callmgr::keyStringButton('.'), 10);
    EXPECT_EQ(callmgr::keyStringButton('#'), 11);
    EXPECT_EQ(callmgr::keyStringButton('*'), -1);
    for (int key : {0, 9, 10, 11, 19, 20}) EXPECT_TRUE(callmgr::validLineKey(key)) << key;
    // -13 is what "d#" classifies to, and 74 is 'z' less '0' (122 - 48), so stray characters after
    // "d" are refused here.
    for (int key : {-13, -1, 12, 18, 21, 74}) EXPECT_FALSE(callmgr::validLineKey(key)) << key;
    EXPECT_EQ(callmgr::productTestRequest("producttest enable"), 1);
    EXPECT_EQ(callmgr::productTestRequest("producttest disable"), 0);
    EXPECT_EQ(callmgr::productTestRequest("producttest"), -1);
}

}  // namespace
