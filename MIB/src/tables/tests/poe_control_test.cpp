// PoE control through the host: the status read from the fake psecli on a GET, stored with
// its change report, the pinout written on a SET, and an entity id without a switch port.
#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace {

using omci_test::ToolCase;

// PPTP Ethernet UNI 0x0101 is switch port 3.
#define PORT "port 0x0101 3\n"
#define PORT_ECHO "> port 0x0101 3\n"

const ToolCase kPoeControlCases[] = {
    // A port whose bit is set in the "o" value is powered: every status is read, in order.
    // The invalid-signature counter has no letter of its own and reports 0.
    {"GetOfAPoweredPortReadsEveryStatus",
     PORT "row QrnPoeControl 0x0101 invalidSignCtr=5\nlevel 4\nget QrnPoeControl 0x0101\n",
     PORT_ECHO R"(> row QrnPoeControl 0x0101 invalidSignCtr=5
> level 4
> get QrnPoeControl 0x0101
Start QrnPoeControlDrvCfg...
| MIB_GetAttrFromBuf(QrnPoeControl, 1, 2) = 0
| pptp_eth_uni_me_id_to_switch_port(0x0101) = 0 (port 3)
QrnPoeControl --> GET
QRNH::readDevAddressValue line:58 execCommand:psecli o 3

QRNH:readDevAddressValue line:79 stdoutBuffer:status=8 retVal:8 pStr:=8

QRNH:poe_eth_uni_get_operational_state line:241 pwr:8 opState:0

QRNH::readDevAddressValue line:58 execCommand:psecli p 3

QRNH:readDevAddressValue line:79 stdoutBuffer:pinout=1 retVal:1 pStr:=1

QRNH:poe_eth_uni_get_pwrPairPinOut_status line:216 strTmp:1 tmp:1 pwrPairPinoutCtrl:1

QRNH::readDevAddressValue line:58 execCommand:psecli c 3

QRNH:readDevAddressValue line:79 stdoutBuffer:class=2 retVal:2 pStr:=2

QRNH:poe_eth_uni_get_pwrClssification_status line:174 tmp:2 pwrClsStatus:3

QRNH:poe_eth_uni_get_pwr_detection_status line:138 pwrDetectStatus:2

QRNH::readDevAddressValue line:58 execCommand:psecli u 3

QRNH:readDevAddressValue line:79 stdoutBuffer:cur=100 retVal:100 pStr:=100

QRNH::readDevAddressValue line:58 execCommand:psecli l 3

QRNH:readDevAddressValue line:79 stdoutBuffer:v=48 retVal:48 pStr:=48

QRNH:poe_eth_uni_get_cur_pwr_consumption line:284 portCur:100 portVtg:48 supVtg:0 currentPwrConsumptn:19200

QRNH:: poe_eth_uni_get_invalid_sign_counter line:155 tmp:0 invalidSignCtr:0

QRNH::readDevAddressValue line:58 execCommand:psecli v 3

QRNH:readDevAddressValue line:79 stdoutBuffer:denied=7 retVal:7 pStr:=7

QRNH:poe_eth_uni_get_pwr_denied_counter line:98  tmp:7 pwrDeniedCtr:7

| MIB_Set(QrnPoeControl, 0x0101) = 0
avc report QrnPoeControl 0x0101 {4}
result 0
  EntityId = 0x0101
  poeCapability = 0
  pwrPairPinoutCtrl = 1
  opState = 0
  pwrDetectStatus = 2
  pwrClsStatus = 3
  pwrPriority = 0
  invalidSignCtr = 0
  pwrDeniedCtr = 7
  ovrldCtr = 0
  shortCtr = 0
  mpsAbsentCtr = 0
  pseClsCtrl = 0
  currentPwrConsumptn = 19200
)",
     R"(psecli o 3
psecli p 3
psecli c 3
psecli u 3
psecli l 3
psecli v 3
)",
     {{"psecli o 3", "status=8\n"},
      {"psecli p 3", "pinout=1\n"},
      {"psecli c 3", "class=2\nclass=5\n"},
      {"psecli u 3", "cur=100\n"},
      {"psecli l 3", "v=48"},
      {"psecli v 3", "denied=7\n"}}},
    // Without the port's bit the port is off: the other statuses are cleared, not read.
    {"GetOfAPortThatIsOffClearsItsStatus",
     PORT "row QrnPoeControl 0x0101 opState=0 pwrDetectStatus=2 pwrClsStatus=3 "
          "invalidSignCtr=5 pwrDeniedCtr=6 currentPwrConsumptn=19200 ovrldCtr=9\n"
          "journal off\nget QrnPoeControl 0x0101\n",
     PORT_ECHO
     R"(> row QrnPoeControl 0x0101 opState=0 pwrDetectStatus=2 pwrClsStatus=3 invalidSignCtr=5 pwrDeniedCtr=6 currentPwrConsumptn=19200 ovrldCtr=9
> journal off
> get QrnPoeControl 0x0101
avc report QrnPoeControl 0x0101 {4}
result 0
  EntityId = 0x0101
  poeCapability = 0
  pwrPairPinoutCtrl = 0
  opState = 1
  pwrDetectStatus = 0
  pwrClsStatus = 0
  pwrPriority = 0
  invalidSignCtr = 0
  pwrDeniedCtr = 0
  ovrldCtr = 9
  shortCtr = 0
  mpsAbsentCtr = 0
  pseClsCtrl = 0
  currentPwrConsumptn = 0
)",
     "psecli o 3\npsecli p 3\n",
     {{"psecli o 3", "status=247\n"}, {"psecli p 3", "pinout=0\n"}}},
    // Without a port voltage the supply voltage counts. The power is computed in 64 bits and
    // kept to the largest value the field holds.
    {"PowerFromTheSupplyVoltageAndSaturated",
     "port 0x0101 3\nport 0x0102 0\nrow QrnPoeControl 0x0101\nrow QrnPoeControl 0x0102\n"
     "journal off\nget QrnPoeControl 0x0101\nget QrnPoeControl 0x0102\n"
     "show QrnPoeControl\n",
     R"(> port 0x0101 3
> port 0x0102 0
> row QrnPoeControl 0x0101
> row QrnPoeControl 0x0102
> journal off
> get QrnPoeControl 0x0101
avc report QrnPoeControl 0x0101 {4}
result 0
  EntityId = 0x0101
  poeCapability = 0
  pwrPairPinoutCtrl = 0
  opState = 0
  pwrDetectStatus = 2
  pwrClsStatus = 1
  pwrPriority = 0
  invalidSignCtr = 0
  pwrDeniedCtr = 0
  ovrldCtr = 0
  shortCtr = 0
  mpsAbsentCtr = 0
  pseClsCtrl = 0
  currentPwrConsumptn = 20000
> get QrnPoeControl 0x0102
avc report QrnPoeControl 0x0102 {4}
result 0
  EntityId = 0x0102
  poeCapability = 0
  pwrPairPinoutCtrl = 0
  opState = 0
  pwrDetectStatus = 2
  pwrClsStatus = 1
  pwrPriority = 0
  invalidSignCtr = 0
  pwrDeniedCtr = 0
  ovrldCtr = 0
  shortCtr = 0
  mpsAbsentCtr = 0
  pseClsCtrl = 0
  currentPwrConsumptn = 4294967295
> show QrnPoeControl
QrnPoeControl 0x0101
  EntityId = 0x0101
  poeCapability = 0
  pwrPairPinoutCtrl = 0
  opState = 0
  pwrDetectStatus = 2
  pwrClsStatus = 1
  pwrPriority = 0
  invalidSignCtr = 0
  pwrDeniedCtr = 0
  ovrldCtr = 0
  shortCtr = 0
  mpsAbsentCtr = 0
  pseClsCtrl = 0
  currentPwrConsumptn = 20000
QrnPoeControl 0x0102
  EntityId = 0x0102
  poeCapability = 0
  pwrPairPinoutCtrl = 0
  opState = 0
  pwrDetectStatus = 2
  pwrClsStatus = 1
  pwrPriority = 0
  invalidSignCtr = 0
  pwrDeniedCtr = 0
  ovrldCtr = 0
  shortCtr = 0
  mpsAbsentCtr = 0
  pseClsCtrl = 0
  currentPwrConsumptn = 4294967295
)",
     R"(psecli o 3
