// The contract between the OMCI MIB framework and its managed-entity plug-ins.
//
// A plug-in is a shared object that adds one managed entity (ME) to the unit's OMCI MIB.
// The framework loads it, looks up `mibTable_init` and calls it once with the table index
// it assigns to the ME. The plug-in then fills four records that it owns and exports:
//
//   gMib<ME>TableInfo  MIB_TABLE_DESC_T      the table description
//   gMib<ME>AttrInfo   MIB_ATTR_DESC_T[n]    one description per attribute, in order
//   gMib<ME>DefRow     MIB_TABLE_<ME>_T      the default row
//   gMib<ME>Oper       MIB_TABLE_HANDLERS_T  the operation table (driver, dump, alarm slots)
//
// stores the index into its 'MIB_TABLE_<ME>_INDEX' variable (see mib_catalogue.h) and
// registers the table and its attribute-value-change callback. From then on the framework
// calls the driver callback '<ME>DrvCfg' for the OLT's Set, Get, Create and Delete, the dump
// callback, the alarm handler and the AVC callback.
//
// Everything here crosses a binary boundary: the entry points are `extern "C"`, the records
// are standard-layout, no exception leaves a plug-in, and rows hold the board's byte order
// (board_order.h). On the board, pointers and words are 32 bits wide; the sizes of the
// records that hold pointers are checked when building for such a target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "omci/board_order.h"
#include "omci/mib_catalogue.h"

// Marks a symbol that a plug-in exports to the framework; plug-ins are built with hidden
// visibility, so nothing else leaves them.
#define MIB_PLUGIN_EXPORT __attribute__((visibility("default")))

