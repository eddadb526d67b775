// Framework services on tables and rows: registration, attribute sets, row storage.
#include <cstring>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"
#include "service_calls.h"

using onu::omci::standin::answer;
using onu::omci::standin::attrBit;
using onu::omci::standin::entityIdOf;
using onu::omci::standin::Framework;
using onu::omci::standin::hex16;
using onu::omci::standin::injectedFailure;
using onu::omci::standin::layoutOf;
using onu::omci::standin::reportChanges;
using onu::omci::standin::Table;
using onu::omci::standin::tableLabel;

namespace {

// The registered table of `index` whose rows are `rowSize` bytes; `why` tells otherwise.
Table* rowTable(MIB_TABLE_INDEX index, std::uint32_t rowSize, const char*& why) {
    Table* table = Framework::get().table(index);
    // An entry can exist without a description, and then it has no row size to compare with, so it
    // counts as no table.
    if (table == nullptr || table->desc == nullptr) {
        why = "no table";
        return nullptr;
    }
    // The callers copy `rowSize` bytes to or from stored rows, so this equality is what keeps
    // those copies within bounds.
    if (rowSize != table->rowSize()) {
        why = "wrong row size";
        return nullptr;
    }
    return table;
}

std::string rowCall(const char* service, MIB_TABLE_INDEX index, const void* row) {
    std::string call = std::string(service) + "(" + tableLabel(index);
    // A null row is left out of the text, which allows the call to be journalled before the
    // argument is checked.
    if (row != nullptr) call += ", " + hex16(entityIdOf(row));
    return call + ")";
}

}  // namespace

