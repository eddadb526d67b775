// VoIP voice CTP ME (G.988 class 139): ties a POTS UNI to its VoIP configuration. The one
// ME that the OLT creates and deletes: create and set go to the vendor's voice service; a
// delete, while the unit's VoIP is configured by OMCI, releases the port's voice channel
// through the platform's voice hooks.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "mib_records.h"
#include "mib_trace.h"
#include "omci/mib_contract.h"

extern "C" {

typedef struct {
    MIB_BE16_T EntityId;                 // 0
    MIB_BE16_T UserProtocolPointer;      // 2
    MIB_BE16_T PPTPPointer;              // 4
    MIB_BE16_T VOIPMediaProfilePointer;  // 6
    std::uint8_t SignallingCode;         // 8
} MIB_TABLE_VOIPVOICECTP_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibVoIPVoiceCTPTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibVoIPVoiceCTPAttrInfo[5];
MIB_PLUGIN_EXPORT MIB_TABLE_VOIPVOICECTP_T gMibVoIPVoiceCTPDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibVoIPVoiceCTPOper;

MIB_PLUGIN_EXPORT int VoIPVoiceCTPDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                         MIB_ATTR_MASK_T attrSet);

}  // extern "C"

using Row = MIB_TABLE_VOIPVOICECTP_T;
static_assert(sizeof(Row) == 9);
static_assert(offsetof(Row, UserProtocolPointer) == 2);
static_assert(offsetof(Row, PPTPPointer) == 4);
static_assert(offsetof(Row, VOIPMediaProfilePointer) == 6);
static_assert(offsetof(Row, SignallingCode) == 8);

namespace {

using namespace omci_plugin;

constexpr TableSpec kTable{"VoIPVoiceCTP", "VOIPVCTP", "VoIP voice CTP", 139, 1, 1, 0x350};

constexpr AttrSpec kAttrs[5]{
    {"EntityId", "Entity ID", U16, 2, RC, 0, HEX},
    {"UserProtocolPointer", "User protocol pointer", U16, 2, RWC, 0, HEX},
    {"PPTPPointer", "PPTP pointer", U16, 2, RWC, 0, HEX},
    {"VOIPMediaProfilePointer", "VOIP media profile pointer", U16, 2, RWC, 0, HEX},
    {"SignallingCode", "Signalling code", U8, 1, RWC, 0, DEC},
};

constexpr const char* kNoHook = "no hook voice service";

// True when the framework's VoIP configuration data (entity 0) says VoIP is configured by
// OMCI.
bool voipConfiguredByOmci() {
    MIB_TABLE_VOIPCONFIGDATA_T config{};
    config.EntityId = 0;
    if (MIB_Get(MIB_TABLE_VOIPCONFIGDATA_INDEX, &config, sizeof(config)) != GOS_OK) return false;
    return config.VoipConfigMethodUsed == MIB_VOIP_CONFIG_METHOD_OMCI;
}

// Releases the voice channel of the POTS UNI that the deleted CTP served.
void releaseVoiceChannel(const Row& deleted) {
    std::printf("VoIPVoiceCTPDrvCfg --> DEL");
    std::putchar('\n');
    if (!voipConfiguredByOmci()) return;
    std::uint16_t channel = 0;
    omci_get_channel_index_by_pots_uni_me_id(deleted.EntityId, &channel);
    const OMCI_VOICE_HOOKS_T* hooks = gInfo.voiceHookTable;
    if (hooks == nullptr) return;
    if (hooks->entry5 != nullptr) {
        hooks->entry5(channel);
    } else {
        trace(kTraceAny, "%s", kNoHook);
    }
    if (hooks->entry3 != nullptr) {
        hooks->entry3();
    } else {
        trace(kTraceAny, "%s", kNoHook);
    }
}

}  // namespace

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibVoIPVoiceCTPTableInfo, gMibVoIPVoiceCTPAttrInfo, kTable, kAttrs,
                &gMibVoIPVoiceCTPDefRow);
    gMibVoIPVoiceCTPDefRow = Row{};
    gMibVoIPVoiceCTPDefRow.PPTPPointer = 0xFFFF;
    gMibVoIPVoiceCTPOper = MIB_TABLE_HANDLERS_T{};
    gMibVoIPVoiceCTPOper.drvCfg = VoIPVoiceCTPDrvCfg;
    gMibVoIPVoiceCTPOper.dump = omci_mib_oper_dump_default_handler;
    return registerTable(tableIndex, MIB_TABLE_VOIPVOICECTP_INDEX, gMibVoIPVoiceCTPTableInfo,
                         gMibVoIPVoiceCTPOper, nullptr);
}

// Answers GOS_OK in every case; operation codes other than GET and DEL, unknown ones
// included, are the vendor voice service's to judge.
int VoIPVoiceCTPDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                       MIB_ATTR_MASK_T attrSet) {
    if (operation == MIB_OP_GET) return GOS_OK;
    if (operation == MIB_OP_DEL) {
        // The framework hands a zeroed new row on delete: the port is the deleted row's.
        releaseVoiceChannel(*static_cast<const Row*>(oldRow));
        return GOS_OK;
    }
    omci_voice_vendor_service_cb(gInfo.voiceVendorFlag != 0 ? 1 : 0, newRow, operation, attrSet);
    return GOS_OK;
}
