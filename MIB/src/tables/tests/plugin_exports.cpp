// The symbols every plug-in exports, read with nm from the built shared objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "omci_host_run.h"

namespace {

struct Exports {
    const char* plugin;
    std::set<std::string> symbols;
};

std::set<std::string> records(const std::string& me) {
    return {"mibTable_init",          me + "DrvCfg",          "gMib" + me + "TableInfo",
            "gMib" + me + "AttrInfo", "gMib" + me + "DefRow", "gMib" + me + "Oper"};
}

std::set<std::string> withDump(const std::string& me, const std::set<std::string>& more = {}) {
    std::set<std::string> symbols = records(me);
    symbols.insert(me + "DumpMib");
    symbols.insert(more.begin(), more.end());
    return symbols;
}

// Symbols that sanitizer and coverage instrumentation add to every shared object: the type
// information of function types and the bounds of the coverage sections.
bool instrumentationSymbol(const std::string& name) {
#ifdef ONU_INSTRUMENTED_BUILD
    return name.rfind("_ZTIF", 0) == 0 || name.rfind("_ZTSF", 0) == 0 ||
           name.rfind("__start___sancov", 0) == 0 || name.rfind("__stop___sancov", 0) == 0;
#else
    (void)name;
    return false;
#endif
}

std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name && !instrumentationSymbol(name)) {
            symbols.insert(name);
        }
    }
    pclose(pipe);
    return symbols;
}

// Plug-ins export the entry point, their callbacks and their four records, all unmangled, and
// nothing else but what their ME names besides (the PoE status readers, the WAN status
// refresh and its marker path, the web-access feature list head).
TEST(PluginExports, OnlyTheEntryPointCallbacksAndRecordsLeaveAPlugin) {
    const Exports expected[] = {
        {"mib_Qrn80211GenPurposeObj", withDump("Qrn80211GenPurposeObj")},
        {"mib_QrnUpsSystem", withDump("QrnUpsSystem")},
        {"mib_QrnSoftVersion", withDump("QrnSoftVersion")},
        {"mib_QrnWanInfData", withDump("QrnWanInfData")},
        {"mib_voice_ctp", records("VoIPVoiceCTP")},
        {"mib_Qrn80211StanMgmtData1", withDump("Qrn80211StanMgmtData1")},
        {"mib_Qrn80211StanMgmtData2", withDump("Qrn80211StanMgmtData2")},
        {"mib_Qrn80211PhyFhssDsssIrTables", withDump("Qrn80211PhyFhssDsssIrTables")},
        {"mib_QrnDot1XConfProf", withDump("QrnDot1XConfProf")},
        {"mib_QrnWebAccessConfData", withDump("QrnWebAccessConfData", {"featureRegModuleHead"})},
        {"mib_QrnWanConfData", withDump("QrnWanConfData")},
        {"mib_QrnLanConfData", withDump("QrnLanConfData")},
        {"mib_QrnPoeControl",
         withDump(
             "QrnPoeControl",
             {"readDevAddressValue", "poe_eth_uni_get_operational_state",
              "poe_eth_uni_get_pwrPairPinOut_status", "poe_eth_uni_get_pwrClssification_status",
              "poe_eth_uni_get_pwr_detection_status", "poe_eth_uni_get_cur_pwr_consumption",
              "poe_eth_uni_get_invalid_sign_counter", "poe_eth_uni_get_pwr_denied_counter",
              "poe_eth_uni_set_pwrPairPinOut_status"})},
        {"mib_QrnWanServiceStatus",
         withDump("QrnWanServiceStatus", {"QrnGeWanStatus", "MER_GWINFO_B"})},
    };
    for (const Exports& plugin : expected) {
        EXPECT_EQ(definedDynamicSymbols(omci_test::plugin(plugin.plugin)), plugin.symbols)
            << plugin.plugin;
    }
}

}  // namespace
