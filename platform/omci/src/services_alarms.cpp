// Framework services on the alarm table of ME instances.
#include <string>

#include "omci/mib_contract.h"
#include "omci_standin/framework.h"
#include "service_calls.h"

using onu::omci::standin::answer;
using onu::omci::standin::entityIdOf;
using onu::omci::standin::Framework;
using onu::omci::standin::hex16;
using onu::omci::standin::injectedFailure;
using onu::omci::standin::Table;
using onu::omci::standin::tableLabel;

namespace {

// Builds the call text that both an injected failure and the real result are journalled under, so
// the two differ only in the result and note.
std::string instanceCall(const char* service, MIB_TABLE_INDEX index, unsigned instance) {
    return std::string(service) + "(" + tableLabel(index) + ", " + hex16(instance) + ")";
}

}  // namespace

extern "C" {

int mib_alarm_table_add(MIB_TABLE_INDEX tableIndex, const void* row) {
    // The null check has to come before the call text, because entityIdOf() needs a row to take
    // the instance number from. A null row is thus answered without consulting the injected
    // failures.
    if (row == nullptr) {
        return answer("mib_alarm_table_add(" + tableLabel(tableIndex) + ", null)", GOS_ERR_PARAM);
    }
    const std::string call = instanceCall("mib_alarm_table_add", tableIndex, entityIdOf(row));
    if (injectedFailure("mib_alarm_table_add", call, GOS_FAIL)) return GOS_FAIL;
    Table* table = Framework::get().table(tableIndex);
    if (table == nullptr) return answer(call, GOS_FAIL, "no table");
    // Assignment also replaces an existing entry, so adding the same instance twice succeeds and
    // resets its alarms to the value-initialised table.
    table->alarms[entityIdOf(row)] = MIB_ALARM_TABLE_T{};
    return answer(call, GOS_OK);
}

int mib_alarm_table_del(MIB_TABLE_INDEX tableIndex, const void* row) {
    if (row == nullptr) {
        return answer("mib_alarm_table_del(" + tableLabel(tableIndex) + ", null)", GOS_ERR_PARAM);
    }
    const std::string call = instanceCall("mib_alarm_table_del", tableIndex, entityIdOf(row));
    if (injectedFailure("mib_alarm_table_del", call, GOS_FAIL)) return GOS_FAIL;
    Table* table = Framework::get().table(tableIndex);
    // erase() returns the number of entries removed, so 0 means the instance had none. A second
    // delete of the same instance therefore fails.
    if (table == nullptr || table->alarms.erase(entityIdOf(row)) == 0) {
        return answer(call, GOS_FAIL, "no alarm entry");
    }
    return answer(call, GOS_OK);
}

// Hands out a copy of the instance's alarms. A caller changes that copy with
// mib_alarm_table_update() and must store it with mib_alarm_table_set() for the change to take
// effect.
int mib_alarm_table_get(MIB_TABLE_INDEX tableIndex, std::uint16_t instance,
                        MIB_ALARM_TABLE_T* alarms) {
    const std::string call = instanceCall("mib_alarm_table_get", tableIndex, instance);
    if (injectedFailure("mib_alarm_table_get", call, GOS_FAIL)) return GOS_FAIL;
    if (alarms == nullptr) return answer(call, GOS_ERR_PARAM);
    Table* table = Framework::get().table(tableIndex);
    if (table == nullptr) return answer(call, GOS_FAIL, "no table");
    const auto found = table->alarms.find(instance);
    if (found == table->alarms.end()) return answer(call, GOS_FAIL, "no alarm entry");
    *alarms = found->second;
    return answer(call, GOS_OK);
}

// Applies one alarm word to the caller's bitmap only; no table is looked up or changed here.
// `updated` tells the caller whether the bitmap changed.
int mib_alarm_table_update(MIB_ALARM_TABLE_T* alarms, const MIB_ALARM_WORD_T* alarmWord,
                           int* updated) {
    if (alarms == nullptr || alarmWord == nullptr || updated == nullptr) {
        return answer("mib_alarm_table_update(null)", GOS_ERR_PARAM);
    }
    const unsigned number = MIB_ALARM_NUMBER(*alarmWord);
    const bool raised = MIB_ALARM_RAISED(*alarmWord);
    const std::string call = "mib_alarm_table_update(alarm " + std::to_string(number) +
                             (raised ? " raised" : " cleared") + ")";
    *updated = 0;
    // The flag is cleared before this point, so a caller that reads it after an injected failure
    // or an out-of-range number finds 0.
    if (injectedFailure("mib_alarm_table_update", call, GOS_FAIL)) return GOS_FAIL;
    // This bound protects the array access below, since the number comes straight from the alarm
    // word.
    if (number >= MIB_ALARM_NUMBER_COUNT) return answer(call, GOS_FAIL, "alarm out of range");
    std::uint8_t& byte = alarms->bits[number / 8];
    // Alarm 0 is the highest bit of the first byte. Alarm 10 falls in byte 10 / 8 = 1 with the
    // mask 0x80 >> 2 = 0x20.
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (number % 8));
    const bool wasRaised = (byte & bit) != 0;
    // Raising a raised alarm or clearing a cleared one still returns GOS_OK, with the flag left at
    // 0.
    if (wasRaised != raised) {
        byte = static_cast<std::uint8_t>(raised ? byte | bit : byte & ~bit);
        *updated = 1;
    }
    return answer(call, GOS_OK, *updated ? "updated" : "unchanged");
}

int mib_alarm_table_set(MIB_TABLE_INDEX tableIndex, std::uint16_t instance,
                        const MIB_ALARM_TABLE_T* alarms) {
    const std::string call = instanceCall("mib_alarm_table_set", tableIndex, instance);
    if (injectedFailure("mib_alarm_table_set", call, GOS_FAIL)) return GOS_FAIL;
    if (alarms == nullptr) return answer(call, GOS_ERR_PARAM);
    Table* table = Framework::get().table(tableIndex);
    if (table == nullptr) return answer(call, GOS_FAIL, "no table");
    const auto found = table->alarms.find(instance);
    // Only an existing entry can be overwritten. Instances get their entry from
    // mib_alarm_table_add(), so that call has to come first.
    if (found == table->alarms.end()) return answer(call, GOS_FAIL, "no alarm entry");
    found->second = *alarms;
    return answer(call, GOS_OK);
}

}  // extern "C"
