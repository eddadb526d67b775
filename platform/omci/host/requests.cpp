// The framework's side of the OLT's requests, alarms and dumps.
#include "requests.h"

#include <cstdio>
#include <cstring>

#include "omci_standin/row_layout.h"

namespace onu::omci::host {
namespace {

using standin::attrBit;
using standin::formatAttrSet;
using standin::formatValue;

// Four hexadecimal digits hold any 16-bit id, so the text is six characters plus the terminator
// and fits the buffer: 0x1F becomes "0x001f".
std::string entityText(std::uint16_t entity) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", entity);
    return text;
}

// The request functions call this first, because the helpers below read table.desc and the layout
// offsets without checking them. A false answer ends the request with `error` set.
bool usable(const Table& table, std::string& error) {
    if (table.desc == nullptr) {
        error = table.name() + " is not registered";
        return false;
    }
    if (!table.layout.problem.empty()) {
        error = table.name() + ": " + table.layout.problem;
        return false;
    }
    return true;
}

// Starts a new row from the plug-in's default row, or from zeros if it gave none, and then writes
// the entity id over the first two bytes, high byte first: 0x0102 is stored as 01 02.
RowBytes defaultRow(const Table& table, std::uint16_t entity) {
    const auto* bytes = static_cast<const unsigned char*>(table.desc->defaultRow);
    RowBytes row = bytes ? RowBytes(bytes, bytes + table.rowSize()) : RowBytes(table.rowSize(), 0);
    storeBigEndian(row.data(), entity, 2);
    return row;
}

// Returns a pointer into table.rows, not a copy. Callers copy the row before handing it to a
// callback, and must not use the pointer after erasing the entry.
const RowBytes* stored(const Table& table, std::uint16_t entity) {
    const auto found = table.rows.find(entity);
    return found == table.rows.end() ? nullptr : &found->second;
}

// A request on an instance that is not there gets the framework's refusal, not a driver call.
const RowBytes* instance(const Table& table, std::uint16_t entity) {
    const RowBytes* row = stored(table, entity);
    if (row == nullptr) {
        std::printf("result: no %s instance %s\n", table.name().c_str(),
                    entityText(entity).c_str());
    }
    return row;
}

// Attribute numbers start at 1, so the loop runs from 1 up to and including attrCount.
MIB_ATTR_MASK_T allAttributes(const Table& table) {
    MIB_ATTR_MASK_T set = 0;
    for (std::uint32_t n = 1; n <= table.desc->attrCount; ++n) set |= attrBit(static_cast<int>(n));
    return set;
}

MIB_ATTR_MASK_T avcAttributes(const Table& table) {
    MIB_ATTR_MASK_T set = 0;
    for (std::uint32_t n = 1; n <= table.desc->attrCount; ++n) {
        // The descriptor array starts at 0 while attribute numbers start at 1, hence n - 1 for the
        // lookup and n for the bit.
        if (table.desc->attributes[n - 1].avcFlag != 0) set |= attrBit(static_cast<int>(n));
    }
    return set;
}

void printRow(const Table& table, const RowBytes& row) {
    // layout.fields and desc->attributes run in parallel: entry i of one gives the offset of the
    // attribute that entry i of the other describes.
    for (std::size_t i = 0; i < table.layout.fields.size(); ++i) {
        const MIB_ATTR_DESC_T& attr = table.desc->attributes[i];
        std::printf("  %s = %s\n", attr.name,
                    formatValue(attr, row.data() + table.layout.fields[i].offset).c_str());
    }
}

// Both rows go to the driver as writable buffers, so the caller sees whatever the driver changed
// in them. The operation is an int because rawOperation may pass a code that is no named one.
int callDriver(const Table& table, RowBytes& oldRow, RowBytes& newRow, int operation,
               MIB_ATTR_MASK_T set) {
    const MIB_DRV_CFG_FN_T driver = table.oper ? table.oper->drvCfg : nullptr;
    if (driver == nullptr) {
        std::printf("result: %s has no driver callback\n", table.name().c_str());
        // Answering GOS_FAIL makes a missing driver look like a refusal, so callers that store or
        // erase on GOS_OK leave the table as it was.
        return GOS_FAIL;
    }
    const int result =
        driver(oldRow.data(), newRow.data(), static_cast<MIB_DRV_OP_T>(operation), set);
    std::printf("result %d\n", result);
    return result;
}

std::string raisedAlarms(const MIB_ALARM_TABLE_T& alarms) {
    std::string text = "{";
    for (unsigned n = 0; n < MIB_ALARM_NUMBER_COUNT; ++n) {
        // Alarm 0 is the top bit of the first byte. Alarm 10 is in byte 10 / 8 = 1 under the mask
        // 0x80 >> 2 = 0x20.
        if ((alarms.bits[n / 8] & (0x80u >> (n % 8))) == 0) continue;
        // The text already holds the opening brace, so a length above 1 means a number has been
        // written and a comma is due.
        if (text.size() > 1) text += ',';
        text += std::to_string(n);
    }
    return text + "}";
}

}  // namespace