extern "C" {

// Results of plug-in callbacks and framework services.
enum : int {
    GOS_OK = 0,         // done, or an operation that the ME ignores
    GOS_FAIL = 1,       // failed, or not an operation
    GOS_ERR_PARAM = 2,  // a pointer argument was missing
};

typedef int MIB_TABLE_INDEX;

// Attribute kinds (`MIB_ATTR_DESC_T::kind`).
enum MIB_ATTR_KIND_T : std::uint32_t {
    MIB_ATTR_KIND_UINT8 = 0,
    MIB_ATTR_KIND_UINT16 = 1,
    MIB_ATTR_KIND_UINT32 = 2,
    MIB_ATTR_KIND_UINT64 = 3,
    MIB_ATTR_KIND_TEXT = 4,  // `length` characters in a field of length + 1 bytes
};

// How the framework shows an attribute's value.
enum MIB_ATTR_STYLE_T : std::uint32_t {
    MIB_ATTR_STYLE_TEXT = 0,
    MIB_ATTR_STYLE_DEC = 1,
    MIB_ATTR_STYLE_HEX = 2,
};

// What the OLT may do with an attribute (bits).
enum MIB_OLT_ACCESS_T : std::uint32_t {
    MIB_OLT_ACCESS_READ = 1,
    MIB_OLT_ACCESS_WRITE = 2,
    MIB_OLT_ACCESS_SET_BY_CREATE = 4,
};

// Operations handed to a driver callback. The framework may pass other codes; a driver
// answers them with GOS_FAIL unless its ME says otherwise.
enum MIB_DRV_OP_T : std::int32_t {
    MIB_OP_SET = 0,
    MIB_OP_GET = 1,
    MIB_OP_DEL = 3,
    MIB_OP_ADD = 4,
};

// The attributes a request carries or that changed. Opaque to plug-ins: test it with
// MIB_IsInAttrSet and empty it with MIB_ClearAttrSet.
typedef std::uint32_t MIB_ATTR_MASK_T;

// One attribute description: ten 32-bit words on the board.
typedef struct {
    const char* name;              // e.g. "EntityID"
    const char* description;       // e.g. "Entity ID"
    MIB_ATTR_KIND_T kind;          //
    std::uint32_t length;          // bytes of a number; characters of a text
    std::uint32_t keyFlag;         // 1 on attribute 1, else 0
    std::uint32_t frameworkWordC;  // always 1
    MIB_ATTR_STYLE_T outputStyle;  //
    std::uint32_t oltAccess;       // MIB_OLT_ACCESS_T bits
    std::uint32_t avcFlag;         // 1: changes are reported to the OLT
    std::uint32_t optionWord;      //
} MIB_ATTR_DESC_T;

// One table description: eleven 32-bit words on the board.
typedef struct {
    const char* name;              // the ME name, e.g. "QrnPoeControl"
    const char* shortName;         // null but for a few MEs
    const char* description;       // e.g. "Quorvan PoE Control"
    std::uint32_t classId;         // the ME's OMCI class
    std::uint32_t frameworkWordA;  //
    std::uint32_t frameworkWordB;  //
    std::uint32_t actionMask;      // bit n: OMCI message type n is served
    std::uint32_t attrCount;       // entries of `attributes`
    std::uint32_t rowSize;         // bytes of one row
    const void* defaultRow;        //
    const MIB_ATTR_DESC_T* attributes;
} MIB_TABLE_DESC_T;

// G.988 alarms of one ME instance are numbered 0 to 223.
#define MIB_ALARM_NUMBER_COUNT 224

// An alarm as the framework hands it to an alarm handler: the alarm number in bits 0 to 15,
// bit 31 set while the alarm is raised.
typedef std::uint32_t MIB_ALARM_WORD_T;
#define MIB_ALARM_WORD(number, raised) \
    ((MIB_ALARM_WORD_T)((number)&0xFFFFu) | ((raised) ? 0x80000000u : 0u))
#define MIB_ALARM_NUMBER(word) ((unsigned)((word)&0xFFFFu))
#define MIB_ALARM_RAISED(word) (((word)&0x80000000u) != 0)

// The alarm state of one ME instance: bit n (most significant bit of byte 0 first) set
// while alarm n is raised.
typedef struct {
    std::uint8_t bits[MIB_ALARM_NUMBER_COUNT / 8];
} MIB_ALARM_TABLE_T;

// Callbacks a plug-in hands to the framework.
typedef int (*MIB_DRV_CFG_FN_T)(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                MIB_ATTR_MASK_T attrSet);
typedef int (*MIB_DUMP_FN_T)(void* row);
typedef int (*MIB_AVC_CB_FN_T)(MIB_TABLE_INDEX tableIndex, void* row1, void* row2,
                               MIB_ATTR_MASK_T* attrSet, MIB_DRV_OP_T operation);
typedef int (*MIB_ALARM_HANDLER_FN_T)(MIB_TABLE_INDEX tableIndex, MIB_ALARM_WORD_T alarmWord,
                                      std::uint16_t* instance, int* updated);
typedef void (*MIB_UNUSED_FN_T)(void);

// The operation table: 17 pointer slots, of which plug-ins fill 0, 3 and 7.
typedef struct {
    MIB_DRV_CFG_FN_T drvCfg;              // slot 0
    MIB_UNUSED_FN_T unused1[2];           // slots 1 and 2
    MIB_DUMP_FN_T dump;                   // slot 3
    MIB_UNUSED_FN_T unused4[3];           // slots 4 to 6
    MIB_ALARM_HANDLER_FN_T alarmHandler;  // slot 7
    MIB_UNUSED_FN_T unused8[9];           // slots 8 to 16
} MIB_TABLE_HANDLERS_T;

#define MIB_TABLE_HANDLER_SLOTS 17

// The plug-in's entry point; returns GOS_OK.
MIB_PLUGIN_EXPORT int mibTable_init(MIB_TABLE_INDEX tableIndex);

// ---- Framework services -----------------------------------------------------------------

// Registers a table description and its operation table under `tableIndex`.
int MIB_InfoRegister(MIB_TABLE_INDEX tableIndex, const MIB_TABLE_DESC_T* table,
                     const MIB_TABLE_HANDLERS_T* oper);
// Registers the AVC callback of a table (`flags` is 0); null registers none.
int MIB_RegisterCallback(MIB_TABLE_INDEX tableIndex, int flags, MIB_AVC_CB_FN_T avcCallback);
// Nonzero when attribute `attrNumber` (from 1) is in the set.
int MIB_IsInAttrSet(const MIB_ATTR_MASK_T* attrSet, int attrNumber);
// Empties the set.
int MIB_ClearAttrSet(MIB_ATTR_MASK_T* attrSet);
// Fills `row` with the stored row whose entity id is the one in `row`; GOS_OK when found.
int MIB_Get(MIB_TABLE_INDEX tableIndex, void* row, std::uint32_t rowSize);
// Stores `row` under its entity id; GOS_OK when stored.
int MIB_Set(MIB_TABLE_INDEX tableIndex, const void* row, std::uint32_t rowSize);
// Fills `row` with the table's default row.
int MIB_Default(MIB_TABLE_INDEX tableIndex, void* row, std::uint32_t rowSize);
// Copies attribute `attrNumber` of `row`, as the bytes it has in the row (board byte order),
// into `destination` of `size` bytes.
int MIB_GetAttrFromBuf(MIB_TABLE_INDEX tableIndex, int attrNumber, void* destination,
                       const void* row, std::uint32_t size);
// The table's ME name.
const char* MIB_GetTableName(MIB_TABLE_INDEX tableIndex);
// Nonzero when a row with the entity id of `keyRow` is stored; `*entry` then points at it.
int mib_FindEntry(MIB_TABLE_INDEX tableIndex, const void* keyRow, void** entry);

// The alarm table of ME instances: an entry is made for the instance of `row`, removed,
// read, merged with one alarm (`*updated` nonzero when that changed it) and written back.
int mib_alarm_table_add(MIB_TABLE_INDEX tableIndex, const void* row);
int mib_alarm_table_del(MIB_TABLE_INDEX tableIndex, const void* row);
int mib_alarm_table_get(MIB_TABLE_INDEX tableIndex, std::uint16_t instance,
                        MIB_ALARM_TABLE_T* table);
int mib_alarm_table_update(MIB_ALARM_TABLE_T* table, const MIB_ALARM_WORD_T* alarmWord,
                           int* updated);
int mib_alarm_table_set(MIB_TABLE_INDEX tableIndex, std::uint16_t instance,
                        const MIB_ALARM_TABLE_T* table);

// `*suppressed` nonzero while circuit pack `circuitPack` (255: all) suppresses notifications.
int omci_is_notify_suppressed_by_circuitpack(int circuitPack, int* suppressed);
// The framework's own dump of a row.
int omci_mib_oper_dump_default_handler(void* row);
// Reads device configuration key `key` into `value` (256 bytes); GOS_OK when found.
int omci_get_boa_mib_value_by_name(const char* key, char* value);
// Sets up (6) or removes (4) the management WAN interface described by a WAN row.
int omci_setup_qrn_mgmt_interface(int action, int arg2, int arg3, void* wanRow, int arg5);
// The voice channel of a POTS UNI ME instance; GOS_OK when `*channel` was set.
int omci_get_channel_index_by_pots_uni_me_id(std::uint16_t meId, std::uint16_t* channel);
// The vendor's voice service for a VoIP ME request.
int omci_voice_vendor_service_cb(int vendorFlag, void* row, MIB_DRV_OP_T operation,
                                 MIB_ATTR_MASK_T attrSet);
// The switch port of a PPTP Ethernet UNI ME instance; GOS_OK when `*port` was set.
int pptp_eth_uni_me_id_to_switch_port(std::uint16_t meId, std::uint16_t* port);
// Hands a request of `size` bytes to feature module `module`.
int feature_api(int module, void* request, std::uint32_t size);
// Switches RADIUS use of an SSID off (0) or on (1).
int QrnDot1XRadiusCfg(int ssidIndex, int on);
// Fills the uptime text of a WAN service status row.
int QrnGetPppoeWanUptime(void* wanServiceStatusRow);

// ---- Framework globals ------------------------------------------------------------------

// The voice hooks of the platform. Entry 3 re-applies the voice service, entry 5 releases
// the voice channel it is given; the others are not used by plug-ins.
typedef struct {
    int (*entry1)(void);
    int (*entry2)(void);
    int (*entry3)(void);
    int (*entry4)(void);
    int (*entry5)(std::uint16_t channel);
    int (*entry6)(void);
    int (*entry7)(void);
    int (*entry8)(void);
} OMCI_VOICE_HOOKS_T;

typedef struct {
    std::uint32_t fePortNum;  // Fast Ethernet ports
    std::uint32_t gePortNum;  // Gigabit Ethernet ports
} OMCI_DEV_CAPABILITIES_T;

typedef struct {
    OMCI_DEV_CAPABILITIES_T devCapabilities;
    std::uint32_t platformId;
    const OMCI_VOICE_HOOKS_T* voiceHookTable;  // null when the platform has none
    std::uint32_t voiceVendorFlag;
} OMCI_INFO_T;

#define OMCI_DEV_SERIAL_NUM_SIZE 32

extern int gUsrLogLevel;      // traces print above a per-line level
extern int remote_conf;       // nonzero: the OLT may configure the home-gateway side
extern int wifi_restart;      // set to ask for a restart of the wireless function
extern int wifi_key_restart;  // set to ask for a restart of the wireless keys
extern char devSerialNum[OMCI_DEV_SERIAL_NUM_SIZE];
extern OMCI_INFO_T gInfo;

}  // extern "C"

