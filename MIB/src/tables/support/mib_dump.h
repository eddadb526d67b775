// Dump lines of a plug-in's dump callback.
//
// A dump prints regardless of the log level: the ME name, then one line per attribute, each
// followed by a newline of its own. Secrets (keys, passwords, shared secrets) are shown as a
// fixed mask, never as their text.
#pragma once

#include <cstddef>

namespace omci_plugin {

// What a dump shows in place of a secret.
inline constexpr const char* kSecretMask = "********";

// Prints the formatted line and a newline.
void dumpLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints `label` followed by the secret mask.
void dumpSecret(const char* label);

// Prints `label`, "0x" and the `count` bytes of `field` as two hexadecimal digits each.
void dumpBytes(const char* label, const char* field, std::size_t count);

}  // namespace omci_plugin
