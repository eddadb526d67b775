// UPS system plug-in through the host: alarm table entries, the alarm handler with
// suppression and bounds, attribute-value-change reports and the dump.
#include <gtest/gtest.h>

#include "script_case.h"

namespace {

using omci_test::ScriptCase;

// Drives the UPS plug-in with small scripts and pins the full transcript of each. The expected
// texts fix the order inside the alarm handler. Null pointers answer 2 before anything is written,
// so the instance still shows 0xffff and the flag -1. Instance 0x0001 and flag 0 are in place
// before the range check, as alarm 224 shows by answering 1 with both filled in and no table read.
// Then come read, update, write and the suppression query. An unchanged bitmap ends after the
// update, without a write. A notification needs result 0 and flag 1: a failed write leaves the
// flag at 1 but answers 1.
const ScriptCase kUpsSystemCases[] = {
    {"CreateAndDeleteKeepTheAlarmEntryOfTheInstance",
     "create QrnUpsSystem 1\nalarms QrnUpsSystem 1\ndelete QrnUpsSystem 1\nalarms QrnUpsSystem 1\n",
     R"(> create QrnUpsSystem 1
| mib_alarm_table_add(QrnUpsSystem, 0x0001) = 0
result 0
> alarms QrnUpsSystem 1
alarms QrnUpsSystem 0x0001: {}
> delete QrnUpsSystem 1
| mib_alarm_table_del(QrnUpsSystem, 0x0001) = 0
result 0
> alarms QrnUpsSystem 1
alarms QrnUpsSystem 0x0001: no entry
)"},
    {"NewAlarmIsStoredAndNotifiedAndARepeatChangesNothing",
     "create QrnUpsSystem 1\nalarm QrnUpsSystem 2 raise\nalarm QrnUpsSystem 2 raise\n"
     "alarm QrnUpsSystem 2 clear\n",
     R"(> create QrnUpsSystem 1
| mib_alarm_table_add(QrnUpsSystem, 0x0001) = 0
result 0
> alarm QrnUpsSystem 2 raise
| mib_alarm_table_get(QrnUpsSystem, 0x0001) = 0
| mib_alarm_table_update(alarm 2 raised) = 0 (updated)
| mib_alarm_table_set(QrnUpsSystem, 0x0001) = 0
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (not suppressed)
alarm handler = 0, instance 0x0001, updated 1
alarm notification QrnUpsSystem 0x0001 {2}
> alarm QrnUpsSystem 2 raise
| mib_alarm_table_get(QrnUpsSystem, 0x0001) = 0
| mib_alarm_table_update(alarm 2 raised) = 0 (unchanged)
alarm handler = 0, instance 0x0001, updated 0
> alarm QrnUpsSystem 2 clear
| mib_alarm_table_get(QrnUpsSystem, 0x0001) = 0
| mib_alarm_table_update(alarm 2 cleared) = 0 (updated)
| mib_alarm_table_set(QrnUpsSystem, 0x0001) = 0
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (not suppressed)
alarm handler = 0, instance 0x0001, updated 1
alarm notification QrnUpsSystem 0x0001 {}
)"},
    {"AlarmWhileSuppressedIsStoredWithoutNotification",
     "create QrnUpsSystem 1\nsuppress on\nalarm QrnUpsSystem 7 raise\nalarms QrnUpsSystem 1\n",
     R"(> create QrnUpsSystem 1
| mib_alarm_table_add(QrnUpsSystem, 0x0001) = 0
result 0
> suppress on
> alarm QrnUpsSystem 7 raise
| mib_alarm_table_get(QrnUpsSystem, 0x0001) = 0
| mib_alarm_table_update(alarm 7 raised) = 0 (updated)
| mib_alarm_table_set(QrnUpsSystem, 0x0001) = 0
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (suppressed)
alarm handler = 0, instance 0x0001, updated 0
> alarms QrnUpsSystem 1
alarms QrnUpsSystem 0x0001: {7}
)"},
    {"FailedTableReadAnswersOneForTheSingleInstance", "level 4\nalarm QrnUpsSystem 2 raise\n",
     R"(> level 4
> alarm QrnUpsSystem 2 raise
| mib_alarm_table_get(QrnUpsSystem, 0x0001) = 1 (no alarm entry)
Get alarm table fail: QrnUpsSystem, 0x1
alarm handler = 1, instance 0x0001, updated 0
)"},
    {"FailedTableWriteAnswersOne",
     "create QrnUpsSystem 1\nlevel 4\nfail mib_alarm_table_set\nalarm QrnUpsSystem 2 raise\n",
     R"(> create QrnUpsSystem 1
| mib_alarm_table_add(QrnUpsSystem, 0x0001) = 0
result 0
> level 4
> fail mib_alarm_table_set
> alarm QrnUpsSystem 2 raise
| mib_alarm_table_get(QrnUpsSystem, 0x0001) = 0
| mib_alarm_table_update(alarm 2 raised) = 0 (updated)
| mib_alarm_table_set(QrnUpsSystem, 0x0001) = 1 (injected)
Set alarm table fail: QrnUpsSystem, 0x1
alarm handler = 1, instance 0x0001, updated 1
)"},
    // The last alarm of the table is 223; a larger number is refused before the table is read.
    {"AlarmNumbersOutsideTheTableAreRefused",
     "create QrnUpsSystem 1\nalarm QrnUpsSystem 223 raise\nalarm QrnUpsSystem 224 raise\n"
     "alarm QrnUpsSystem 0xFFFF raise\n",
     R"(> create QrnUpsSystem 1
| mib_alarm_table_add(QrnUpsSystem, 0x0001) = 0
result 0
> alarm QrnUpsSystem 223 raise
| mib_alarm_table_get(QrnUpsSystem, 0x0001) = 0
| mib_alarm_table_update(alarm 223 raised) = 0 (updated)
| mib_alarm_table_set(QrnUpsSystem, 0x0001) = 0
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (not suppressed)
alarm handler = 0, instance 0x0001, updated 1
alarm notification QrnUpsSystem 0x0001 {223}
> alarm QrnUpsSystem 224 raise
alarm handler = 1, instance 0x0001, updated 0
> alarm QrnUpsSystem 0xFFFF raise
alarm handler = 1, instance 0x0001, updated 0
)"},
    {"AlarmHandlerWithoutItsPointersAnswersTwo",
     "create QrnUpsSystem 1\nalarm QrnUpsSystem 2 raise null-instance\n"
     "alarm QrnUpsSystem 2 raise null-updated\n",
     R"(> create QrnUpsSystem 1
| mib_alarm_table_add(QrnUpsSystem, 0x0001) = 0
result 0
> alarm QrnUpsSystem 2 raise null-instance
alarm handler = 2, instance 0xffff, updated -1
> alarm QrnUpsSystem 2 raise null-updated
alarm handler = 2, instance 0xffff, updated -1
)"},
    {"SetAndGetOnlyTrace",
     "row QrnUpsSystem 1\nlevel 4\nset QrnUpsSystem 1 adminState=1\nlevel 3\n"
     "get QrnUpsSystem 1\n",
     R"(> row QrnUpsSystem 1
> level 4
> set QrnUpsSystem 1 adminState=1



Start QrnUpsSystemDrvCfg...operationType:0



Start QrnUpsSystemDrvCfg...
QrnUpsSystem --> SET
result 0
> level 3
> get QrnUpsSystem 1
result 0
  EntityId = 0x0001
  CuSn = "QRNH"
  BatSn = "QRNH"
  SpSn = "QRNH"
  ccuSrcStatus = 0
  depthofDischarge = 0
  dcOutputPwrSrc = 0
  chargingCurrent = 0
  runTimeOnBattery = 0
  timeRemainInBattery = 0
  outputPower = 0
  inputPower = 0
  batteryLevel = 0
  batTimeLowandOverLoadCur = 0
  operatingMode = 0
  adminState = 1
  opState = 1
)"},
    {"OtherOperationCodesAnswerOne", "row QrnUpsSystem 1\nlevel 4\nop QrnUpsSystem 1 2\n",
     R"(> row QrnUpsSystem 1
> level 4
> op QrnUpsSystem 1 2



Start QrnUpsSystemDrvCfg...operationType:2



Start QrnUpsSystemDrvCfg...
result 1
)"},
    {"ChangesOfAvcAttributesAreReportedUnlessSuppressed",
     "row QrnUpsSystem 1\nupdate QrnUpsSystem 1 opState=0 batteryLevel=80\nsuppress on\n"
     "update QrnUpsSystem 1 ccuSrcStatus=5\n",
     R"(> row QrnUpsSystem 1
> update QrnUpsSystem 1 opState=0 batteryLevel=80
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (not suppressed)
avc callback {13,17} -> {13,17} = 0
avc report QrnUpsSystem 0x0001 {17}
> suppress on
> update QrnUpsSystem 1 ccuSrcStatus=5
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (suppressed)
| MIB_ClearAttrSet() = 0
avc callback {5} -> {} = 0
)"},
    // Operations other than SET (0) and ADD (4) leave the set alone before anything else;
    // for those two a missing row or set answers 2.
    {"AvcCallbackChecksOperationThenPointers",
     "row QrnUpsSystem 1\nsuppress on\navc QrnUpsSystem 1 1\navc QrnUpsSystem 1 3 null-set\n"
     "avc QrnUpsSystem 1 0 null-row2\navc QrnUpsSystem 1 4 null-set\navc QrnUpsSystem 1 4\n",
     R"(> row QrnUpsSystem 1
> suppress on
> avc QrnUpsSystem 1 1
avc callback {5,17} -> {5,17} = 0
> avc QrnUpsSystem 1 3 null-set
avc callback {5,17} -> {5,17} = 0
> avc QrnUpsSystem 1 0 null-row2
avc callback {5,17} -> {5,17} = 2
> avc QrnUpsSystem 1 4 null-set
avc callback {5,17} -> {5,17} = 2
> avc QrnUpsSystem 1 4
| omci_is_notify_suppressed_by_circuitpack(255) = 0 (suppressed)
| MIB_ClearAttrSet() = 0
avc callback {5,17} -> {} = 0
)"},
    // A serial number filling its field to the last byte has no terminator: the dump shows
    // its 16 characters and nothing of the next field.
    {"DumpAtLevelZeroBoundsFullWidthTexts",
     "row QrnUpsSystem 1 CuSn=CU-0001 SpSn=hex:4142434445464748494a4b4c4d4e4f5051 "
     "ccuSrcStatus=0xFFFFFFFF runTimeOnBattery=65535 opState=0\ndump QrnUpsSystem 1\n",
     R"(> row QrnUpsSystem 1 CuSn=CU-0001 SpSn=hex:4142434445464748494a4b4c4d4e4f5051 ccuSrcStatus=0xFFFFFFFF runTimeOnBattery=65535 opState=0
> dump QrnUpsSystem 1
QrnUpsSystem
EntityId: 0x01
CuSn: CU-0001
BatSn: QRNH
SpSn: ABCDEFGHIJKLMNOP
ccuSrcStatus: -1
depthofDischarge: 0
dcOutputPwrSrc: 0
chargingCurrent: 0
runTimeOnBattery: 65535
timeRemainInBattery: 0
outputPower: 0
inputPower: 0
batteryLevel: 0
batTimeLowandOverLoadCur: 0
operatingMode: 0
adminState: 0
opState: 0
result 0
)"},
};

// The fixture is empty because a case carries its whole set-up in its script; GoogleTest builds a
// fresh fixture object for each case, so nothing may be expected to carry over through it. A case
// that needs an alarm entry must therefore create the instance itself.
// FailedTableReadAnswersOneForTheSingleInstance leaves the create out on purpose, which is what
// makes the table read answer 1.
class UpsSystem : public ::testing::TestWithParam<ScriptCase> {};

// One body serves all cases, so a new behaviour needs only a new table entry. In the
// attribute-value-change cases the numbers in braces are attribute positions with EntityId counted
// as 1: ccuSrcStatus is 5, batteryLevel 13 and opState 17. Updating opState and batteryLevel hands
// {13,17} to the callback, which leaves the set as it is, yet the report names only {17}. Under
// suppression the callback empties the set, {5} to {}, and still answers 0; the empty set, not the
// result, is what goes with the absent report.
TEST_P(UpsSystem, BehavesAsSpecified) {
    // The comparison covers the whole text, so an extra, lost or reordered service call fails the
    // case just as a wrong result does, and so does a changed blank line in the traces. Formatting
    // is pinned as well. In the dump case SpSn is given 17 bytes, 0x41 to 0x51, and prints A to P,
    // the first 16, without the final Q. ccuSrcStatus 0xFFFFFFFF prints as -1, a signed value,
    // while runTimeOnBattery 65535 stays positive.
    EXPECT_EQ(omci_test::runScript({"mib_QrnUpsSystem"}, GetParam().script), GetParam().expected);
}

// Without this the parameterized body has no case to run. ValuesIn takes the whole array, so
// entries added to the table are picked up with no count to maintain. The names that caseName
// returns must be unique within the suite and hold only ASCII letters, digits and underscores, or
// GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Cases, UpsSystem, ::testing::ValuesIn(kUpsSystemCases),
                         omci_test::caseName);

}  // namespace
