// The host's --describe listing of registered tables.
#include "describe.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "omci_standin/framework.h"
#include "plugin_loader.h"

namespace onu::omci::host {
namespace {

// Prints what the registered tables declare, leaving out built-in ones and those without a
// descriptor. describeTables walks the framework's list and hands each remaining table to
// describeTable, which writes the descriptor's header values and then calls the helpers for
// handlers, attributes and default row in turn. Everything goes to standard output and the tables
// are only read. Handler and callback addresses pass through symbolName to be printed as text.
constexpr std::size_t kBytesPerLine = 16;

// A null pointer prints as (null) without quotes, which keeps it apart from an empty string,
// printed as "".
std::string quoted(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : std::string("(null)");
}

template <typename Function>
const void* address(Function function) {
    return reinterpret_cast<const void*>(function);
}

void describeSlots(const MIB_TABLE_HANDLERS_T* oper) {
    if (oper == nullptr) {
        std::printf("  operation table: none\n");
        return;
    }
    // The handler structure is viewed as a plain array of pointers so that slots can be walked by
    // number. The assertion stops the build if the structure and MIB_TABLE_HANDLER_SLOTS no longer
    // agree in size.
    const void* slots[MIB_TABLE_HANDLER_SLOTS] = {};
    static_assert(sizeof(slots) == sizeof(MIB_TABLE_HANDLERS_T));
    std::memcpy(slots, oper, sizeof slots);
    for (int slot = 0; slot < MIB_TABLE_HANDLER_SLOTS; ++slot) {
        // Empty slots are left out but the numbers are kept: handlers in slots 0 and 3 print as
        // slot 0 and slot 3.
        if (slots[slot] != nullptr) {
            std::printf("  slot %d: %s\n", slot, symbolName(slots[slot]).c_str());
        }
    }
}

void describeAttributes(const standin::Table& table) {
    const MIB_TABLE_DESC_T& desc = *table.desc;
    std::printf("  attributes:\n");
    for (std::uint32_t i = 0; i < desc.attrCount; ++i) {
        const MIB_ATTR_DESC_T& a = desc.attributes[i];
        std::string offset = "?";
        // The layout's fields are read only if it reports no problem; otherwise the offset stays
        // "?".
        if (table.layout.problem.empty()) offset = std::to_string(table.layout.fields[i].offset);
        std::printf(
            "    %u %s %s: kind %u, length %u, key %u, word C %u, style %u, access %u, avc %u, "
            "option %u, offset %s\n",
            i + 1, a.name ? a.name : "(null)", quoted(a.description).c_str(), a.kind, a.length,
            a.keyFlag, a.frameworkWordC, a.outputStyle, a.oltAccess, a.avcFlag, a.optionWord,
            offset.c_str());
    }
}

void describeDefaultRow(const MIB_TABLE_DESC_T& desc) {
    std::printf("  default row:\n");
    if (desc.defaultRow == nullptr) {
        std::printf("    none\n");
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(desc.defaultRow);
    for (std::size_t line = 0; line < desc.rowSize; line += kBytesPerLine) {
        std::printf("    %04zx ", line);
        for (std::size_t i = line; i < desc.rowSize && i < line + kBytesPerLine; ++i) {
            std::printf(" %02x", bytes[i]);
        }
        std::printf("\n");
    }
}

void describeTable(const standin::Table& table) {
    const MIB_TABLE_DESC_T& desc = *table.desc;
    std::printf("table %d: %s\n", table.index, desc.name ? desc.name : "(null)");
    std::printf("  short name: %s\n", quoted(desc.shortName).c_str());
    std::printf("  description: %s\n", quoted(desc.description).c_str());
    std::printf("  class id: %u\n", desc.classId);
    std::printf("  framework word A: %u\n", desc.frameworkWordA);
    std::printf("  framework word B: %u\n", desc.frameworkWordB);
    std::printf("  action mask: 0x%08x\n", desc.actionMask);
    std::printf("  attribute count: %u\n", desc.attrCount);
    std::printf("  row size: %u\n", desc.rowSize);
    // The lookup needs a name, so a nameless table gets no index line, like one that is not in the
    // catalogue.
    const standin::CatalogueEntry* entry = desc.name ? standin::catalogueEntry(desc.name) : nullptr;
    if (entry != nullptr)
        std::printf("  index variable: %s = %d\n", entry->variableName, *entry->index);
    describeSlots(table.oper);
    std::printf("  avc callback: %s\n", symbolName(address(table.avcCallback)).c_str());
    describeAttributes(table);
    describeDefaultRow(desc);
}

}  // namespace

void describeTables() {
    for (const standin::Table* table : standin::Framework::get().tables()) {
        // The null check has to come first, as describeTable dereferences the descriptor at once.
        if (table->desc != nullptr && !table->builtIn) describeTable(*table);
    }
}

}  // namespace onu::omci::host
