// The call manager's private copy of the configuration segment.
//
// The configuration server creates the segment and a set of two semaphores (initialisation
// gate, access lock) under one key. voip_flash_client_init() waits for the server (polling
// every 1 s, then every 3 s, without limit), waits for its gate, attaches the segment read
// only and copies it; voip_flash_client_update() copies it again under the access lock (at
// SIP and configuration restarts, on the main thread). Every reader of the program reads
// the copy, never the segment, field by field through the readers below, which decode the
// big-endian, unaligned fields byte by byte. A few writers change the copy (bit 29 of
// rfc_flags, the hot-line fields); the next update overwrites their changes. Every change
// of the copy (made, updated, written, freed) hands the SIP protocol core the setting it
// keeps of its own: whether user parts escape "#" (rfc_flags bit 0x400000).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#include <string_view>

#include "callmgr/flash_config_layout.h"

extern "C" {
#endif

// Attaches the segment of a unit with `ports` lines and makes the copy; *copy points to it
// afterwards. 0, or -1 after printing why.
int voip_flash_client_init(uint8_t** copy, int ports);

// Copies the segment again under the access lock. 0, or -1 when the lock cannot be taken
// (the previous copy stays).
int voip_flash_client_update(void);

// Frees the copy and detaches the segment.
void voip_flash_client_close(void);

#ifdef __cplusplus
}  // extern "C"

namespace callmgr::flash {

// The copy and its size; null and 0 while there is none.
const uint8_t* copy();
std::size_t copySize();

// Element `index` of a number field of `line` and proxy block `proxy`, decoded from the
// copy (S8 fields sign-extended). 0 when there is no copy or the place lies outside it.
uint32_t read(const Field& field, int line = 0, int proxy = 0, int index = 0);
int32_t readSigned(const Field& field, int line = 0, int proxy = 0, int index = 0);
// A text field up to its NUL (at most its size); empty when there is none.
std::string_view readText(const Field& field, int line = 0, int proxy = 0, int index = 0);

// Writers of the copy (nothing goes back to the segment). A text is cut to size - 1
// characters and NUL-padded. Nothing happens outside the copy.
void write(const Field& field, uint32_t value, int line = 0, int proxy = 0, int index = 0);
void writeText(const Field& field, std::string_view text, int line = 0, int proxy = 0,
               int index = 0);

// The global feature flags word (0 while there is no copy).
inline uint32_t rfcFlags() {
    return read(rfc_flags);
}

namespace testing {
// Replaces the waits of voip_flash_client_init() between polls for the server; null
// restores sleep().
void setPollSleep(void (*sleeper)(unsigned seconds));
}  // namespace testing

}  // namespace callmgr::flash
#endif
