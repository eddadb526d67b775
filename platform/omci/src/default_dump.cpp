// The framework's own dump of a row, used by plug-ins that register no dump of their own.
#include <cstdio>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"
#include "service_calls.h"

using onu::omci::standin::answer;
using onu::omci::standin::formatValue;
using onu::omci::standin::Framework;
using onu::omci::standin::injectedFailure;
using onu::omci::standin::Table;

extern "C" int omci_mib_oper_dump_default_handler(void* row) {
    const Table* table = Framework::get().dumpTable;
    const std::string call = "omci_mib_oper_dump_default_handler(" +
                             (table ? table->name() : std::string("unknown table")) + ")";
    if (injectedFailure("omci_mib_oper_dump_default_handler", call, GOS_FAIL)) return GOS_FAIL;
    if (row == nullptr) return answer(call, GOS_ERR_PARAM);
    answer(call, GOS_OK);
    // The host names the table it dumps; without it the row cannot be read.
    if (table == nullptr || table->desc == nullptr || !table->layout.problem.empty()) {
        return GOS_OK;
    }
    std::printf("%s\n", table->name().c_str());
    const auto* bytes = static_cast<const unsigned char*>(row);
    for (std::uint32_t i = 0; i < table->desc->attrCount; ++i) {
        const MIB_ATTR_DESC_T& attr = table->desc->attributes[i];
        std::printf("%s: %s\n", attr.name,
                    formatValue(attr, bytes + table->layout.fields[i].offset).c_str());
    }
    return GOS_OK;
}
