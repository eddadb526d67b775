// VoIP voice CTP plug-in through the host: the vendor voice service for create, set and
// unknown codes, and the release of the voice channel on delete.
#include <gtest/gtest.h>

#include "script_case.h"

namespace {

using omci_test::ScriptCase;

// A CTP instance 0x0102 on POTS channel 1 of a unit whose VoIP is configured by OMCI
// (method 1), and what the host echoes of it.
#define OMCI_CONFIGURED \
    "row VoIPConfigData 0 VoipConfigMethodUsed=1\nrow VoIPVoiceCTP 0x0102\nchannel 0x0102 1\n"
// Must mirror OMCI_CONFIGURED line by line, each command behind "> ", so a change to one needs the
// same change to the other. Both end in a newline because the literal that follows is joined
// directly to them.
#define OMCI_CONFIGURED_ECHO                          \
    "> row VoIPConfigData 0 VoipConfigMethodUsed=1\n" \
    "> row VoIPVoiceCTP 0x0102\n"                     \
    "> channel 0x0102 1\n"

// Create, set and unknown codes reach the vendor service with the positions of the given
// attributes, EntityId being 1: PPTPPointer and SignallingCode give {3,5}. Its failure does not
// alter result 0, and the row stays stored. Delete takes another path: it reads VoIPConfigData and
// stops there if the row is missing or the method is not 1, as with method 2. Otherwise it looks
// up the channel, calls hook 5 with it, then hook 3 without arguments. The hooks are independent:
// if one is missing, the other is still called.
const ScriptCase kVoiceCtpCases[] = {
    {"CreateSetAndUnknownCodesGoToTheVendorService",
     "level 4\ncreate VoIPVoiceCTP 0x0101 PPTPPointer=0x0101 SignallingCode=1\n"
     "global voiceVendorFlag 7\nset VoIPVoiceCTP 0x0101 VOIPMediaProfilePointer=2\n"
     "op VoIPVoiceCTP 0x0101 7\n",
     R"(> level 4
> create VoIPVoiceCTP 0x0101 PPTPPointer=0x0101 SignallingCode=1
| omci_voice_vendor_service_cb(0, 0x0101, op 4, {3,5}) = 0
result 0
> global voiceVendorFlag 7
> set VoIPVoiceCTP 0x0101 VOIPMediaProfilePointer=2
| omci_voice_vendor_service_cb(1, 0x0101, op 0, {4}) = 0
result 0
> op VoIPVoiceCTP 0x0101 7
| omci_voice_vendor_service_cb(1, 0x0101, op 7, {}) = 0
result 0
)"},
    {"VendorServiceFailureStillAnswersZero",
     "fail omci_voice_vendor_service_cb\ncreate VoIPVoiceCTP 0x0101\nshow VoIPVoiceCTP\n",
     R"(> fail omci_voice_vendor_service_cb
> create VoIPVoiceCTP 0x0101
| omci_voice_vendor_service_cb(0, 0x0101, op 4, {}) = 1 (injected)
result 0
> show VoIPVoiceCTP
VoIPVoiceCTP 0x0101
  EntityId = 0x0101
  UserProtocolPointer = 0x0000
  PPTPPointer = 0xffff
  VOIPMediaProfilePointer = 0x0000
  SignallingCode = 0
)"},
    {"GetDoesNothing", "level 4\nrow VoIPVoiceCTP 0x0101\nget VoIPVoiceCTP 0x0101\n",
     R"(> level 4
> row VoIPVoiceCTP 0x0101
> get VoIPVoiceCTP 0x0101
result 0
  EntityId = 0x0101
  UserProtocolPointer = 0x0000
  PPTPPointer = 0xffff
  VOIPMediaProfilePointer = 0x0000
  SignallingCode = 0
)"},
    {"DeleteWithoutVoipConfigurationRowOnlyTraces",
     "hooks all\nrow VoIPVoiceCTP 0x0102\ndelete VoIPVoiceCTP 0x0102\n",
     R"(> hooks all
> row VoIPVoiceCTP 0x0102
> delete VoIPVoiceCTP 0x0102
VoIPVoiceCTPDrvCfg --> DEL
| MIB_Get(VoIPConfigData, 0x0000) = 1 (no row)
result 0
)"},
    {"DeleteWhileVoipIsNotConfiguredByOmciOnlyTraces",
     "hooks all\nrow VoIPConfigData 0 VoipConfigMethodUsed=2\nrow VoIPVoiceCTP 0x0102\n"
     "delete VoIPVoiceCTP 0x0102\n",
     R"(> hooks all
> row VoIPConfigData 0 VoipConfigMethodUsed=2
> row VoIPVoiceCTP 0x0102
> delete VoIPVoiceCTP 0x0102
VoIPVoiceCTPDrvCfg --> DEL
| MIB_Get(VoIPConfigData, 0x0000) = 0
result 0
)"},
    // The framework hands a zeroed new row on delete: the channel is that of the deleted
    // instance 0x0102, not of entity 0.
    {"DeleteReleasesTheChannelOfTheDeletedPort",
     OMCI_CONFIGURED "hooks all\ndelete VoIPVoiceCTP 0x0102\nshow VoIPVoiceCTP\n",
     OMCI_CONFIGURED_ECHO
     R"(> hooks all
> delete VoIPVoiceCTP 0x0102
VoIPVoiceCTPDrvCfg --> DEL
| MIB_Get(VoIPConfigData, 0x0000) = 0
| omci_get_channel_index_by_pots_uni_me_id(0x0102) = 0 (channel 1)
| voice hook 5(channel 1)
| voice hook 3()
result 0
> show VoIPVoiceCTP
)"},
    {"MissingFifthHookIsReportedAboveLevelZero",
     OMCI_CONFIGURED "level 1\nhooks without5\ndelete VoIPVoiceCTP 0x0102\n",
     OMCI_CONFIGURED_ECHO
     R"(> level 1
> hooks without5
> delete VoIPVoiceCTP 0x0102
VoIPVoiceCTPDrvCfg --> DEL
| MIB_Get(VoIPConfigData, 0x0000) = 0
| omci_get_channel_index_by_pots_uni_me_id(0x0102) = 0 (channel 1)
no hook voice service
| voice hook 3()
result 0
)"},
    {"MissingThirdHookIsSilentAtLevelZero",
     OMCI_CONFIGURED "hooks without3\ndelete VoIPVoiceCTP 0x0102\n",
     OMCI_CONFIGURED_ECHO
     R"(> hooks without3
> delete VoIPVoiceCTP 0x0102
VoIPVoiceCTPDrvCfg --> DEL
| MIB_Get(VoIPConfigData, 0x0000) = 0
| omci_get_channel_index_by_pots_uni_me_id(0x0102) = 0 (channel 1)
| voice hook 5(channel 1)
result 0
)"},
    {"WithoutHookTableNoHookIsCalled",
     OMCI_CONFIGURED "level 4\nhooks none\ndelete VoIPVoiceCTP 0x0102\n",
     OMCI_CONFIGURED_ECHO
     R"(> level 4
> hooks none
> delete VoIPVoiceCTP 0x0102
VoIPVoiceCTPDrvCfg --> DEL
| MIB_Get(VoIPConfigData, 0x0000) = 0
| omci_get_channel_index_by_pots_uni_me_id(0x0102) = 0 (channel 1)
result 0
)"},
    {"DumpIsTheFrameworksDefault", OMCI_CONFIGURED "dump VoIPVoiceCTP 0x0102\n",
     OMCI_CONFIGURED_ECHO
     R"(> dump VoIPVoiceCTP 0x0102
| omci_mib_oper_dump_default_handler(VoIPVoiceCTP) = 0
VoIPVoiceCTP
EntityId: 0x0102
UserProtocolPointer: 0x0000
PPTPPointer: 0xffff
VOIPMediaProfilePointer: 0x0000
SignallingCode: 0
result 0
)"},
};

// Has no members, since the rows, hooks and trace level a case depends on are set by its script.
// The distinct type keeps these cases in a suite of their own.
class VoiceCtp : public ::testing::TestWithParam<ScriptCase> {};

// Delete cases answer 0 whether or not the channel was released, so the result line alone cannot
// tell them apart; the hook lines in the transcript do.
TEST_P(VoiceCtp, BehavesAsSpecified) {
    // Only the voice CTP plug-in is named here, so VoIPConfigData exists in these cases just as a
    // row the script stores, and a script without that row gets 1 from MIB_Get.
    EXPECT_EQ(omci_test::runScript({"mib_voice_ctp"}, GetParam().script), GetParam().expected);
}

// Cases are generated from the array, so an entry's place in it carries no meaning for the
// scripts; the name is what identifies a case and must stay unique.
INSTANTIATE_TEST_SUITE_P(Cases, VoiceCtp, ::testing::ValuesIn(kVoiceCtpCases), omci_test::caseName);

}  // namespace
