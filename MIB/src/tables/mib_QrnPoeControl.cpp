// PoE control ME (class 349), one instance per Ethernet UNI with power over Ethernet: a GET
// reads the port's live PoE status from the PoE controller's tool `psecli` and stores the
// refreshed row; a SET changes the power pair pinout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "command_runner.h"
#include "mib_dump.h"
#include "mib_records.h"
#include "mib_trace.h"
#include "number_text.h"
#include "omci/mib_contract.h"
#include "tool_answer.h"

extern "C" {

// Numbers are aligned to their width: bytes 9, 21 to 23 and 28 to 31 are gaps.
typedef struct {
    MIB_BE16_T EntityId;             // 0
    MIB_BE16_T poeCapability;        // 2
    // Reads store 0 or 1, whatever nonzero number the tool reports.
    std::uint8_t pwrPairPinoutCtrl;  // 4
    std::uint8_t opState;            // 5: 0 enabled, 1 disabled
    // Not measured: derived from opState as 0 (port disabled) or 2 (enabled).
    std::uint8_t pwrDetectStatus;    // 6
    // The tool's class number plus one; getStatus() stores 0 for a disabled port.
    std::uint8_t pwrClsStatus;       // 7
    std::uint8_t pwrPriority;        // 8
    std::uint8_t gap9;               // 9
    MIB_BE16_T invalidSignCtr;       // 10
    MIB_BE16_T pwrDeniedCtr;         // 12
    MIB_BE16_T ovrldCtr;             // 14
    MIB_BE16_T shortCtr;             // 16
    MIB_BE16_T mpsAbsentCtr;         // 18
    std::uint8_t pseClsCtrl;         // 20
    std::uint8_t gap21[3];           // 21
    // Volts times current times 4, capped at the largest 32-bit value.
    MIB_BE32_T currentPwrConsumptn;  // 24
    std::uint8_t gap28[4];           // 28
} MIB_TABLE_QRNPOECONTROL_T;

MIB_PLUGIN_EXPORT MIB_TABLE_DESC_T gMibQrnPoeControlTableInfo;
MIB_PLUGIN_EXPORT MIB_ATTR_DESC_T gMibQrnPoeControlAttrInfo[14];
MIB_PLUGIN_EXPORT MIB_TABLE_QRNPOECONTROL_T gMibQrnPoeControlDefRow;
MIB_PLUGIN_EXPORT MIB_TABLE_HANDLERS_T gMibQrnPoeControlOper;

MIB_PLUGIN_EXPORT int QrnPoeControlDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                                          MIB_ATTR_MASK_T attrSet);
MIB_PLUGIN_EXPORT int QrnPoeControlDumpMib(void* row);

// Runs "psecli <letter> <port>" and copies the text behind the first '=' of its first
// output line into `value` (`valueSize` bytes, always terminated). 1 when that line has no
// '='; 0 otherwise, also when the tool cannot be started or prints nothing (`value` then
// holds an empty text).
MIB_PLUGIN_EXPORT int readDevAddressValue(char letter, std::uint16_t port, char* value,
                                          std::size_t valueSize);

// The status readers: each refreshes its field of `row` for switch port `port`; 0, or 1
// when the tool's answer was unreadable (the field is then left alone).
MIB_PLUGIN_EXPORT int poe_eth_uni_get_operational_state(std::uint16_t port,
                                                        MIB_TABLE_QRNPOECONTROL_T* row);
MIB_PLUGIN_EXPORT int poe_eth_uni_get_pwrPairPinOut_status(std::uint16_t port,
                                                           MIB_TABLE_QRNPOECONTROL_T* row);
MIB_PLUGIN_EXPORT int poe_eth_uni_get_pwrClssification_status(std::uint16_t port,
                                                              MIB_TABLE_QRNPOECONTROL_T* row);
MIB_PLUGIN_EXPORT int poe_eth_uni_get_pwr_detection_status(std::uint16_t port,
                                                           MIB_TABLE_QRNPOECONTROL_T* row);
MIB_PLUGIN_EXPORT int poe_eth_uni_get_cur_pwr_consumption(std::uint16_t port,
                                                          MIB_TABLE_QRNPOECONTROL_T* row);
MIB_PLUGIN_EXPORT int poe_eth_uni_get_invalid_sign_counter(std::uint16_t port,
                                                           MIB_TABLE_QRNPOECONTROL_T* row);
MIB_PLUGIN_EXPORT int poe_eth_uni_get_pwr_denied_counter(std::uint16_t port,
                                                         MIB_TABLE_QRNPOECONTROL_T* row);
