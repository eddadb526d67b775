// Fuzz target: the plug-ins' callbacks on rows that hold anything (texts without terminator,
// any number): driver callbacks with any operation code, dumps, alarm handlers and AVC
// callbacks, at any log level.
//
// Input: byte 0 picks the plug-in, byte 1 the call, byte 2 the log level (and with its top
// bit remote configuration), byte 3 the operation code or alarm number; the rest fills the
// old row, then the new row, then a Large String row that the framework holds (the RADIUS
// server of the 802.1X profile).
//
// The device tools are not on PATH, so the plug-ins' commands fail to start, as a missing
// tool would; plug-ins' sleeps return at once; marker files are looked for under an empty
// root.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "omci_standin/framework.h"
#include "plugin_loader.h"
#include "requests.h"

namespace {

const char* const kPlugins[] = {OMCI_FUZZ_PLUGINS};

std::vector<onu::omci::standin::Table*> tables;

std::vector<unsigned char> rowFrom(const std::uint8_t*& data, std::size_t& size,
                                   std::size_t rowSize) {
    std::vector<unsigned char> row(rowSize, 0);
    const std::size_t take = std::min(size, rowSize);
    if (take > 0) std::memcpy(row.data(), data, take);
    data += take;
    size -= take;
    return row;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    setenv("PATH", "/nonexistent/omci-fuzz-tools", 1);
    setenv("ONU_ROOT", "/nonexistent/omci-fuzz-root", 1);
    auto& framework = onu::omci::standin::Framework::get();
    framework.reset();
    onu::omci::standin::setVirtualClock(true);
    framework.setVoiceHooks(onu::omci::standin::VoiceHooks::all);
    framework.potsChannels[1] = 1;
    framework.switchPorts[0x0101] = 3;
    framework.config["ATM_VC_TBL.0.omci_if_id"] = "3";
    framework.config["ATM_VC_TBL.0.ifIndex"] = "0x0102";
    for (const char* path : kPlugins) {
        onu::omci::host::LoadedPlugin plugin;
        std::string error;
        if (!onu::omci::host::loadPlugin(path, plugin, error) || plugin.table == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        tables.push_back(plugin.table);
    }
    std::string error;
    onu::omci::host::storeRow(*framework.findTable("VoIPConfigData"), 0,
                              {{"VoipConfigMethodUsed", "1"}}, error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    onu::omci::standin::Table& table = *tables[data[0] % tables.size()];
    const int call = data[1] % 4;
    gUsrLogLevel = data[2] % 6;
    remote_conf = data[2] >> 7;
    wifi_restart = 0;
    wifi_key_restart = 0;
    const int code = static_cast<std::int8_t>(data[3]);
    data += 4;
    size -= 4;
    std::vector<unsigned char> oldRow = rowFrom(data, size, table.rowSize());
    std::vector<unsigned char> newRow = rowFrom(data, size, table.rowSize());
    const bool hasLargeString = size > 0;
    std::vector<unsigned char> largeString = rowFrom(data, size, sizeof(MIB_TABLE_LARGE_STRING_T));
    onu::omci::standin::Table& largeStrings =
        *onu::omci::standin::Framework::get().table(MIB_TABLE_LARGE_STRING_INDEX);
    largeStrings.rows.clear();
    if (hasLargeString) {
        largeStrings.rows[onu::omci::standin::entityIdOf(largeString.data())] = largeString;
    }
    // The alarm table of the instance in the row, so alarms reach the merge step.
    mib_alarm_table_add(table.index, oldRow.data());

    const MIB_TABLE_HANDLERS_T& oper = *table.oper;
    onu::omci::standin::Framework::get().dumpTable = &table;
    if (call == 0) {
        oper.drvCfg(oldRow.data(), newRow.data(), static_cast<MIB_DRV_OP_T>(code), 0xFFFFFFFFu);
    } else if (call == 1 && oper.dump != nullptr) {
        oper.dump(newRow.data());
    } else if (call == 2 && oper.alarmHandler != nullptr) {
        std::uint16_t instance = 0;
        int updated = 0;
        oper.alarmHandler(table.index, MIB_ALARM_WORD(code & 0xFF, code < 0), &instance, &updated);
    } else if (call == 3 && table.avcCallback != nullptr) {
        MIB_ATTR_MASK_T set = 0xFFFFFFFFu;
        table.avcCallback(table.index, oldRow.data(), newRow.data(), &set,
                          static_cast<MIB_DRV_OP_T>(code));
    }
    onu::omci::standin::Framework::get().dumpTable = nullptr;
    onu::omci::standin::Framework::get().journal.clear();
    return 0;
}