namespace {

// A stored row and the row that a request's values make of it.
struct Change {
    RowBytes before;
    RowBytes after;
    MIB_ATTR_MASK_T set = 0;
};

// Fills `change` for an existing instance (leaves it empty, the refusal printed, for any
// other); false with `error` when a value does not fit.
bool changeOf(const Table& table, std::uint16_t entity, const Assignments& values,
              std::optional<Change>& change, std::string& error) {
    // There are three outcomes: false for an error, true with `change` empty when the instance is
    // missing, and true with `change` filled. Callers have to test both the result and the
    // optional.
    if (!usable(table, error)) return false;
    const RowBytes* current = instance(table, entity);
    if (current == nullptr) return true;
    // Both rows are copies, so a value that fails in assign below leaves the stored row untouched.
    change = Change{*current, *current, 0};
    return assign(table, change->after, values, change->set, error);
}

}  // namespace

// Works through the values in order and stops at the first bad one, when earlier values are
// already in `row`. Callers therefore pass a working copy and drop it on failure. If a name
// appears twice, the later value wins.
bool assign(const Table& table, RowBytes& row, const Assignments& values, MIB_ATTR_MASK_T& set,
            std::string& error) {
    for (const auto& [name, value] : values) {
        const int number = table.attrNumber(name);
        // attrNumber answers 0 for an unknown name, which would otherwise index the layout at -1
        // below.
        if (number == 0) {
            error = table.name() + " has no attribute " + name;
            return false;
        }
        const MIB_ATTR_DESC_T& attr = *table.attr(number);
        unsigned char* field = row.data() + table.layout.fields[number - 1].offset;
        if (!standin::parseValue(attr, value, field, error)) {
            error = name + ": " + error;
            return false;
        }
        // Bits are added to what `set` already holds, so callers start it at 0.
        set |= attrBit(number);
    }
    return true;
}

// Puts the row in place without calling the driver, and replaces any row already stored under that
// entity. Attributes not named in `values` take their defaults, not their earlier values.
bool storeRow(Table& table, std::uint16_t entity, const Assignments& values, std::string& error) {
    if (!usable(table, error)) return false;
    RowBytes row = defaultRow(table, entity);
    MIB_ATTR_MASK_T set = 0;
    if (!assign(table, row, values, set, error)) return false;
    table.rows[entity] = row;
    return true;
}

bool updateRow(Table& table, std::uint16_t entity, const Assignments& values, std::string& error) {
    std::optional<Change> change;
    if (!changeOf(table, entity, values, change, error)) return false;
    if (!change) return true;
    // The new row is stored before the changes are reported, so code that looks at the table
    // during the report finds the new values. The old ones survive in change->before.
    table.rows[entity] = change->after;
    standin::reportChanges(table, change->before.data(), change->after.data(), MIB_OP_SET);
    return true;
}