// Writes the row's power pair pinout to the controller; 0.
MIB_PLUGIN_EXPORT int poe_eth_uni_set_pwrPairPinOut_status(std::uint16_t port,
                                                           MIB_TABLE_QRNPOECONTROL_T* row);

}  // extern "C"

using Row = MIB_TABLE_QRNPOECONTROL_T;
// The size includes the four gap bytes at the end. getStatus() hands sizeof row to MIB_Set(), so a
// changed layout would store a row of another size.
static_assert(sizeof(Row) == 32);
static_assert(offsetof(Row, pwrPairPinoutCtrl) == 4);
static_assert(offsetof(Row, pwrPriority) == 8);
static_assert(offsetof(Row, invalidSignCtr) == 10);
static_assert(offsetof(Row, pwrDeniedCtr) == 12);
static_assert(offsetof(Row, mpsAbsentCtr) == 18);
static_assert(offsetof(Row, pseClsCtrl) == 20);
static_assert(offsetof(Row, currentPwrConsumptn) == 24);

namespace {

using namespace omci_plugin;

constexpr const char* kMeName = "QrnPoeControl";

constexpr TableSpec kTable{kMeName, nullptr, "Quorvan PoE Control", 349, 0, 1, 0x300};

// Only the pinout, the priority and the class control can be written; the state, the status values
// and the counters are read-only. The opState default of 1 matches the disabled state that
// mibTable_init() puts in the default row.
constexpr AttrSpec kAttrs[14]{
    {"EntityId", "Entity ID", U16, 2, R, 0, HEX},
    {"poeCapability", "PoE Capability", U16, 2, R, 0, DEC},
    {"pwrPairPinoutCtrl", "Power Pair Pinout Control", U8, 1, RW, 0, DEC},
    {"opState", "Operation State", U8, 1, R, 1, DEC},
    {"pwrDetectStatus", "Power Detection Status", U8, 1, R, 0, DEC},
    {"pwrClsStatus", "Power Classification Status", U8, 1, R, 0, DEC, 4},
    {"pwrPriority", "Power Priority", U8, 1, RW, 0, DEC, 4},
    {"invalidSignCtr", "Invalid Signature Counter", U16, 2, R, 0, DEC, 4},
    {"pwrDeniedCtr", "Invalid Signature Counter", U16, 2, R, 0, DEC, 4},
    {"ovrldCtr", "Overload Counter", U16, 2, R, 0, DEC, 4},
    {"shortCtr", "Short Counter", U16, 2, R, 0, DEC, 4},
    {"mpsAbsentCtr", "MPS Absent Counter", U16, 2, R, 0, DEC, 4},
    {"pseClsCtrl", "PsE Class Control", U8, 1, RW, 0, DEC, 4},
    {"currentPwrConsumptn", "Current Power Consumption", U32, 4, R, 0, DEC, 4},
};

// Attribute numbers count from 1, with EntityId as 1, so the pinout is number 3 although its index
// in kAttrs is 2.
constexpr int kAttrPinout = 3;

// The PoE controller's tool, and the room for one of its values.
constexpr const char* kPsecli = "psecli";
// Holds 31 characters and the terminating zero; readDevAddressValue() cuts longer values.
constexpr std::size_t kValueSize = 32;

constexpr std::uint8_t kOpStateDisabled = 1;

// The power of a port: volts × amperes × 4, kept to the 32-bit field.
std::uint32_t portPower(std::uint16_t volts, std::uint16_t current) {
    // Widened before multiplying: 65535 × 65535 × 4 is 17179344900, far beyond 32 bits, and the
    // cap below then applies instead of a wrapped small number. An ordinary case such as 50 × 3
    // gives 600.
    const std::uint64_t power = std::uint64_t{volts} * current * 4u;
    return power > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(power);
}

// The value of one tool letter for `port` as a number; false when unreadable.
bool readValue(char letter, std::uint16_t port, std::int64_t& value) {
    // Starts out zeroed so that it is a valid text in each case. A tool that cannot be started or
    // prints nothing still counts as readable, and its empty text goes through leadingDecimal().
    char text[kValueSize] = {};
    if (readDevAddressValue(letter, port, text, sizeof text) != 0) return false;
    value = leadingDecimal(text);
    return true;
}

// Refreshes the row for a GET and stores it. The result is the pinout reader's for a disabled port
// and the power-denied reader's for an enabled one; a failure in another reader just leaves its
// field at the previous value.
int getStatus(std::uint16_t port, Row& row) {
    // Has to run first: the branch below and the detection reader both go by opState. If the
    // answer is unreadable, the state already in the row decides.
    poe_eth_uni_get_operational_state(port, &row);
    int result = poe_eth_uni_get_pwrPairPinOut_status(port, &row);
    // A disabled port has no live values, so they are zeroed without asking the tool, and values
    // from when it was powered do not linger. The overload, short and MPS counters are left as
    // they are in both branches.
    if (row.opState == kOpStateDisabled) {
        row.pwrDetectStatus = 0;
        row.pwrClsStatus = 0;
        row.invalidSignCtr = 0;
        row.pwrDeniedCtr = 0;
        row.currentPwrConsumptn = 0;
    } else {
        poe_eth_uni_get_pwrClssification_status(port, &row);
        poe_eth_uni_get_pwr_detection_status(port, &row);
        poe_eth_uni_get_cur_pwr_consumption(port, &row);
        poe_eth_uni_get_invalid_sign_counter(port, &row);
        result = poe_eth_uni_get_pwr_denied_counter(port, &row);
    }
    // Stores the row whatever the result, so fields that were read successfully are kept even when
    // another reader failed.
    MIB_Set(MIB_TABLE_QRNPOECONTROL_INDEX, &row, sizeof row);
    return result;
}

}  // namespace

