// IPv4 addresses held in rows as 32-bit numbers, written as dotted text.
#pragma once

#include <cstdint>
#include <string>

namespace omci_plugin {

// "192.168.1.1" for 0xC0A80101: the most significant byte first.
std::string dottedAddress(std::uint32_t address);

}  // namespace omci_plugin