psecli p 3
psecli c 3
psecli u 3
psecli l 3
psecli y 3
psecli v 3
psecli o 0
psecli p 0
psecli c 0
psecli u 0
psecli l 0
psecli v 0
)",
     {{"psecli o 3", "=8\n"},
      {"psecli u 3", "=100\n"},
      {"psecli l 3", "=0\n"},
      {"psecli y 3", "=50\n"},
      {"psecli o 0", "=1\n"},
      {"psecli u 0", "=65535\n"},
      {"psecli l 0", "=65535\n"}}},
    // A line without '=' is unreadable: that status keeps its value and answers 1, which a
    // GET of a port that is off passes on. A tool that prints nothing reads as 0.
    {"UnreadableAnswersKeepTheField",
     PORT "row QrnPoeControl 0x0101 opState=0 pwrPairPinoutCtrl=1\njournal off\n"
          "get QrnPoeControl 0x0101\nshow QrnPoeControl\n",
     PORT_ECHO R"(> row QrnPoeControl 0x0101 opState=0 pwrPairPinoutCtrl=1
> journal off
> get QrnPoeControl 0x0101
avc report QrnPoeControl 0x0101 {4}
result 1
> show QrnPoeControl
QrnPoeControl 0x0101
  EntityId = 0x0101
  poeCapability = 0
  pwrPairPinoutCtrl = 1
  opState = 1
  pwrDetectStatus = 0
  pwrClsStatus = 0
  pwrPriority = 0
  invalidSignCtr = 0
  pwrDeniedCtr = 0
  ovrldCtr = 0
  shortCtr = 0
  mpsAbsentCtr = 0
  pseClsCtrl = 0
  currentPwrConsumptn = 0
)",
     "psecli o 3\npsecli p 3\n",
     {{"psecli p 3", "controller busy\n"}}},
    // Only a changed pinout is written; the priority is not applied.
    {"SetWritesThePinout",
     PORT "row QrnPoeControl 0x0101\nlevel 4\njournal off\nset QrnPoeControl 0x0101 "
          "pwrPairPinoutCtrl=1\n"
          "level 0\nset QrnPoeControl 0x0101 pwrPairPinoutCtrl=0 pwrPriority=2\n"
          "set QrnPoeControl 0x0101 pwrPairPinoutCtrl=0\n",
     PORT_ECHO R"(> row QrnPoeControl 0x0101
> level 4
> journal off
> set QrnPoeControl 0x0101 pwrPairPinoutCtrl=1
Start QrnPoeControlDrvCfg...
QrnPoeControl --> SET
QRNH::poe_eth_uni_set_pwrPairPinOut_status line:192 cmd:psecli w 0x01 16

result 0
> level 0
> set QrnPoeControl 0x0101 pwrPairPinoutCtrl=0 pwrPriority=2
result 0
> set QrnPoeControl 0x0101 pwrPairPinoutCtrl=0
result 0
)",
     "psecli w 0x01 16\npsecli w 0x01 0\n"},
    // An entity id without a switch port fails every operation, unknown codes included.
    {"EntityWithoutSwitchPortFailsEveryOperation",
     "row QrnPoeControl 0x0102\nlevel 4\njournal off\nget QrnPoeControl 0x0102\n"
     "set QrnPoeControl 0x0102 pwrPairPinoutCtrl=1\ndelete QrnPoeControl 0x0102\n"
     "create QrnPoeControl 0x0103\nop QrnPoeControl 0x0102 2\n",
     R"(> row QrnPoeControl 0x0102
> level 4
> journal off
> get QrnPoeControl 0x0102
Start QrnPoeControlDrvCfg...
Instance ID translate error: QrnPoeControl, 0x102
result 1
> set QrnPoeControl 0x0102 pwrPairPinoutCtrl=1
Start QrnPoeControlDrvCfg...
Instance ID translate error: QrnPoeControl, 0x102
result 1
> delete QrnPoeControl 0x0102
Start QrnPoeControlDrvCfg...
Instance ID translate error: QrnPoeControl, 0x102
result 1
> create QrnPoeControl 0x0103
Start QrnPoeControlDrvCfg...
Instance ID translate error: QrnPoeControl, 0x103
result 1
> op QrnPoeControl 0x0102 2
Start QrnPoeControlDrvCfg...
Instance ID translate error: QrnPoeControl, 0x102
result 1
)",
     ""},
    // A delete comes with a zeroed new row; its port is that of the deleted instance.
    {"DeleteAddAndOtherCodes",
     PORT "port 0x0102 4\nrow QrnPoeControl 0x0101\nlevel 4\njournal off\n"
          "delete QrnPoeControl 0x0101\ncreate QrnPoeControl 0x0102\nop QrnPoeControl 0x0102 2\n",
     PORT_ECHO R"(> port 0x0102 4
> row QrnPoeControl 0x0101
> level 4
> journal off
> delete QrnPoeControl 0x0101
Start QrnPoeControlDrvCfg...
QrnPoeControl --> DEL
result 0
> create QrnPoeControl 0x0102
Start QrnPoeControlDrvCfg...
QrnPoeControl --> ADD
result 0
> op QrnPoeControl 0x0102 2
Start QrnPoeControlDrvCfg...
result 1
)",
     ""},
};

class PoeControl : public ::testing::TestWithParam<ToolCase> {};

TEST_P(PoeControl, ReadsAndWritesTheControllerAsSpecified) {
    omci_test::expectCase({"mib_QrnPoeControl"}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, PoeControl, ::testing::ValuesIn(kPoeControlCases),
                         omci_test::toolCaseName);

}  // namespace
