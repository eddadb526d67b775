// Handler names by message-handler kind.
#include "sua_callback_names.h"

#include <array>

#include "sipcore/context.h"

namespace {

// Gives the trace code a printable handler name for each message-handler kind, looked up by
// position. An entry's index is the kind's number, so the order must follow the numbering in
// sipcore/context.h: a name inserted in the middle would shift all later ones. Too many entries
// fail to compile, but too few leave nulls at the end without a warning. Several kinds share a
// name where one handler serves them, as 16 and 17 both give "cb_snd123456xx"; the null entries
// are kinds without a name.
constexpr std::array<const char*, SIPC_CALLBACK_KINDS> kNames{
    "cb_sndinvite",               // 0
    "cb_sndreq_retransmission",   // 1
    "cb_sndack",                  // 2
    nullptr,                      // 3
    "cb_rcv1xx",                  // 4
    "cb_rcv2xx",                  // 5
    "cb_rcvresp_retransmission",  // 6
    "cb_rcv3xx",                  // 7
    "cb_rcv4xx",                  // 8
    "cb_rcv5xx",                  // 9
    "cb_rcv6xx",                  // 10
    "cb_rcvresp_retransmission",  // 11
    "cb_rcvinvite",               // 12
    "cb_rcvreq_retransmission",   // 13
    "cb_rcvack",                  // 14
    "cb_rcvack2",                 // 15
    "cb_snd123456xx",             // 16
    "cb_snd123456xx",             // 17
    "cb_sndresp_retransmission",  // 18
    "cb_snd123456xx",             // 19
    "cb_snd123456xx",             // 20
    "cb_snd123456xx",             // 21
    "cb_snd123456xx",             // 22
    "cb_sndresp_retransmission",  // 23
    "cb_sndregister",             // 24
    "cb_sndbye",                  // 25
    "cb_sndoptions",              // 26
    "cb_sndinfo",                 // 27
    "cb_sndcancel",               // 28
    "cb_sndnotify",               // 29
    "cb_sndsubscribe",            // 30
    "cb_sndunkrequest",           // 31
    "cb_sndreq_retransmission",   // 32
    "cb_rcv1xx",                  // 33
    "cb_rcv2xx",                  // 34
    "cb_rcvresp_retransmission",  // 35
    "cb_rcv3xx",                  // 36
    "cb_rcv4xx",                  // 37
    "cb_rcv5xx",                  // 38
    "cb_rcv6xx",                  // 39
    "cb_rcvresp_retransmission",  // 40
    "cb_rcvregister",             // 41
    "cb_rcvunkrequest",           // 42
    "cb_rcvunkrequest",           // 43
    "cb_rcvunkrequest",           // 44
    "cb_rcvcancel",               // 45
    "cb_rcvunkrequest",           // 46
    "cb_rcvunkrequest",           // 47
    "cb_rcvunkrequest",           // 48
    "cb_rcvreq_retransmission",   // 49
    "cb_snd123456xx",             // 50
    "cb_snd123456xx",             // 51
    "cb_sndresp_retransmission",  // 52
    "cb_snd123456xx",             // 53
    "cb_snd123456xx",             // 54
    "cb_snd123456xx",             // 55
    "cb_snd123456xx",             // 56
    "cb_sndresp_retransmission",  // 57
    nullptr,                      // 58
    nullptr,                      // 59
};

}  // namespace

// The range is tested before the cast, so a negative kind cannot turn into a huge index. Kind 4
// gives "cb_rcv1xx"; -1, SIPC_CALLBACK_KINDS and an unnamed kind such as 3 all give null, which
// the caller has to expect.
const char* sua_callback_name(int kind) {
    return kind >= 0 && kind < SIPC_CALLBACK_KINDS ? kNames[static_cast<std::size_t>(kind)]
                                                   : nullptr;
}
