// What the unit's status tools print: lines "<name>=<value>", of which the first counts.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace omci_plugin {

// The longest line of a tool's answer that is read.
inline constexpr std::size_t kToolLineLimit = 99;

// The first line of a tool's output (without its line feed, at most kToolLineLimit
// characters) and the text behind that line's first '=', if it has one.
struct ToolAnswer {
    std::string_view line;
    std::optional<std::string_view> value;
};

ToolAnswer readToolAnswer(std::string_view output);

}  // namespace omci_plugin
