// The stand-in OMCI MIB framework: the state behind the framework services and globals.
//
// The unit's OMCI MIB framework is not on this machine. This stand-in provides every
// service and global that plug-ins use (omci/mib_contract.h) and keeps what they do where
// the host program and tests can read it:
//
//   - the MIB: one Table per index, with its registered description, operation table, AVC
//     callback, stored rows and the alarm table entries of its instances;
//   - the journal: one line per service call made by a plug-in, echoed as it happens when
//     `echo` is on;
//   - injected failures: a service named in `failures` answers with its failure result;
//   - the fakes behind the platform services: device configuration values, POTS UNI voice
//     channels, PPTP Ethernet UNI switch ports, circuit-pack suppression, the voice hooks and
//     the PPPoE uptime text;
//   - the clock of plug-ins' sleep(): real, or virtual on the thread that drives the
//     plug-ins (a sleep is journalled as "sleep(<seconds>) = 0" and returns at once).
//
// There is one framework per process, reached through Framework::get(). reset() puts it
// back to its start state: the framework's own tables (VoIPConfigData, LargeString) with
// indexes 1 and 2, every other table index variable at -1, globals cleared.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omci/mib_contract.h"
#include "omci_standin/row_layout.h"

namespace onu::omci::standin {

// One table of the MIB.
struct Table {
    MIB_TABLE_INDEX index = -1;
    const MIB_TABLE_DESC_T* desc = nullptr;      // null until registered
    const MIB_TABLE_HANDLERS_T* oper = nullptr;  //
    MIB_AVC_CB_FN_T avcCallback = nullptr;       //
    bool builtIn = false;                        // one of the framework's own tables
    RowLayout layout;
    std::map<std::uint16_t, std::vector<unsigned char>> rows;  // by entity id
    std::map<std::uint16_t, MIB_ALARM_TABLE_T> alarms;         // by instance

    // The ME name, or "table <index>" before registration.
    std::string name() const;
    std::size_t rowSize() const { return desc ? desc->rowSize : 0; }
    // The attribute description of attribute `number` (from 1), or null.
    const MIB_ATTR_DESC_T* attr(int number) const;
    // The attribute number of the attribute called `name`, or 0.
    int attrNumber(std::string_view name) const;
};

// The entity id of a row: its first two bytes, in the board's byte order.
std::uint16_t entityIdOf(const void* row);

// The attributes whose fields differ between two rows of `table`.
MIB_ATTR_MASK_T changedAttributes(const Table& table, const unsigned char* before,
                                  const unsigned char* after);

// What the framework does when a stored row changes (a row a plug-in stores with MIB_Set,
// or a change of the framework's own): it hands the changed attributes to the table's AVC
// callback with `operation`, which may drop them, and reports to the OLT those left that
// carry the AVC flag. Prints "avc callback <changed> -> <left> = <result>" and
// "avc report <table> <entity> <attributes>". Changes made by the OLT's own Set are not
// reported.
void reportChanges(const Table& table, const unsigned char* before, const unsigned char* after,
                   MIB_DRV_OP_T operation);

// The calls that plug-ins made, in order.
class Journal {
  public:
    void add(std::string entry);
    const std::vector<std::string>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    // When on, every entry is also printed to standard output as "| <entry>".
    bool echo = false;

  private:
    std::vector<std::string> entries_;
};

// Services told to fail.
class Failures {
  public:
    // Makes `service` fail on every call, or on its next call only.
    void fail(std::string_view service, bool once);
    void recover(std::string_view service);
    // True (and counts one use) when the call of `service` is to fail.
    bool take(std::string_view service);
    void clear() { failing_.clear(); }

  private:
    std::map<std::string, bool, std::less<>> failing_;  // service -> once
};

// The names of every framework service, as the journal and `Failures` know them.
const std::vector<std::string_view>& serviceNames();

// Which voice hooks the platform offers.
enum class VoiceHooks { none, all, withoutEntry3, withoutEntry5 };

class Framework {
  public:
    static Framework& get();

    // Back to the start state (see above); the journal's echo setting is kept.
    void reset();

    // The table of an index, or null.
    Table* table(MIB_TABLE_INDEX index);
    // The table whose ME name is `name`, or whose index `name` spells; null when none.
    Table* findTable(std::string_view name);
    // Every table, by index.
    std::vector<Table*> tables();
    // The index for the next plug-in to load.
    MIB_TABLE_INDEX assignIndex() { return nextIndex_++; }

    // The table of an index, made (unregistered) when there is none yet.
    Table& ensureTable(MIB_TABLE_INDEX index);

    void setVoiceHooks(VoiceHooks hooks);

    Journal journal;
    Failures failures;
    std::map<std::string, std::string, std::less<>> config;  // device configuration keys
    std::map<std::uint16_t, std::uint16_t> potsChannels;     // POTS UNI ME id -> channel
    std::map<std::uint16_t, std::uint16_t> switchPorts;      // PPTP Ethernet UNI -> port
    bool circuitPackSuppressed = false;
    std::optional<std::string> pppoeUptime;  // written by QrnGetPppoeWanUptime when set
    const Table* dumpTable = nullptr;        // what the default dump handler is showing

  private:
    Framework();
    std::map<MIB_TABLE_INDEX, Table> tables_;
    MIB_TABLE_INDEX nextIndex_ = 1;
    OMCI_VOICE_HOOKS_T hooks_{};
};

// One line of the framework's catalogue: an ME name and its table index variable.
struct CatalogueEntry {
    const char* meName;
    const char* variableName;
    int* index;
};

// Turns the virtual clock of sleep() on or off for the calling thread; off on every other
// thread whatever this one does.
void setVirtualClock(bool on);
bool virtualClock();

// Every table of the catalogue.
const std::vector<CatalogueEntry>& catalogue();
// The catalogue entry of an ME, or null.
const CatalogueEntry* catalogueEntry(std::string_view meName);

}  // namespace onu::omci::standin