int readDevAddressValue(char letter, std::uint16_t port, char* value, std::size_t valueSize) {
    // Only the low byte of the port reaches the command: letter 'o' and port 3 run "psecli o 3".
    const CommandWords words{kPsecli, std::string(1, letter), decimalText(port & 0xFFu)};
    trace(kTraceDetail, "QRNH::%s line:%d execCommand:%s\n", __func__, 58,
          commandText(words).c_str());
    // Cleared before the tool runs, so the early returns below leave an empty, terminated text and
    // not the caller's old bytes.
    if (value != nullptr && valueSize > 0) std::memset(value, 0, valueSize);
    const CommandRun run = runCommand(words, kToolLineLimit);
    const ToolAnswer answer = readToolAnswer(run.output);
    // Must come before the test for a value: a silent tool has no '=' either, but counts as
    // success with an empty text, while a printed line without '=' is a failure.
    if (answer.line.empty()) return GOS_OK;
    if (!answer.value) return GOS_FAIL;
    const std::string_view text = *answer.value;
    if (value != nullptr && valueSize > 0) {
        // Copies at most valueSize - 1 bytes; the zero that ends the text comes from the memset
        // above.
        std::memcpy(value, text.data(), std::min(text.size(), valueSize - 1));
    }
    // The value is the tail of the line, so stepping back one more character lands on the '='. For
    // "a=12" the index is 4 - 2 - 1 = 1, giving "=12".
    const std::string_view rest = answer.line.substr(answer.line.size() - text.size() - 1);
    trace(kTraceDetail, "QRNH:%s line:%d stdoutBuffer:%.*s retVal:%.*s pStr:%.*s\n", __func__, 79,
          static_cast<int>(answer.line.size()), answer.line.data(), static_cast<int>(text.size()),
          text.data(), static_cast<int>(rest.size()), rest.data());
    return GOS_OK;
}

// The answer to 'o' is taken as a bit mask with one bit per port, of which the low 8 bits are
// used. An answer of 5 (binary 101) means ports 0 and 2 are powered, so port 2 gets opState 0 and
// port 1 gets 1.
int poe_eth_uni_get_operational_state(std::uint16_t port, Row* row) {
    std::int64_t value = 0;
    if (!readValue('o', port, value)) return GOS_FAIL;
    const unsigned powered = static_cast<std::uint8_t>(value);
    const unsigned bit = port & 0xFFu;
    // The range test comes first: ports from 8 up have no bit in the mask and count as disabled,
    // and the shift is not evaluated for them.
    row->opState = bit < 8 && (powered >> bit & 1u) != 0 ? 0 : kOpStateDisabled;
    trace(kTraceDetail, "QRNH:%s line:%d pwr:%u opState:%d\n", __func__, 241, powered,
          row->opState);
    return GOS_OK;
}

// Reads the text itself instead of using readValue() because the trace prints it as well. The
// number is cut to 8 bits and then reduced to 0 or 1, so the 16 that the set function writes comes
// back as 1.
int poe_eth_uni_get_pwrPairPinOut_status(std::uint16_t port, Row* row) {
    char text[kValueSize] = {};
    if (readDevAddressValue('p', port, text, sizeof text) != 0) return GOS_FAIL;
    const unsigned value = static_cast<std::uint8_t>(leadingDecimal(text));
    row->pwrPairPinoutCtrl = value != 0 ? 1 : 0;
    trace(kTraceDetail, "QRNH:%s line:%d strTmp:%s tmp:%u pwrPairPinoutCtrl:%d\n", __func__, 216,
          text, value, row->pwrPairPinoutCtrl);
    return GOS_OK;
}

