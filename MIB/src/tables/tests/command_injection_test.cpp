// OLT texts that a shell would act on reach `mib` as one argument, byte for byte: quotes, a
// command substitution and a leading '-' mean nothing but themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tool_fakes.h"

namespace {

// One OLT text that ends up as a mib value: the plug-ins to load, the script up to the
// request, the request with VALUE (or the parts VALUE1 to VALUE4 of a key cut into five
// characters each) in place of the text, and the mib run that must carry it.
struct Field {
    const char* name;
    std::vector<std::string> plugins;
    const char* setup;
    const char* request;
    const char* key;
};

const Field kFields[] = {
    {"Ssid",
     {"mib_Qrn80211StanMgmtData1"},
     "row Qrn80211StanMgmtData1 1\n",
     "set Qrn80211StanMgmtData1 1 ssidPart1=VALUE\n",
     "SSID"},
    {"WpaKey",
     {"mib_Qrn80211StanMgmtData2"},
     "global remote_conf 1\nrow Qrn80211StanMgmtData2 1\n",
     "set Qrn80211StanMgmtData2 1 webKey1=VALUE1 webKey2=VALUE2 webKey3=VALUE3 webKey4=VALUE4\n",
     "WLAN_WPA_PSK"},
    {"RadiusAddress",
     {"mib_QrnDot1XConfProf"},
     "global remote_conf 1\nrow QrnDot1XConfProf 1 SharedSecret1=s3cret\n",
     "row LargeString 0x20 NumOfParts=1 Part1=VALUE\nset QrnDot1XConfProf 1 AuthServer1=0x20\n",
     "RS_IP"},
    {"RadiusSecret",
     {"mib_QrnDot1XConfProf"},
     "global remote_conf 1\nrow LargeString 0x20 NumOfParts=1 Part1=10.1.2.3:1812\n"
     "row QrnDot1XConfProf 1 AuthServer1=0x20\n",
     "set QrnDot1XConfProf 1 SharedSecret1=VALUE\n",
     "RS_PASSWORD"},
    {"SuperuserPassword",
     {"mib_QrnWebAccessConfData"},
     "global remote_conf 1\nrow QrnWebAccessConfData 0\n",
     "set QrnWebAccessConfData 0 key=VALUE\n",
     "SUSER_PASSWORD"},
    {"DomainName",
     {"mib_QrnLanConfData"},
     "global remote_conf 1\nrow QrnLanConfData 1\n",
     "set QrnLanConfData 1 domainName=VALUE\n",
     "LAN_DHCP_DOMAIN"},
    {"Ipv6Address",
     {"mib_QrnLanConfData"},
     "global remote_conf 1\nrow QrnLanConfData 1\n",
     "set QrnLanConfData 1 ipv6AddrPart1=VALUE ipv6AddrPart2=\n",
     "LAN_IPV6_ADDR1"},
};

struct Text {
    const char* name;
    const char* value;
};

const Text kTexts[] = {
    {"ShellCommand", "a'b\";$(touch X)"},
    {"LeadingDash", "-x --version"},
};

void PrintTo(const Field& field, std::ostream* os) {
    *os << field.name;
}

void PrintTo(const Text& text, std::ostream* os) {
    *os << text.name;
}

// A text as a host script word: in double quotes, with its quotes and backslashes escaped.
std::string scriptWord(const std::string& text) {
    std::string word = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') word += '\\';
        word += c;
    }
    return word + "\"";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

class CommandInjection : public ::testing::TestWithParam<std::tuple<Field, Text>> {};

TEST_P(CommandInjection, ReachesMibAsOneArgumentByteForByte) {
    const auto& [field, text] = GetParam();
    const std::string value = text.value;
    std::string request = field.request;
    for (int part = 4; part >= 1; --part) {
        const std::size_t from = static_cast<std::size_t>(part - 1) * 5;
        replaceAll(request, "VALUE" + std::to_string(part),
                   scriptWord(from < value.size() ? value.substr(from, 5) : ""));
    }
    replaceAll(request, "VALUE", scriptWord(value));

    omci_test::FakeTools tools;
    const std::string output = omci_test::runScript(field.plugins, field.setup + request);
    EXPECT_EQ(output.find("exit status"), std::string::npos) << output;
    const std::vector<omci_test::ToolRun> runs = tools.runs();
    const omci_test::ToolRun expected{"mib", "set", field.key, value};
    EXPECT_NE(std::find(runs.begin(), runs.end(), expected), runs.end()) << tools.lines();
    EXPECT_FALSE(std::filesystem::exists(tools.dir() / "X"));
}

INSTANTIATE_TEST_SUITE_P(Texts, CommandInjection,
                         ::testing::Combine(::testing::ValuesIn(kFields),
                                            ::testing::ValuesIn(kTexts)),
                         [](const ::testing::TestParamInfo<std::tuple<Field, Text>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
