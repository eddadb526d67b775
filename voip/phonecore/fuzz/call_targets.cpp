// Fuzz target: what the call control reads out of texts that come from outside: the
// transfer hint of a call target (a REFER's Refer-To becomes one), and the number of a
// P-Asserted-Identity value. The target keeps its start and gains at most a '>'; the
// Replaces value has no '>'; the number is short and stops before ';' and '>'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/connected_identity.h"
#include "phonecore/call_control.h"
#include "sipcore/alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text = input.substr(0, input.find('\0'));

    std::string target = text;
    char* replaces = nullptr;
    const int found = tessivo_split_replaces(target.data(), &replaces);
    const std::string cut(target.c_str());
    if (found == 0) {
        if (cut != text || replaces != nullptr) std::abort();
    } else {
        const std::string kept =
            cut.size() > 0 && cut.back() == '>' ? cut.substr(0, cut.size() - 1) : cut;
        if (text.compare(0, kept.size(), kept) != 0) std::abort();
        if (replaces == nullptr || std::strchr(replaces, '>') != nullptr) std::abort();
    }
    sipc_mem_release(replaces);

    const std::string number = phonecore::telIdentity(text);
    if (number.size() > phonecore::kIdentityMax) std::abort();
    if (number.find_first_of(";>") != std::string::npos) std::abort();
    return 0;
}
