// Settings of the unit that plug-ins take default values from.
#include "unit_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace omci_plugin {
namespace {

// Looks up the environment on each call and falls back to the factory value when the variable is
// unset or too long; a variable set to nothing counts as set and gives an empty text. The message
// names the variable and the limit, never the refused value, which may be a password.
std::string setting(const char* name, const char* factoryValue, std::size_t maxLength) {
    const char* value = std::getenv(name);
    if (value == nullptr) return factoryValue;
    if (std::strlen(value) > maxLength) {
        std::fprintf(stderr, "%s is longer than %zu characters: the factory value is used\n", name,
                     maxLength);
        return factoryValue;
    }
    return value;
}

}  // namespace

std::string superuserDefaultPassword(std::size_t maxLength) {
    return setting("OMCI_SUPERUSER_PASSWORD", "quartz", maxLength);
}

std::string localDomainName(std::size_t maxLength) {
    return setting("OMCI_LOCAL_DOMAIN", "lan", maxLength);
}

}  // namespace omci_plugin
