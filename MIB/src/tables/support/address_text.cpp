// IPv4 addresses held in rows as 32-bit numbers, written as dotted text.
#include "address_text.h"

#include "number_text.h"

namespace omci_plugin {

std::string dottedAddress(std::uint32_t address) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) text += '.';
        text += decimalText((address >> shift) & 0xFFu);
    }
    return text;
}

}  // namespace omci_plugin