bool create(Table& table, std::uint16_t entity, const Assignments& values, std::string& error) {
    if (!usable(table, error)) return false;
    // An existing instance is an answer to the request, not a script error, so it is printed and
    // the function returns true without calling the driver.
    if (stored(table, entity) != nullptr) {
        std::printf("result: %s instance %s exists\n", table.name().c_str(),
                    entityText(entity).c_str());
        return true;
    }
    RowBytes newRow = defaultRow(table, entity);
    MIB_ATTR_MASK_T set = 0;
    if (!assign(table, newRow, values, set, error)) return false;
    // There is no earlier row for an ADD, so the driver gets one of the full row size filled with
    // zeros rather than a null pointer.
    RowBytes oldRow(table.rowSize(), 0);
    // What is stored is newRow as the driver left it, including any field it filled in. A refused
    // ADD leaves no instance behind.
    if (callDriver(table, oldRow, newRow, MIB_OP_ADD, set) == GOS_OK) table.rows[entity] = newRow;
    return true;
}

bool set(Table& table, std::uint16_t entity, const Assignments& values, std::string& error) {
    std::optional<Change> change;
    if (!changeOf(table, entity, values, change, error)) return false;
    if (!change) return true;
    // The driver sees the old and new rows and a mask of only the attributes named in the request.
    // The table keeps the old row unless the driver answers GOS_OK.
    if (callDriver(table, change->before, change->after, MIB_OP_SET, change->set) == GOS_OK) {
        table.rows[entity] = change->after;
    }
    return true;
}

bool get(Table& table, std::uint16_t entity, std::string& error) {
    if (!usable(table, error)) return false;
    const RowBytes* current = instance(table, entity);
    if (current == nullptr) return true;
    RowBytes oldRow = *current;
    // Both rows start as the stored one, so attributes the driver does not refresh print their
    // stored values. The result is printed from this copy and is not written back to the table.
    RowBytes newRow = oldRow;
    if (callDriver(table, oldRow, newRow, MIB_OP_GET, allAttributes(table)) == GOS_OK) {
        printRow(table, newRow);
    }
    return true;
}

bool remove(Table& table, std::uint16_t entity, std::string& error) {
    if (!usable(table, error)) return false;
    const RowBytes* current = instance(table, entity);
    if (current == nullptr) return true;
    RowBytes oldRow = *current;
    RowBytes newRow(table.rowSize(), 0);
    // DEL passes an empty attribute set and a zeroed new row. The instance is erased only after
    // the driver agrees, and `current` must not be used from then on.
    if (callDriver(table, oldRow, newRow, MIB_OP_DEL, 0) == GOS_OK) table.rows.erase(entity);
    return true;
}

bool rawOperation(Table& table, std::uint16_t entity, int operation, const Assignments& values,
                  std::string& error) {
    if (!usable(table, error)) return false;
    const RowBytes* current = stored(table, entity);
    // Unlike Set and Get, this works without a stored instance by falling back to the default row,
    // so a driver can be called for an entity that was never created.
    RowBytes oldRow = current ? *current : defaultRow(table, entity);
    RowBytes newRow = oldRow;
    MIB_ATTR_MASK_T set = 0;
    if (!assign(table, newRow, values, set, error)) return false;
    // The result is printed by callDriver and then ignored: whatever the code or the answer, the
    // table's rows are not updated here.
    callDriver(table, oldRow, newRow, operation, set);
    return true;
}

bool callAvc(Table& table, std::uint16_t entity, int operation, NullArguments nulls,
             std::string& error) {
    if (!usable(table, error)) return false;
    if (table.avcCallback == nullptr) {
        std::printf("result: %s has no AVC callback\n", table.name().c_str());
        return true;
    }
    const RowBytes* current = instance(table, entity);
    if (current == nullptr) return true;
    // The callback gets two separate copies of the stored row, so its changes to either one do not
    // reach the table.
    RowBytes row1 = *current;
    RowBytes row2 = *current;
    MIB_ATTR_MASK_T set = avcAttributes(table);
    // The callback may change the set in place, so its text is taken first. The output can then
    // show the set before and after the call.
    const std::string before = formatAttrSet(set);
    const int result =
        table.avcCallback(table.index, row1.data(), nulls.first ? nullptr : row2.data(),
                          nulls.second ? nullptr : &set, static_cast<MIB_DRV_OP_T>(operation));
    std::printf("avc callback %s -> %s = %d\n", before.c_str(), formatAttrSet(set).c_str(), result);
    return true;
}

