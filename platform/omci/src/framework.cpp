// The stand-in framework's state: tables, journal, injected failures and voice hooks.
#include "omci_standin/framework.h"

#include <cstdio>
#include <cstring>

#include "builtin_tables.h"

namespace onu::omci::standin {

// Holds the state that framework services and the host share: tables by index, the journal of
// calls, the failures to inject and the voice hooks. One Framework object owns it all, and reset()
// both builds the start state and restores it later. A change to a stored row passes through
// reportChanges(), which compares the two versions field by field, lets the table's callback
// narrow the result and prints what is left for the OLT. Table pointers handed out stay valid
// while tables are added, but not across reset().
std::string Table::name() const {
    return desc && desc->name ? std::string(desc->name) : "table " + std::to_string(index);
}

const MIB_ATTR_DESC_T* Table::attr(int number) const {
    // Numbers start at 1, so 0, which attrNumber() returns for an unknown name, ends here as null.
    if (!desc || number < 1 || static_cast<std::uint32_t>(number) > desc->attrCount) {
        return nullptr;
    }
    return &desc->attributes[number - 1];
}

int Table::attrNumber(std::string_view name) const {
    if (!desc) return 0;
    for (std::uint32_t i = 0; i < desc->attrCount; ++i) {
        const char* attrName = desc->attributes[i].name;
        if (attrName && name == attrName) return static_cast<int>(i + 1);
    }
    return 0;
}

std::uint16_t entityIdOf(const void* row) {
    return static_cast<std::uint16_t>(loadBigEndian(static_cast<const std::uint8_t*>(row), 2));
}

// Compares whole fields, so text bytes after the terminator count as a change, while padding
// between fields does not. If the first and third fields differ, the result is {1,3}.
MIB_ATTR_MASK_T changedAttributes(const Table& table, const unsigned char* before,
                                  const unsigned char* after) {
    MIB_ATTR_MASK_T set = 0;
    for (std::size_t i = 0; i < table.layout.fields.size(); ++i) {
        const FieldSpan& field = table.layout.fields[i];
        if (std::memcmp(before + field.offset, after + field.offset, field.size) != 0) {
            set |= attrBit(static_cast<int>(i + 1));
        }
    }
    return set;
}

void reportChanges(const Table& table, const unsigned char* before, const unsigned char* after,
                   MIB_DRV_OP_T operation) {
    // Without a description that fits the row size, the field offsets cannot be relied on to stay
    // inside the row.
    if (table.desc == nullptr || !table.layout.problem.empty()) return;
    MIB_ATTR_MASK_T set = changedAttributes(table, before, after);
    MIB_ATTR_MASK_T flagged = 0;
    for (std::size_t i = 0; i < table.layout.fields.size(); ++i) {
        if (table.desc->attributes[i].avcFlag != 0) flagged |= attrBit(static_cast<int>(i + 1));
    }
    if (set == 0) return;
    if (table.avcCallback != nullptr) {
        // The callback may write to the rows it is given: it gets copies.
        std::vector<unsigned char> row1(before, before + table.rowSize());
        std::vector<unsigned char> row2(after, after + table.rowSize());
        // Formatted before the call, because the callback edits the set in place.
        const std::string changed = formatAttrSet(set);
        const int result =
            table.avcCallback(table.index, row1.data(), row2.data(), &set, operation);
        std::printf("avc callback %s -> %s = %d\n", changed.c_str(), formatAttrSet(set).c_str(),
                    result);
    }
    // The callback's result is only printed; what it leaves in the set decides the report. If
    // {2,5} changed, the callback drops 5 and attribute 2 carries the flag, the report lists {2}.
    if ((set & flagged) != 0) {
        std::printf("avc report %s 0x%04x %s\n", table.name().c_str(), entityIdOf(after),
                    formatAttrSet(set & flagged).c_str());
    }
}

void Journal::add(std::string entry) {
    // Printed before the move below, which leaves the entry's text unspecified.
    if (echo) std::printf("| %s\n", entry.c_str());
    entries_.push_back(std::move(entry));
}

void Failures::fail(std::string_view service, bool once) {
    // A second call for the same service replaces its mode, so a one-time failure can become a
    // lasting one and the reverse.
    failing_[std::string(service)] = once;
}

void Failures::recover(std::string_view service) {
    const auto found = failing_.find(service);
    if (found != failing_.end()) failing_.erase(found);
}

bool Failures::take(std::string_view service) {
    const auto found = failing_.find(service);
    if (found == failing_.end()) return false;
    // A one-time failure is used up here: the first call returns true, the next one false.
    if (found->second) failing_.erase(found);
    return true;
}

const std::vector<std::string_view>& serviceNames() {
    static const std::vector<std::string_view> names{
        "MIB_InfoRegister",
        "MIB_RegisterCallback",
        "MIB_ClearAttrSet",
        "MIB_Get",
        "MIB_Set",
        "MIB_Default",
        "MIB_GetAttrFromBuf",
        "mib_FindEntry",
        "mib_alarm_table_add",
        "mib_alarm_table_del",
        "mib_alarm_table_get",
        "mib_alarm_table_update",
        "mib_alarm_table_set",
        "omci_is_notify_suppressed_by_circuitpack",
        "omci_mib_oper_dump_default_handler",
        "omci_get_boa_mib_value_by_name",
        "omci_setup_qrn_mgmt_interface",
        "omci_get_channel_index_by_pots_uni_me_id",
        "omci_voice_vendor_service_cb",
        "pptp_eth_uni_me_id_to_switch_port",
        "feature_api",
        "QrnDot1XRadiusCfg",
        "QrnGetPppoeWanUptime",
    };
    return names;
}

namespace {

// The hooks take no argument that identifies them, so each has its own function passing its number
// here for the journal.
int voiceHook(int entry) {
    Framework::get().journal.add("voice hook " + std::to_string(entry) + "()");
    return GOS_OK;
}

int hook1() {
    return voiceHook(1);
}
int hook2() {
    return voiceHook(2);
}
int hook3() {
    return voiceHook(3);
}
int hook4() {
    return voiceHook(4);
}
int hook5(std::uint16_t channel) {
    Framework::get().journal.add("voice hook 5(channel " + std::to_string(channel) + ")");
    return GOS_OK;
}
int hook6() {
    return voiceHook(6);
}
int hook7() {
    return voiceHook(7);
}
int hook8() {
    return voiceHook(8);
}

}  // namespace

Framework& Framework::get() {
    static Framework framework;
    return framework;
}

Framework::Framework() {
    reset();
}

// Also runs from the constructor, so nothing called here may use Framework::get(), whose static
// object is still being built at that point.
void Framework::reset() {
    tables_.clear();
    journal.clear();
    failures.clear();
    config.clear();
    potsChannels.clear();
    switchPorts.clear();
    circuitPackSuppressed = false;
    pppoeUptime.reset();
    setVirtualClock(false);
    dumpTable = nullptr;
    // Must come before the loop below, which stores the built-in tables' real indexes in their
    // variables.
    for (const CatalogueEntry& entry : catalogue()) *entry.index = -1;
    gUsrLogLevel = 0;
    remote_conf = 0;
    wifi_restart = 0;
    wifi_key_restart = 0;
    std::memset(devSerialNum, 0, sizeof devSerialNum);
    std::memset(g_mibQrn80211PhyFhssDsssIrTables, 0, sizeof g_mibQrn80211PhyFhssDsssIrTables);
    gInfo = OMCI_INFO_T{};
    setVoiceHooks(VoiceHooks::none);

    // Restarting the count before the built-in tables are added gives them 1 and 2; the next index
    // assigned is 3.
    nextIndex_ = 1;
    int count = 0;
    const BuiltInTable* builtIn = builtInTables(count);
    for (int i = 0; i < count; ++i) {
        Table& table = ensureTable(assignIndex());
        table.desc = builtIn[i].desc;
        table.builtIn = true;
        table.layout = layoutOf(*table.desc);
        *builtIn[i].indexVariable = table.index;
    }
}

Table& Framework::ensureTable(MIB_TABLE_INDEX index) {
    // Creates an empty table when the index is new and otherwise returns the existing one with its
    // rows untouched.
    Table& table = tables_[index];
    table.index = index;
    return table;
}

Table* Framework::table(MIB_TABLE_INDEX index) {
    const auto found = tables_.find(index);
    return found == tables_.end() ? nullptr : &found->second;
}

Table* Framework::findTable(std::string_view name) {
    // ME names win over numbers. Text matching no registered name is then read as an index, so "2"
    // and "0x2" both find LargeString after a reset.
    for (auto& [index, table] : tables_) {
        if (table.desc && table.desc->name && name == table.desc->name) return &table;
    }
    unsigned long long index = 0;
    if (parseNumber(name, 0x7FFFFFFF, index)) return table(static_cast<MIB_TABLE_INDEX>(index));
    return nullptr;
}

std::vector<Table*> Framework::tables() {
    std::vector<Table*> all;
    for (auto& [index, table] : tables_) all.push_back(&table);
    return all;
}

void Framework::setVoiceHooks(VoiceHooks hooks) {
    // Refilled on each call, so an entry left out by an earlier setting comes back. The global
    // points into this object rather than at a copy, and "none" is a null table pointer, not a
    // table of null entries.
    hooks_ = OMCI_VOICE_HOOKS_T{hook1, hook2, hook3, hook4, hook5, hook6, hook7, hook8};
    if (hooks == VoiceHooks::withoutEntry3) hooks_.entry3 = nullptr;
    if (hooks == VoiceHooks::withoutEntry5) hooks_.entry5 = nullptr;
    gInfo.voiceHookTable = hooks == VoiceHooks::none ? nullptr : &hooks_;
}

}  // namespace onu::omci::standin
