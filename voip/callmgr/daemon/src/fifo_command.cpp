// The commands of the control FIFO, as text.
#include "callmgr/fifo_command.h"

namespace callmgr {
namespace {

// Turns control FIFO text into command kinds and values without running anything. A token is
// sorted by its length: one character is a line digit or a letter of kSingle, two characters may
// be a prefixed command, and other non-empty text is taken as a string of keys. Product test
// requests are matched against a whole first line instead.
struct SingleCommand {
    char letter;
    FifoCommandKind kind;
};

// Letters are case-sensitive: 'x' and 'X' share a kind, but 't' and 'T' or 'i' and 'I' do not.
constexpr SingleCommand kSingle[] = {
    {'s', FifoCommandKind::offHook},
    {'e', FifoCommandKind::onHook},
    {'q', FifoCommandKind::quit},
    {'x', FifoCommandKind::restart},
    {'X', FifoCommandKind::restart},
    {'w', FifoCommandKind::sipRestart},
    {'b', FifoCommandKind::bridge},
    {'i', FifoCommandKind::registerLine0},
    {'d', FifoCommandKind::dumpTransactions},
    {'c', FifoCommandKind::debugConsole},
    {'g', FifoCommandKind::debugLogFile},
    {'k', FifoCommandKind::kernelDebug},
    {'t', FifoCommandKind::tapiDebugOn},
    {'T', FifoCommandKind::tapiDebugOff},
    {'a', FifoCommandKind::ledTest},
    {'L', FifoCommandKind::updateLed},
    {'I', FifoCommandKind::interfaceInfo},
    {'v', FifoCommandKind::version},
    {'h', FifoCommandKind::help},
};

constexpr std::string_view kProductTestEnable = "producttest enable";
constexpr std::string_view kProductTestDisable = "producttest disable";

}  // namespace

const char* const kFifoHelpLines[13] = {
    "solar ver is 02",
    "x , Restart VoIP",
    "s , OFFHOOK",
    "e , On HOOK",
    "r , flash update",
    "d , dump_transaction ",
    "g , enable debug to log file ",
    "c , enable debug to console",
    "b , reset statistics",
    "f , display statistics",
    "v , call mgnt version",
    "r , update IVR ",
    "I , show voip interface ",
};

const char* const kFifoVersionText = "2011/10/12 , QLX, for VOIP SDK 1.5";

FifoCommand classifyFifoToken(std::string_view token) {
    if (token.size() == 1) {
        const char c = token[0];
        if (c >= '0' && c <= '3') return {FifoCommandKind::selectLine, c - '0'};
        for (const SingleCommand& command : kSingle)
            if (command.letter == c) return {command.kind, 0};
        return {};
    }
    if (token.size() == 2) {
        // A pair with another first character, such as "12", drops out of the switch and becomes a
        // key string.
        switch (token[0]) {
            case 'e':
                return {FifoCommandKind::dspEvent, 0};
            case 'n':
                if (token[1] == '0') return {FifoCommandKind::ipChange, 0};
                if (token[1] == '1') return {FifoCommandKind::linkChange, 0};
                return {};
            case 'd':
                // The value is the byte less 48: "d5" gives 5, "d:" gives 10 and "dC" gives 19. It
                // is not range-checked here; runFifoCommand passes it through validLineKey.
                return {FifoCommandKind::key, static_cast<unsigned char>(token[1]) - 48};
            case 'f':
                if (token[1] >= '0' && token[1] <= '2')
                    return {FifoCommandKind::fax, token[1] - '0'};
                return {};
            default:
                break;
        }
    }
    if (token.empty()) return {};
    return {FifoCommandKind::keyString, 0};
}

// The match is exact, so a trailing space already gives -1, the answer for neither request.
int productTestRequest(std::string_view firstLine) {
    if (firstLine == kProductTestEnable) return 1;
    if (firstLine == kProductTestDisable) return 0;
    return -1;
}

// '.' gives 10 and '#' gives 11; other non-digits, '*' included, give -1.
int keyStringButton(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '.') return 10;
    if (c == '#') return 11;
    return -1;
}

bool validLineKey(int key) {
    return (key >= 0 && key <= 11) || key == 19 || key == 20;
}

}  // namespace callmgr
