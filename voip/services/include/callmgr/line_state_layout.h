// Layout of the line-state share, the shared memory the OMCI side reads.
//
// Every item has a code (0 to 43), an offset for line 0, a width, a per-line stride and
// a rule that says how a new value is merged into the stored one. Integers are big-endian
// and unaligned; texts are NUL-padded. The table is the format the OMCI side relies on:
// the writer (voip_line_state_share_id_set) and the dump tool both read it from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace callmgr::line_state {

// How a value is merged into an item.
enum class Rule : uint8_t {
    Set,        // store the value
    Copy,       // bounded text copy, NUL-padded, no terminator added
    Max,        // store when greater than the stored value (unsigned)
    Increment,  // add one; the value is not read
    Add,        // add the 32-bit value
    Add16,      // add the 16-bit value
};

struct Item {
    uint8_t code;
    uint16_t offset;  // line 0
    uint8_t width;    // bytes: 1, 2 or 4 for numbers, the text size for Copy
    uint8_t stride;   // per line
    Rule rule;
    const char* name;
};

inline constexpr std::size_t kSegmentSize = 10481;
inline constexpr std::size_t kUsedSize = 1152;
// 32-bit word into which the call manager ORs kCodecSupport when it attaches.
inline constexpr std::size_t kCodecSupportListOffset = 844;
inline constexpr uint32_t kCodecSupport = 0x4ff;
// Key id of ftok on kKeyPath.
inline constexpr int kKeyId = 64;
inline constexpr const char* kKeyPath = "/bin/VoIP_pelagon";

// Indexed by code.
inline constexpr Item kItems[] = {
    {0, 150, 2, 62, Rule::Set, "codec_used"},
    {1, 152, 1, 62, Rule::Set, "voice_server_status"},
    {2, 153, 1, 62, Rule::Set, "line_state"},
    {3, 154, 2, 62, Rule::Set, "packet_period_session0"},
    {4, 156, 2, 62, Rule::Set, "packet_period_session1"},
    {5, 158, 25, 62, Rule::Copy, "remote_media_session0"},
    {6, 183, 25, 62, Rule::Copy, "remote_media_session1"},
    {7, 208, 1, 62, Rule::Set, "item7"},
    {8, 209, 1, 62, Rule::Set, "item8"},
    {9, 274, 4, 20, Rule::Set, "failed_outgoing_calls"},
    {10, 278, 4, 20, Rule::Max, "max_call_setup_ms"},
    {11, 282, 4, 20, Rule::Increment, "calls_ended_with_status"},
    {12, 286, 4, 20, Rule::Increment, "abandoned_dialling"},
    {13, 290, 4, 20, Rule::Max, "max_offhook_ms"},
    {14, 314, 4, 24, Rule::Add, "rtp_stat14"},
    {15, 318, 4, 24, Rule::Add, "rtp_stat15"},
    {16, 322, 4, 24, Rule::Max, "rtp_stat16"},
    {17, 326, 4, 24, Rule::Max, "rtp_stat17"},
    {18, 330, 4, 24, Rule::Add16, "jitter_buffer_overruns"},
    {19, 334, 4, 24, Rule::Add16, "jitter_buffer_underruns"},
    {20, 362, 4, 52, Rule::Increment, "item20"},
    {21, 366, 4, 52, Rule::Increment, "invite_received"},
    {22, 370, 4, 52, Rule::Increment, "invite_retransmission_received"},
    {23, 374, 4, 52, Rule::Increment, "other_request_received"},
    {24, 378, 4, 52, Rule::Increment, "request_retransmission_received"},
    {25, 382, 4, 52, Rule::Increment, "response_received"},
    {26, 386, 4, 52, Rule::Increment, "response_retransmission_received"},
    {27, 390, 4, 52, Rule::Increment, "invite_sent"},
    {28, 394, 4, 52, Rule::Increment, "invite_retransmission_sent"},
    {29, 398, 4, 52, Rule::Increment, "other_request_sent"},
    {30, 402, 4, 52, Rule::Increment, "request_retransmission_sent"},
    {31, 406, 4, 52, Rule::Increment, "response_sent"},
    {32, 410, 4, 52, Rule::Increment, "invite_response_resent"},
    {33, 466, 4, 20, Rule::Increment, "unreachable_destination"},
    {34, 470, 4, 20, Rule::Increment, "item34"},
    {35, 474, 4, 20, Rule::Increment, "calls_failed_timeout"},
    {36, 478, 4, 20, Rule::Increment, "calls_failed_other"},
    {37, 482, 4, 20, Rule::Increment, "registration_failures"},
    {38, 146, 1, 1, Rule::Set, "item38"},
    {39, 144, 1, 1, Rule::Set, "hook_state"},
    {40, 0, 40, 40, Rule::Copy, "item40"},
    {41, 80, 32, 32, Rule::Copy, "item41"},
    {42, 210, 2, 62, Rule::Set, "item42"},
    {43, 148, 1, 1, Rule::Set, "item43"},
};

inline constexpr unsigned kCodeCount = sizeof kItems / sizeof kItems[0];

// Lines the layout has room for.
inline constexpr int kLines = 2;

// Offset of an item for `line`.
constexpr std::size_t itemOffset(const Item& item, int line) {
    return item.offset + static_cast<std::size_t>(line) * item.stride;
}

namespace layout_checks {
constexpr bool itemsFitTheirPlace() {
    for (unsigned code = 0; code < kCodeCount; ++code) {
        const Item& item = kItems[code];
        if (item.code != code) return false;
        if (itemOffset(item, kLines - 1) + item.width > kUsedSize) return false;
    }
    return true;
}
static_assert(itemsFitTheirPlace(), "items are indexed by code and lie in the used part");
}  // namespace layout_checks

}  // namespace callmgr::line_state
