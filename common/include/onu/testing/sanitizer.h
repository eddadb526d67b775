// Test support: whether the tree is built with AddressSanitizer, whose shadow memory and
// quarantine make a program's memory figures no measure of the program itself.
#pragma once

namespace onu::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace onu::testing