int poe_eth_uni_get_pwrClssification_status(std::uint16_t port, Row* row) {
    std::int64_t value = 0;
    if (!readValue('c', port, value)) return GOS_FAIL;
    const unsigned classification = static_cast<std::uint8_t>(value);
    // Shifted up by one, which keeps 0 for the disabled port: class 0 is stored as 1, class 4 as
    // 5. The tool's number is cut to 8 bits first.
    row->pwrClsStatus = static_cast<std::uint8_t>(classification + 1);
    trace(kTraceDetail, "QRNH:%s line:%d tmp:%u pwrClsStatus:%d\n", __func__, 174, classification,
          row->pwrClsStatus);
    return GOS_OK;
}

// Asks the tool nothing, hence the unnamed port. It needs an opState refreshed beforehand, as
// getStatus() does; called alone it reflects whatever state the row holds.
int poe_eth_uni_get_pwr_detection_status(std::uint16_t, Row* row) {
    row->pwrDetectStatus = row->opState != 0 ? 0 : 2;
    trace(kTraceDetail, "QRNH:%s line:%d pwrDetectStatus:%d\n", __func__, 138,
          row->pwrDetectStatus);
    return GOS_OK;
}

// Multiplies the answer to 'u' (current) by the answer to 'l' (port voltage), or by 'y' (supply
// voltage) when the port reports 0 volts. An unreadable answer returns before the field is
// assigned, so the previous consumption stays.
int poe_eth_uni_get_cur_pwr_consumption(std::uint16_t port, Row* row) {
    std::int64_t current = 0;
    std::int64_t portVolts = 0;
    std::int64_t supplyVolts = 0;
    if (!readValue('u', port, current) || !readValue('l', port, portVolts)) return GOS_FAIL;
    const auto portCurrent = static_cast<std::uint16_t>(current);
    // Not const, because the supply voltage may replace it. The cut to 16 bits happens before the
    // zero test, so the test sees the same number that is multiplied.
    auto volts = static_cast<std::uint16_t>(portVolts);
    if (volts == 0) {
        if (!readValue('y', port, supplyVolts)) return GOS_FAIL;
        volts = static_cast<std::uint16_t>(supplyVolts);
    }
    row->currentPwrConsumptn = portPower(volts, portCurrent);
    // The supply voltage shows as 0 when the port's own voltage was used, since 'y' was then not
    // asked.
    trace(kTraceDetail, "QRNH:%s line:%d portCur:%d portVtg:%d supVtg:%d currentPwrConsumptn:%u\n",
          __func__, 284, portCurrent, static_cast<std::uint16_t>(portVolts),
          static_cast<std::uint16_t>(supplyVolts),
          static_cast<std::uint32_t>(row->currentPwrConsumptn));
    return GOS_OK;
}

// The controller's letter for the invalid-signature counter is not known: the one in use
// answers the power-denied counter. Until it is known the counter reports 0 rather than
// another counter's value.
int poe_eth_uni_get_invalid_sign_counter(std::uint16_t, Row* row) {
    row->invalidSignCtr = 0;
    trace(kTraceDetail, "QRNH:: %s line:%d tmp:%u invalidSignCtr:%d\n", __func__, 155, 0u, 0);
    return GOS_OK;
}

int poe_eth_uni_get_pwr_denied_counter(std::uint16_t port, Row* row) {
    std::int64_t value = 0;
    if (!readValue('v', port, value)) return GOS_FAIL;
    // The low 8 bits of the answer are kept, so the counter reports 0 to 255 although its field
    // has 16 bits.
    const unsigned denied = static_cast<std::uint8_t>(value);
    row->pwrDeniedCtr = static_cast<std::uint16_t>(denied);
    trace(kTraceDetail, "QRNH:%s line:%d  tmp:%u pwrDeniedCtr:%d\n", __func__, 98, denied,
          static_cast<int>(row->pwrDeniedCtr));
    return GOS_OK;
}

int poe_eth_uni_set_pwrPairPinOut_status(std::uint16_t, Row* row) {
    // The controller takes 16 for a set pinout and 0 for a clear one, so the row's 0 or 1 is
    // translated here.
    const CommandWords words{kPsecli, "w", "0x01", row->pwrPairPinoutCtrl != 0 ? "16" : "0"};
    trace(kTraceDetail, "QRNH::%s line:%d cmd:%s\n", __func__, 192, commandText(words).c_str());
    // The outcome of the run is not looked at; the function returns GOS_OK in either case.
    runCommand(words, 0);
    return GOS_OK;
}

