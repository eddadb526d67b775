// The commands of the control FIFO "/var/run/doroz_odevera.fifo", as text.
//
// Each line written to the FIFO is one command token. classifyFifoToken() tells which
// command a token is, without running it: a single character (line selection, hook,
// restarts, debug switches, LED tests, help), two characters starting with 'e', 'n', 'd'
// or 'f' (DSP event check, IP and link change, one key, fax switch), or else a string of
// key presses. The production test is asked for by the first line of a read alone
// ("producttest enable" / "producttest disable").
#pragma once

#include <string_view>

namespace callmgr {

enum class FifoCommandKind {
    ignored,           // a character or form without meaning
    selectLine,        // "0" to "3": value = the line
    offHook,           // "s"
    onHook,            // "e"
    quit,              // "q"
    restart,           // "x", "X"
    sipRestart,        // "w"
    bridge,            // "b": register through the LAN bridge br0
    registerLine0,     // "i"
    dumpTransactions,  // "d"
    debugConsole,      // "c"
    debugLogFile,      // "g"
    kernelDebug,       // "k"
    tapiDebugOn,       // "t"
    tapiDebugOff,      // "T"
    ledTest,           // "a"
    updateLed,         // "L"
    interfaceInfo,     // "I"
    version,           // "v"
    help,              // "h"
    dspEvent,          // "e" and any character
    ipChange,          // "n0"
    linkChange,        // "n1"
    key,               // "d" and a character: value = the character's code minus 48
    fax,               // "f0", "f1", "f2": value = 0, 1, 2
    keyString,         // any other token: key presses
};

struct FifoCommand {
    FifoCommandKind kind = FifoCommandKind::ignored;
    int value = 0;
};

FifoCommand classifyFifoToken(std::string_view token);

// The production-test request of a read's first line: 1 enable, 0 disable, -1 neither.
int productTestRequest(std::string_view firstLine);

// One character of a key string: the key code of CallDigitEdit ('1'-'9' the digit, '0'
// 0, '.' the star key 10, '#' 11), or -1 for a character that is no button.
int keyStringButton(char c);

// True for the key codes CallDigitEdit handles: 0-9, 10 '*', 11 '#', 19 flash, 20 dial now.
bool validLineKey(int key);

// The help lines of "h", in order.
extern const char* const kFifoHelpLines[13];
// The version text of "v".
extern const char* const kFifoVersionText;

}  // namespace callmgr
