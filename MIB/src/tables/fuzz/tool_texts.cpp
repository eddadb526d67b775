// Fuzz target: the texts plug-ins read from outside: a status tool's answer, and the
// numbers in tool values, device configuration values and Large Strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "number_text.h"
#include "tool_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const omci_plugin::ToolAnswer answer = omci_plugin::readToolAnswer(text);
    if (answer.line.size() > omci_plugin::kToolLineLimit) std::abort();
    if (answer.value) {
        const std::int64_t value = omci_plugin::leadingDecimal(*answer.value);
        if (value > 4294967295LL || value < -4294967295LL) std::abort();
        if (answer.value->data() + answer.value->size() !=
            answer.line.data() + answer.line.size()) {
            std::abort();
        }
    }
    omci_plugin::leadingCNumber(text);
    if (omci_plugin::decimalText(omci_plugin::leadingDecimal(text)).empty()) std::abort();
    return 0;
}
