// The configuration server stand-in's settings: "name=value" lines written into the
// configuration segment at the fields' offsets, big-endian.
//
// A name is a field of the segment layout, with "lineN." in front of the fields of a line
// record, "lineN.proxyK." in front of those of a proxy block, and "[i]" behind the
// element index of a repeated field:
//
//   rfc_flags=0x400            ring_on_ms[3]=400          line1.sip_port=5062
//   line0.proxy1.host=sip.example.net                     line0.one_key_dial[2]=100
//
// Numbers are decimal or 0x hexadecimal and may be negative (stored in two's complement);
// a text is the rest of the line (a carriage return at its end is dropped) and may fill
// its field up to the last byte. Empty lines and lines starting with '#' are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cfgserver {

enum class Outcome { Applied, Ignored, Rejected };

// Applies one line to `segment` (`size` bytes, `lines` line records); on Rejected,
// `error` says why and nothing was written.
Outcome applySetting(uint8_t* segment, std::size_t size, int lines, std::string_view line,
                     std::string& error);

}  // namespace cfgserver