#include "omci/mib_framework_rows.h"

extern "C" {
// The framework's copy of the PHY settings of the two radios.
extern MIB_TABLE_QRN80211PHYFHSSDSSSIRTABLES_T g_mibQrn80211PhyFhssDsssIrTables[2];
}

// Pointer-holding records have their board sizes on a 32-bit target.
static_assert(offsetof(MIB_TABLE_DESC_T, classId) == 3 * sizeof(void*));
static_assert(offsetof(MIB_TABLE_DESC_T, defaultRow) == 3 * sizeof(void*) + 6 * 4);
static_assert(offsetof(MIB_ATTR_DESC_T, kind) == 2 * sizeof(void*));
static_assert(sizeof(MIB_ATTR_DESC_T) == 2 * sizeof(void*) + 8 * 4);
static_assert(sizeof(MIB_TABLE_HANDLERS_T) == MIB_TABLE_HANDLER_SLOTS * sizeof(MIB_DRV_CFG_FN_T));
static_assert(offsetof(MIB_TABLE_HANDLERS_T, dump) == 3 * sizeof(MIB_DRV_CFG_FN_T));
static_assert(offsetof(MIB_TABLE_HANDLERS_T, alarmHandler) == 7 * sizeof(MIB_DRV_CFG_FN_T));
static_assert(sizeof(MIB_ALARM_TABLE_T) == 28);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MIB_TABLE_DESC_T) == 44);
static_assert(sizeof(MIB_ATTR_DESC_T) == 40);
static_assert(sizeof(MIB_TABLE_HANDLERS_T) == 68);
#endif
