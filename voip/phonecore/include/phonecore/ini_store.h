// A small store of INI-style files: sections of key=value items in file order, read into
// memory, changed, and written back.
#pragma once

#include <stdio.h>

struct tessivo_proxy_config;
struct lp_config_store;

// A new store; with a path, the file is read when it opens (an unreadable one gives an
// empty store).
lp_config_store* lp_config_create(const char* path);
// Reads `file` into the store (used by lp_config_create).
void lp_config_parse(lp_config_store* store, FILE* file);
void lp_config_change_path(lp_config_store* store, const char* path);
// The first matching item's value, or `fallback`.
const char* lp_config_string_value(const lp_config_store* store, const char* section,
                                   const char* key, const char* fallback);
int lp_config_int_value(const lp_config_store* store, const char* section, const char* key,
                        int fallback);
// Replaces or appends the item (creating the section); a null value removes the item.
void lp_config_store_string(lp_config_store* store, const char* section, const char* key,
                            const char* value);
void lp_config_store_int(lp_config_store* store, const char* section, const char* key, int value);
int lp_config_section_exists(const lp_config_store* store, const char* section);
void lp_config_drop_section(lp_config_store* store, const char* section);
// Writes the store to its path (through a temporary file renamed over it); 0, or -1
// without a path or when the file cannot be written.
int lp_config_sync(lp_config_store* store);
void lp_config_release(lp_config_store* store);

// A proxy configuration from the section "proxy_<index>"; null without the section or
// its "reg_proxy".
tessivo_proxy_config* tessivo_proxy_config_from_section(const lp_config_store* store, int index);
