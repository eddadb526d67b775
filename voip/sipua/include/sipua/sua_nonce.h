// The challenge store: the Digest challenges recorded per Call-ID, so that later
// requests of the same call, registration or subscription answer them again. Entries
// live in the context (sua.nonce_store).
#pragma once

// Frees the entry of that Call-ID (case-insensitive); 0, -6 when none, -2 for no text.
int sua_nonce_store_remove(const char* call_id);
// Frees every entry.
void sua_nonce_store_clear();