bool raiseAlarm(Table& table, unsigned number, bool raised, NullArguments nulls,
                std::string& error) {
    if (!usable(table, error)) return false;
    const MIB_ALARM_HANDLER_FN_T handler = table.oper ? table.oper->alarmHandler : nullptr;
    if (handler == nullptr) {
        std::printf("result: %s has no alarm handler\n", table.name().c_str());
        return true;
    }
    // These starting values show through when the handler writes nothing or is given null
    // pointers. With `updated` still -1 the test below fails, so no notification is printed.
    std::uint16_t instanceId = 0xFFFF;
    int updated = -1;
    const int result =
        handler(table.index, MIB_ALARM_WORD(number, raised), nulls.first ? nullptr : &instanceId,
                nulls.second ? nullptr : &updated);
    std::printf("alarm handler = %d, instance %s, updated %d\n", result,
                entityText(instanceId).c_str(), updated);
    // A notification needs both a GOS_OK answer and a positive `updated`. The bits printed come
    // from the table's alarm entry for the instance the handler named, or "{}" if it has none.
    if (result == GOS_OK && updated > 0) {
        const auto found = table.alarms.find(instanceId);
        std::printf("alarm notification %s %s %s\n", table.name().c_str(),
                    entityText(instanceId).c_str(),
                    found == table.alarms.end() ? "{}" : raisedAlarms(found->second).c_str());
    }
    return true;
}

bool showAlarms(Table& table, std::uint16_t instanceId, std::string& error) {
    if (!usable(table, error)) return false;
    // Looks the entry up with find so that asking about an instance does not create an empty alarm
    // entry. "no entry" is thus distinct from "{}", an entry with no alarm raised.
    const auto found = table.alarms.find(instanceId);
    if (found == table.alarms.end()) {
        std::printf("alarms %s %s: no entry\n", table.name().c_str(),
                    entityText(instanceId).c_str());
    } else {
        std::printf("alarms %s %s: %s\n", table.name().c_str(), entityText(instanceId).c_str(),
                    raisedAlarms(found->second).c_str());
    }
    return true;
}

bool dump(Table& table, std::uint16_t entity, std::string& error) {
    if (!usable(table, error)) return false;
    const MIB_DUMP_FN_T dumpFunction = table.oper ? table.oper->dump : nullptr;
    if (dumpFunction == nullptr) {
        std::printf("result: %s has no dump callback\n", table.name().c_str());
        return true;
    }
    // This check has to come before table.rows[entity], which would insert an empty row for a
    // missing instance.
    if (instance(table, entity) == nullptr) return true;
    RowBytes& row = table.rows[entity];
    // The callback works on the stored row itself, so this copy is the only record of how it
    // looked before.
    const RowBytes before = row;
    // dumpTable names the table being dumped for the length of the call only, and is cleared
    // before anything else runs.
    standin::Framework::get().dumpTable = &table;
    const int result = dumpFunction(row.data());
    standin::Framework::get().dumpTable = nullptr;
    std::printf("result %d\n", result);
    const MIB_ATTR_MASK_T changed = standin::changedAttributes(table, before.data(), row.data());
    if (changed != 0) {
        std::printf("dump changed the stored row %s\n", formatAttrSet(changed).c_str());
    }
    return true;
}

bool show(Table& table, std::optional<std::uint16_t> entity, std::string& error) {
    if (!usable(table, error)) return false;
    for (const auto& [id, row] : table.rows) {
        if (entity && *entity != id) continue;
        std::printf("%s %s\n", table.name().c_str(), entityText(id).c_str());
        printRow(table, row);
    }
    // Only a request for a particular entity reports a missing row; showing a whole empty table
    // prints nothing.
    if (entity && stored(table, *entity) == nullptr) {
        std::printf("no %s instance %s\n", table.name().c_str(), entityText(*entity).c_str());
    }
    return true;
}

}  // namespace onu::omci::host
