// Settings of the unit that plug-ins take default values from.
//
// Each setting has a factory value and may be given another one in the environment of the
// framework's process; a value that does not fit the row field it fills is refused with a
// message on standard error, and the factory value is used.
//
//   OMCI_SUPERUSER_PASSWORD   the initial superuser password of the web interface
//                             (factory value "quartz"), default of the web-access key
//   OMCI_LOCAL_DOMAIN         the default local domain name (factory value "lan"), default
//                             of the LAN domain name and what a LAN reset configures
#pragma once

#include <cstddef>
#include <string>

namespace omci_plugin {

// The initial superuser password, at most `maxLength` characters.
std::string superuserDefaultPassword(std::size_t maxLength);

// The default local domain name, at most `maxLength` characters.
std::string localDomainName(std::size_t maxLength);

}  // namespace omci_plugin
