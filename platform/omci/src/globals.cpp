// The framework's globals and its catalogue of table index variables, defined once for the
// whole process.
#include <cstring>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"

extern "C" {

int gUsrLogLevel = 0;
int remote_conf = 0;
int wifi_restart = 0;
int wifi_key_restart = 0;
char devSerialNum[OMCI_DEV_SERIAL_NUM_SIZE] = {};
OMCI_INFO_T gInfo = {};
MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T g_mibQrn80211PhyFhssDsssIrTables[2] = {};

// Each index starts at -1. The ME argument is unused here because the catalogue below consumes it
// from the same MIB_TABLE_CATALOGUE list, which keeps variables and entries in step.
#define MIB_TABLE_INDEX_DEFINE_(NAME, ME) int MIB_TABLE_##NAME##_INDEX = -1;
MIB_TABLE_CATALOGUE(MIB_TABLE_INDEX_DEFINE_)
#undef MIB_TABLE_INDEX_DEFINE_

}  // extern "C"

namespace onu::omci::standin {

const std::vector<CatalogueEntry>& catalogue() {
// Each entry holds the address of its index variable, not its value, so a number assigned after
// this list is built is still seen through the entry.
#define MIB_TABLE_ENTRY_(NAME, ME) {ME, "MIB_TABLE_" #NAME "_INDEX", &MIB_TABLE_##NAME##_INDEX},
    static const std::vector<CatalogueEntry> entries{MIB_TABLE_CATALOGUE(MIB_TABLE_ENTRY_)};
#undef MIB_TABLE_ENTRY_
    return entries;
}

// Compares names exactly, in catalogue order, and returns null for an unknown name. The pointer
// stays valid because it refers to the static list.
const CatalogueEntry* catalogueEntry(std::string_view meName) {
    for (const CatalogueEntry& entry : catalogue()) {
        if (meName == entry.meName) return &entry;
    }
    return nullptr;
}

}  // namespace onu::omci::standin
