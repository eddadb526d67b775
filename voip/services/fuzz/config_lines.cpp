// Fuzz target: the configuration file reader over arbitrary file contents, with a key of
// every value type.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "callmgr/config_file.h"
#include "callmgr/debug_mask.h"

namespace {

int32_t g_number;
uint32_t g_unsigned;
uint8_t g_flag;
char g_text[20];
void takeValue(const char*) {}

const app_config_entry kTable[] = {
    {"user_agent=", 11, nullptr, takeValue, APP_CONFIG_CALLBACK, 0},
    {"ivr_conference=", 15, g_text, nullptr, APP_CONFIG_TEXT, sizeof g_text},
    {"fxo_redial=", 11, &g_flag, nullptr, APP_CONFIG_FLAG, 0},
    {"g726_32_pt=", 11, &g_number, nullptr, APP_CONFIG_INT, 0},
    {"ssrc=", 5, &g_unsigned, nullptr, APP_CONFIG_UNSIGNED, 0},
    {"s=", 2, &g_number, nullptr, APP_CONFIG_INT, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qlx_debug_mask = 0;  // no log output
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!file) return 0;
    app_config_read_stream(file, kTable, sizeof kTable / sizeof kTable[0]);
    std::fclose(file);
    return 0;
}
