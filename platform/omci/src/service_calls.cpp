// Journal lines of framework service calls.
#include "service_calls.h"

#include <cstdio>

namespace onu::omci::standin {

std::string tableLabel(MIB_TABLE_INDEX index) {
    const Table* table = Framework::get().table(index);
    return table ? table->name() : "table " + std::to_string(index);
}

std::string hex16(unsigned value) {
    char text[8];
    // The mask keeps the text at six characters, so it fits the buffer: 0x10101 is written as
    // "0x0101".
    std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFFu);
    return text;
}

int answer(const std::string& call, int result, std::string_view note) {
    std::string entry = call + " = " + std::to_string(result);
    if (!note.empty()) entry += " (" + std::string(note) + ")";
    Framework::get().journal.add(std::move(entry));
    // Handing the result back lets a service journal and return in one statement.
    return result;
}

bool injectedFailure(std::string_view service, const std::string& call, int result) {
    // When no failure is due nothing is journalled here, and the service goes on to write its own
    // line through answer().
    if (!Framework::get().failures.take(service)) return false;
    answer(call, result, "injected");
    return true;
}

}  // namespace onu::omci::standin
