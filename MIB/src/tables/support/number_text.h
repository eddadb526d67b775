// Numbers read from texts that tools and the device configuration print.
//
// The texts come from outside the plug-in (the PoE tool's output, device configuration
// values, a Large String an OLT wrote), so a reader never fails and never overflows: it
// takes what stands at the start of the text, as the C library's readers would, and
// saturates where they would have no defined result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace omci_plugin {

// The decimal number at the start of `text`: blanks skipped, an optional sign, then digits
// (0 when there are none). The magnitude saturates at 4294967295.
std::int64_t leadingDecimal(std::string_view text);

// The number at the start of `text` in C notation: decimal, hexadecimal after "0x", octal
// after a leading 0 (0 when there is none). Saturates at the bounds of a 32-bit int.
std::int32_t leadingCNumber(std::string_view text);

// `value` in signed decimal. (Plug-ins write numbers with this rather than std::to_string,
// whose inline tables would leave the plug-in as exported symbols.)
std::string decimalText(long long value);

}  // namespace omci_plugin
