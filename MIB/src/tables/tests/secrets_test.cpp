// Keys, shared secrets and passwords never appear in what the plug-ins print: their traces
// at every level and their dumps show a mask. (The host's echo of the script's own lines,
// "> ...", is left out of the check.)
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tool_fakes.h"

namespace {

struct SecretCase {
    const char* name;
    std::vector<std::string> plugins;
    const char* script;
    std::vector<std::string> secrets;  // texts that must not be printed
};

void PrintTo(const SecretCase& c, std::ostream* os) {
    *os << c.name;
}

const SecretCase kSecretsCases[] = {
    {"WirelessKeyParts",
     {"mib_Qrn80211StanMgmtData2"},
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 1\n"
     "set Qrn80211StanMgmtData2 1 webKey1=Zq7Sx webKey2=Wk9Py webKey3=Hh4Rt\n"
     "dump Qrn80211StanMgmtData2 1\n",
     // The parts, the joined key and the WEP-64 key of the first part in hexadecimal.
     {"Zq7Sx", "Wk9Py", "Hh4Rt", "5a71375378"}},
    {"RadiusSecrets",
     {"mib_QrnDot1XConfProf"},
     "global remote_conf 1\nrow LargeString 0x20 NumOfParts=1 Part1=10.1.2.3:1812\n"
     "row QrnDot1XConfProf 1\nset QrnDot1XConfProf 1 AuthServer1=0x20 SharedSecret1=Zq7Secret "
     "SharedSecret2=Wk9Secret\ndump QrnDot1XConfProf 1\n",
     {"Zq7Secret", "Wk9Secret"}},
    {"SuperuserPassword",
     {"mib_QrnWebAccessConfData"},
     "global remote_conf 1\nrow QrnWebAccessConfData 0\nset QrnWebAccessConfData 0 key=Zq7Secret\n"
     "dump QrnWebAccessConfData 0\n",
     {"Zq7Secret", "quartz"}},
    {"WanPassword",
     {"mib_QrnWanConfData", "mib_QrnWanServiceStatus", "mib_QrnWebAccessConfData"},
     "global remote_conf 1\nclock virtual\nrow QrnWebAccessConfData 0\n"
     "row QrnWanConfData 1 natFireIgmpConf=0\n"
     "set QrnWanConfData 1 natFireIgmpConf=8 usrName_Ip=user pswd_Subnet=Zq7Secret\n"
     "dump QrnWanConfData 1\n",
     {"Zq7Secret"}},
};

class Secrets : public ::testing::TestWithParam<SecretCase> {};

TEST_P(Secrets, AreNeverPrinted) {
    omci_test::FakeTools tools;
    const std::string output = omci_test::runScript(
        GetParam().plugins, std::string("journal off\nlevel 9\n") + GetParam().script);
    ASSERT_NE(output.find("result 0"), std::string::npos) << output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("> ", 0) == 0) continue;
        for (const std::string& secret : GetParam().secrets) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mes, Secrets, ::testing::ValuesIn(kSecretsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
