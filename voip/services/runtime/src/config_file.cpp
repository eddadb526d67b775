// Reading the call manager's configuration file through a key table.
#include "callmgr/config_file.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config_keys.h"
#include "onu/rooted_path.h"
#include "phonecore/uglib.h"

namespace {

constexpr int kLineSize = 512;  // 511 characters and the terminator

// strtol's reading of a decimal value, the same on the 32-bit target and a 64-bit host:
// values beyond the destination's range are clamped instead of depending on long's size.
long long decimal(const char* value) {
    return std::strtoll(value, nullptr, 10);
}

int32_t asInt32(long long number) {
    if (number > INT32_MAX) return INT32_MAX;
    if (number < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(number);
}

// Negative values keep strtol's two's complement ("-1" is 4294967295).
uint32_t asUint32(long long number) {
    if (number > static_cast<long long>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(number < INT32_MIN ? INT32_MIN : number);
}

void apply(const app_config_entry& entry, const char* value) {
    switch (entry.type) {
        case APP_CONFIG_INT: {
            const int32_t number = asInt32(decimal(value));
            std::memcpy(entry.destination, &number, sizeof number);
            QLX_SIP_LOG(QLX_LOG_INFO, "CFG: %s%d\n", entry.key, number);
            break;
        }
        case APP_CONFIG_UNSIGNED: {
            const uint32_t number = asUint32(decimal(value));
            std::memcpy(entry.destination, &number, sizeof number);
            QLX_SIP_LOG(QLX_LOG_INFO, "CFG: %s%lu\n", entry.key,
                        static_cast<unsigned long>(number));
            break;
        }
        case APP_CONFIG_FLAG: {
            auto* flag = static_cast<uint8_t*>(entry.destination);
            if (decimal(value) != 0) *flag = 1;
            QLX_SIP_LOG(QLX_LOG_INFO, "CFG: %s%d\n", entry.key, *flag);
            break;
        }
        case APP_CONFIG_TEXT: {
            auto* text = static_cast<char*>(entry.destination);
            std::strncpy(text, value, static_cast<std::size_t>(entry.maximum));
            text[entry.maximum - 1] = '\0';
            QLX_SIP_LOG(QLX_LOG_INFO, "CFG: %s%s\n", entry.key, text);
            break;
        }
        case APP_CONFIG_CALLBACK:
            entry.callback(value);
            QLX_SIP_LOG(QLX_LOG_INFO, "CFG: %sCall:%p,%s\n", entry.key,
                        reinterpret_cast<void*>(entry.callback), value);
            break;
        default:
            break;
    }
}

bool bound(const app_config_entry& entry) {
    return entry.type == APP_CONFIG_CALLBACK ? entry.callback != nullptr
                                             : entry.destination != nullptr;
}

}  // namespace

extern "C" void app_config_read_stream(FILE* file, const app_config_entry* table, int entries) {
    char line[kLineSize];
    bool continuation = false;  // the next read is the rest of an over-long line
    while (std::fgets(line, sizeof line, file)) {
        const std::size_t end = std::strcspn(line, "\n");
        const bool skip = continuation;
        // The rest of a line longer than 511 characters is dropped, not read as a line of
        // its own: a long comment or value must not turn into another setting.
        continuation = line[end] != '\n' && !std::feof(file);
        line[end] = '\0';
        if (skip) continue;
        if (line[0] == '\0' || line[0] == '#' ||
            std::isblank(static_cast<unsigned char>(line[0]))) {
            continue;
        }
        for (int i = 0; i < entries; ++i) {
            const app_config_entry& entry = table[i];
            if (std::strncmp(line, entry.key, static_cast<std::size_t>(entry.key_len)) != 0)
                continue;
            if (bound(entry)) apply(entry, line + entry.key_len);
            break;
        }
    }
}

extern "C" void app_read_config_file(int debug_only) {
    const std::string path = onu::rootedPath("/etc/riroz.avod");
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return;
    const callmgr::ConfigTable table =
        debug_only ? callmgr::debugConfigTable() : callmgr::mainConfigTable();
    app_config_read_stream(file, table.entries, table.count);
    std::fclose(file);
}
