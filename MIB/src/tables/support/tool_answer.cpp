// What the unit's status tools print: lines "<name>=<value>", of which the first counts.
#include "tool_answer.h"

#include <algorithm>

namespace omci_plugin {

ToolAnswer readToolAnswer(std::string_view output) {
    ToolAnswer answer;
    answer.line = output.substr(0, std::min(output.find('\n'), kToolLineLimit));
    const std::size_t equals = answer.line.find('=');
    if (equals != std::string_view::npos) answer.value = answer.line.substr(equals + 1);
    return answer;
}

}  // namespace omci_plugin