int mibTable_init(MIB_TABLE_INDEX tableIndex) {
    fillRecords(gMibQrnPoeControlTableInfo, gMibQrnPoeControlAttrInfo, kTable, kAttrs,
                &gMibQrnPoeControlDefRow);
    gMibQrnPoeControlDefRow = Row{};
    // A zeroed row would say enabled, since 0 is the enabled state. A new instance starts as
    // disabled until a GET reads the real state.
    gMibQrnPoeControlDefRow.opState = kOpStateDisabled;
    gMibQrnPoeControlOper = MIB_TABLE_HANDLERS_T{};
    gMibQrnPoeControlOper.drvCfg = QrnPoeControlDrvCfg;
    gMibQrnPoeControlOper.dump = omci_mib_oper_dump_default_handler;
    return registerTable(tableIndex, MIB_TABLE_QRNPOECONTROL_INDEX, gMibQrnPoeControlTableInfo,
                         gMibQrnPoeControlOper, nullptr);
}

// Translates the instance to a switch port, then lets a GET refresh the row and a SET change the
// pinout. Other operations that traceOperation() accepts return GOS_OK without touching the
// controller.
int QrnPoeControlDrvCfg(void* oldRow, void* newRow, MIB_DRV_OP_T operation,
                        MIB_ATTR_MASK_T attrSet) {
    traceStart("QrnPoeControlDrvCfg");
    Row& row = *static_cast<Row*>(newRow);
    // A delete comes with a zeroed new row: the instance is the deleted row's.
    const void* instance = operation == MIB_OP_DEL ? oldRow : newRow;
    MIB_BE16_T entity{};
    MIB_GetAttrFromBuf(MIB_TABLE_QRNPOECONTROL_INDEX, 1, &entity, instance, sizeof entity);
    std::uint16_t switchPort = 0;
    // Done before the operation is looked at, so an entity id without a switch port fails a create
    // or delete too.
    if (pptp_eth_uni_me_id_to_switch_port(entity, &switchPort) != GOS_OK) {
        trace(kTraceDetail, "Instance ID translate error: %s, 0x%x",
              MIB_GetTableName(MIB_TABLE_QRNPOECONTROL_INDEX), static_cast<unsigned>(entity));
        return GOS_FAIL;
    }
    const std::uint16_t port = switchPort & 0xFFu;
    if (!traceOperation(kMeName, operation)) return GOS_FAIL;
    if (operation == MIB_OP_GET) return getStatus(port, row);
    // The order matters: oldRow is dereferenced only for a SET whose mask names the pinout.
    // Comparing the values then spares a tool run when the OLT writes the value already in force.
    if (operation == MIB_OP_SET && MIB_IsInAttrSet(&attrSet, kAttrPinout) &&
        row.pwrPairPinoutCtrl != static_cast<const Row*>(oldRow)->pwrPairPinoutCtrl) {
        poe_eth_uni_set_pwrPairPinOut_status(port, &row);
    }
    return GOS_OK;
}

// Prints the row as passed in, without asking the tool, so the values are those of the last
// refresh. Big-endian fields are converted to host numbers before they reach the variadic call.
int QrnPoeControlDumpMib(void* data) {
    const Row& row = *static_cast<const Row*>(data);
    dumpLine("%s", kMeName);
    dumpLine("EntityId: 0x%02x", static_cast<unsigned>(row.EntityId));
    dumpLine("poeCapability: %d", static_cast<int>(row.poeCapability));
    dumpLine("pwrPairPinoutCtrl: %d", row.pwrPairPinoutCtrl);
    dumpLine("opState: %d", row.opState);
    dumpLine("pwrDetectStatus: %d", row.pwrDetectStatus);
    dumpLine("pwrClsStatus: %d", row.pwrClsStatus);
    dumpLine("pwrPriority: %d", row.pwrPriority);
    dumpLine("invalidSignCtr: %d", static_cast<int>(row.invalidSignCtr));
    dumpLine("pwrDeniedCtr: %d", static_cast<int>(row.pwrDeniedCtr));
    dumpLine("ovrldCtr: %d", static_cast<int>(row.ovrldCtr));
    dumpLine("shortCtr: %d", static_cast<int>(row.shortCtr));
    dumpLine("mpsAbsentCtr: %d", static_cast<int>(row.mpsAbsentCtr));
    dumpLine("pseClsCtrl: %d", row.pseClsCtrl);
    dumpLine("currentPwrConsumptn: %d",
             static_cast<int>(static_cast<std::uint32_t>(row.currentPwrConsumptn)));
    return GOS_OK;
}
