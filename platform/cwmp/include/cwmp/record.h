// The TR-069 record the call manager and the TR-069 client exchange: 640 bytes, 32-bit words
// big-endian as on the unit. An event code, three 152-byte line status blocks (one per FXS
// port) and a 180-byte line-test block. The fields are named here as cwmp_client prints
// them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cwmp {

inline constexpr std::size_t kRecordSize = 640;
inline constexpr std::size_t kPorts = 3;
inline constexpr std::size_t kBlockSize = 152;
inline constexpr std::size_t kTestBlock = 460;

// The line status block of port `port` starts here.
constexpr std::size_t blockOffset(std::size_t port) {
    return 4 + kBlockSize * port;
}

enum class Kind { Word, Text };

struct Field {
    std::size_t offset;
    const char* name;
    Kind kind = Kind::Word;
    std::size_t size = 4;
};

// Line status block, offsets within the block.
inline constexpr Field kLineStatusFields[] = {
    {8, "packets_sent"},
    {12, "packets_received"},
    {16, "bytes_sent"},
    {20, "bytes_received"},
    {24, "packets_lost"},
    {28, "incoming_calls_received"},
    {32, "incoming_calls_answered"},
    {36, "incoming_calls_connected"},
    {40, "incoming_calls_failed"},
    {44, "outgoing_calls_attempted"},
    {48, "outgoing_calls_answered"},
    {52, "outgoing_calls_connected"},
    {56, "outgoing_calls_failed"},
    {64, "reset_statistics"},
    {68, "total_call_time"},
    {72, "service_flags"},
    {100, "receive_packet_loss_rate"},
    {104, "round_trip_delay"},
    {108, "receive_jitter"},
    {112, "far_end_jitter"},
    {116, "round_trip_delay_current"},
    {120, "receive_jitter_average"},
    {124, "far_end_jitter_average"},
    {128, "round_trip_delay_average"},
    {132, "codec", Kind::Text, 12},
    {144, "jitter_buffer_underruns"},
    {148, "jitter_buffer_overruns"},
};

// Line-test block, offsets within the record.
inline constexpr Field kLineTestFields[] = {
    {460, "request"},        {464, "kind"},    {600, "port_test_requested"},
    {608, "port_test_flag"}, {616, "state0"},  {620, "state1"},
    {624, "select0"},        {628, "select1"}, {632, "result0"},
    {636, "result1"},
};

}  // namespace cwmp