extern "C" {

int MIB_InfoRegister(MIB_TABLE_INDEX tableIndex, const MIB_TABLE_DESC_T* table,
                     const MIB_TABLE_HANDLERS_T* oper) {
    // The name comes from the description passed in, since the index may not have a table yet for
    // tableLabel() to find.
    std::string call = "MIB_InfoRegister(" + std::to_string(tableIndex) + ", " +
                       (table && table->name ? table->name : "null") + ")";
    if (injectedFailure("MIB_InfoRegister", call, GOS_FAIL)) return GOS_FAIL;
    if (table == nullptr || oper == nullptr) return answer(call, GOS_ERR_PARAM);
    Table& entry = Framework::get().ensureTable(tableIndex);
    // The pointer is kept, not a copy, so the description must outlive the registration. Later
    // calls read the row size, default row and name through it.
    entry.desc = table;
    entry.oper = oper;
    // A layout problem does not fail the registration. It is recorded in the layout, and
    // MIB_GetAttrFromBuf() refuses to use such a table.
    entry.layout = layoutOf(*table);
    return answer(call, GOS_OK);
}

int MIB_RegisterCallback(MIB_TABLE_INDEX tableIndex, int flags, MIB_AVC_CB_FN_T avcCallback) {
    std::string call = "MIB_RegisterCallback(" + tableLabel(tableIndex) + ", " +
                       std::to_string(flags) + ", " + (avcCallback ? "callback" : "null") + ")";
    if (injectedFailure("MIB_RegisterCallback", call, GOS_FAIL)) return GOS_FAIL;
    Table* table = Framework::get().table(tableIndex);
    // The table must have been registered first, as this call does not create an entry.
    if (table == nullptr) return answer(call, GOS_FAIL, "no table");
    // A later call replaces the earlier callback, and passing null removes it.
    table->avcCallback = avcCallback;
    return answer(call, GOS_OK);
}

// A pure query, called for every attribute of a request: not journalled.
int MIB_IsInAttrSet(const MIB_ATTR_MASK_T* attrSet, int attrNumber) {
    // An attribute number outside 1 to 32 has an empty mask and so is reported as not in the set,
    // as is any number when the pointer is null.
    return attrSet != nullptr && (*attrSet & attrBit(attrNumber)) != 0;
}

int MIB_ClearAttrSet(MIB_ATTR_MASK_T* attrSet) {
    const std::string call = "MIB_ClearAttrSet()";
    if (injectedFailure("MIB_ClearAttrSet", call, GOS_FAIL)) return GOS_FAIL;
    if (attrSet == nullptr) return answer(call, GOS_ERR_PARAM);
    *attrSet = 0;
    return answer(call, GOS_OK);
}

// The row is both input and output: its entity id selects the stored row, which then overwrites
// the whole buffer. On failure the buffer is left unchanged.
int MIB_Get(MIB_TABLE_INDEX tableIndex, void* row, std::uint32_t rowSize) {
    const std::string call = rowCall("MIB_Get", tableIndex, row);
    if (injectedFailure("MIB_Get", call, GOS_FAIL)) return GOS_FAIL;
    if (row == nullptr) return answer(call, GOS_ERR_PARAM);
    const char* why = nullptr;
    Table* table = rowTable(tableIndex, rowSize, why);
    if (table == nullptr) return answer(call, GOS_FAIL, why);
    const auto found = table->rows.find(entityIdOf(row));
    if (found == table->rows.end()) return answer(call, GOS_FAIL, "no row");
    std::memcpy(row, found->second.data(), rowSize);
    return answer(call, GOS_OK);
}

// Stores a copy of the row under its entity id, creating the entry if there is none, and then
// reports what changed against the earlier contents.
int MIB_Set(MIB_TABLE_INDEX tableIndex, const void* row, std::uint32_t rowSize) {
    const std::string call = rowCall("MIB_Set", tableIndex, row);
    if (injectedFailure("MIB_Set", call, GOS_FAIL)) return GOS_FAIL;
    if (row == nullptr) return answer(call, GOS_ERR_PARAM);
    const char* why = nullptr;
    Table* table = rowTable(tableIndex, rowSize, why);
    if (table == nullptr) return answer(call, GOS_FAIL, why);
    const auto* bytes = static_cast<const unsigned char*>(row);
    // Indexing inserts an empty vector for an unknown entity id. That emptiness is how the code
    // below recognises a new row.
    std::vector<unsigned char>& storedRow = table->rows[entityIdOf(row)];
    // The old bytes have to be copied before the assignment, or there would be nothing left to
    // compare with.
    const std::vector<unsigned char> before = storedRow;
    storedRow.assign(bytes, bytes + rowSize);
    // The journal line is written before the changes are reported, so anything the reporting
    // journals follows the call that caused it.
    answer(call, GOS_OK);
    // A new row has a `before` of size 0 and is stored without a report. Only overwriting an
    // existing row counts as a change.
    if (before.size() == rowSize) reportChanges(*table, before.data(), bytes, MIB_OP_SET);
    return GOS_OK;
}

int MIB_Default(MIB_TABLE_INDEX tableIndex, void* row, std::uint32_t rowSize) {
    const std::string call = "MIB_Default(" + tableLabel(tableIndex) + ")";
    if (injectedFailure("MIB_Default", call, GOS_FAIL)) return GOS_FAIL;
    if (row == nullptr) return answer(call, GOS_ERR_PARAM);
    const char* why = nullptr;
    Table* table = rowTable(tableIndex, rowSize, why);
    if (table == nullptr) return answer(call, GOS_FAIL, why);
    // The default row replaces the whole buffer, including the entity id, so a caller must set the
    // id afterwards if it needs a particular instance. Nothing is stored in the table.
    std::memcpy(row, table->desc->defaultRow, rowSize);
    return answer(call, GOS_OK);
}

int MIB_GetAttrFromBuf(MIB_TABLE_INDEX tableIndex, int attrNumber, void* destination,
                       const void* row, std::uint32_t size) {
    const std::string call = "MIB_GetAttrFromBuf(" + tableLabel(tableIndex) + ", " +
                             std::to_string(attrNumber) + ", " + std::to_string(size) + ")";
    if (injectedFailure("MIB_GetAttrFromBuf", call, GOS_FAIL)) return GOS_FAIL;
    if (destination == nullptr || row == nullptr) return answer(call, GOS_ERR_PARAM);
    const Table* table = Framework::get().table(tableIndex);
    // The layout's spans are usable only while `problem` is empty, so this test has to come before
    // the field is looked up.
    if (table == nullptr || table->attr(attrNumber) == nullptr || !table->layout.problem.empty()) {
        return answer(call, GOS_FAIL, "no such attribute");
    }
    // Attribute numbers start at 1 and the spans at 0, so attribute 3 is found at fields[2].
    const auto& field = table->layout.fields[attrNumber - 1];
    // A larger destination is accepted, but only the field's own bytes are written. For text the
    // size must include the terminator: a length of 24 needs 25 bytes.
    if (size < field.size) return answer(call, GOS_FAIL, "destination too small");
    std::memcpy(destination, static_cast<const unsigned char*>(row) + field.offset, field.size);
    return answer(call, GOS_OK);
}

// A pure query: not journalled.
const char* MIB_GetTableName(MIB_TABLE_INDEX tableIndex) {
    const Table* table = Framework::get().table(tableIndex);
    // Callers get printable text even for an unregistered index or a description without a name,
    // so they need no null check.
    return table && table->desc && table->desc->name ? table->desc->name : "(unknown table)";
}

// Unlike the GOS-style services, this returns 1 for found and 0 for every failure, including an
// injected one.
int mib_FindEntry(MIB_TABLE_INDEX tableIndex, const void* keyRow, void** entry) {
    const std::string call = rowCall("mib_FindEntry", tableIndex, keyRow);
    if (injectedFailure("mib_FindEntry", call, 0)) return 0;
    if (keyRow == nullptr || entry == nullptr) return answer(call, 0, "null pointer");
    Table* table = Framework::get().table(tableIndex);
    if (table == nullptr) return answer(call, 0, "no table");
    const auto found = table->rows.find(entityIdOf(keyRow));
    if (found == table->rows.end()) return answer(call, 0, "no row");
    *entry = found->second.data();
    // The caller now holds a pointer into the stored row itself, not a copy. Writing through it
    // changes the table without MIB_Set()'s change report, and the pointer must not be used after
    // the row is removed.
    return answer(call, 1);
}

}  // extern "C"
