// The framework's side of the OLT's requests, alarms and dumps, driven by the host.
//
// Each request builds the rows the framework would hand to the plug-in (exactly one row
// size each), calls the plug-in's callback, prints what came back and, where the framework
// would, stores the result. A function answers false with `error` set only when the request
// itself cannot be made (unknown attribute, value that does not fit); what the plug-in
// answers is printed, not an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"

namespace onu::omci::host {

using standin::Table;
using RowBytes = std::vector<unsigned char>;

// attribute name = value, as a script writes it.
using Assignments = std::vector<std::pair<std::string, std::string>>;

// Writes the assignments into `row` and adds their attributes to `set`.
bool assign(const Table& table, RowBytes& row, const Assignments& values, MIB_ATTR_MASK_T& set,
            std::string& error);

// Framework-side rows: stores a row (the default row with the entity id and values), or
// changes a stored row and reports the changes (standin::reportChanges).
bool storeRow(Table& table, std::uint16_t entity, const Assignments& values, std::string& error);
bool updateRow(Table& table, std::uint16_t entity, const Assignments& values, std::string& error);

// The OLT's Create (ADD), Set, Get and Delete, and a driver call with any operation code.
bool create(Table& table, std::uint16_t entity, const Assignments& values, std::string& error);
bool set(Table& table, std::uint16_t entity, const Assignments& values, std::string& error);
bool get(Table& table, std::uint16_t entity, std::string& error);
bool remove(Table& table, std::uint16_t entity, std::string& error);
bool rawOperation(Table& table, std::uint16_t entity, int operation, const Assignments& values,
                  std::string& error);

// Which pointer arguments a direct callback call passes as null.
struct NullArguments {
    bool first = false;   // AVC: row2; alarm: instance
    bool second = false;  // AVC: attribute set; alarm: updated
};

// Calls the AVC callback with the stored row and the set of the table's AVC attributes.
bool callAvc(Table& table, std::uint16_t entity, int operation, NullArguments nulls,
             std::string& error);

// Hands one alarm to the table's alarm handler and prints the notification it allows.
bool raiseAlarm(Table& table, unsigned number, bool raised, NullArguments nulls,
                std::string& error);

// Prints the alarm entry of an instance.
bool showAlarms(Table& table, std::uint16_t instance, std::string& error);

// Calls the dump callback (slot 3) on the stored row itself, as the framework does; a dump
// that changes it is reported ("dump changed the stored row {...}").
bool dump(Table& table, std::uint16_t entity, std::string& error);

// Prints one stored row, or all of them.
bool show(Table& table, std::optional<std::uint16_t> entity, std::string& error);

}  // namespace onu::omci::host
