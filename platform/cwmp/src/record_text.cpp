// Printing a TR-069 record field by field.
#include "cwmp/record_text.h"

#include <cstdio>

#include "cwmp/record.h"
#include "onu/big_endian.h"

namespace cwmp {
namespace {

// Turns a raw record into text: the event word first, then the port blocks, then the test fields.
// Each section makes two passes over one field table: printFields writes the fields it names, and
// printUnnamed uses named() to report non-zero bytes that no entry covers. Table offsets count
// from the base pointer passed along with them, which is the block for a port and the whole record
// for the test fields. No length is passed in, so the caller must supply at least kRecordSize
// readable bytes.
template <std::size_t N>
bool named(const Field (&fields)[N], std::size_t offset) {
    for (const Field& f : fields) {
        if (offset >= f.offset && offset < f.offset + f.size) return true;
    }
    return false;
}

// "<prefix>.<name> <value>" per field; fields at `base` + their offset.
template <std::size_t N>
void printFields(std::string& out, const std::string& prefix, const unsigned char* base,
                 const Field (&fields)[N]) {
    for (const Field& f : fields) {
        out += prefix + "." + f.name + " ";
        if (f.kind == Kind::Text) {
            // Stops at the first zero byte or at the field's size, so a text that fills its field
            // needs no terminator.
            for (std::size_t i = 0; i < f.size && base[f.offset + i] != 0; ++i) {
                const unsigned char c = base[f.offset + i];
                char escaped[8];
                // A blank is escaped too (0x20 becomes \x20), which keeps a value free of spaces.
                std::snprintf(escaped, sizeof escaped, c > 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
                out += escaped;
            }
        } else {
            out += std::to_string(onu::loadBigEndian(base + f.offset, 4));
        }
        out += '\n';
    }
}

// The non-zero runs of [begin, end) that no field covers, as one line "<prefix>.unnamed
// <offset>:<hex> ..." (offsets from `base`), or nothing.
template <std::size_t N>
void printUnnamed(std::string& out, const std::string& prefix, const unsigned char* base,
                  std::size_t begin, std::size_t end, const Field (&fields)[N]) {
    std::string runs;
    for (std::size_t at = begin; at < end;) {
        // Zero bytes split runs: 00 12 34 00 56 at offsets 4 to 8, none of them named, gives
        // "5:1234 8:56".
        if (base[at] == 0 || named(fields, at)) {
            ++at;
            continue;
        }
        runs += (runs.empty() ? "" : " ") + std::to_string(at) + ":";
        for (; at < end && base[at] != 0 && !named(fields, at); ++at) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", base[at]);
            runs += hex;
        }
    }
    if (!runs.empty()) out += prefix + ".unnamed " + runs + "\n";
}

bool allZero(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

}  // namespace

std::string recordText(const unsigned char* record) {
    std::string out = "event " + std::to_string(onu::loadBigEndian(record, 4)) + "\n";
    for (std::size_t port = 0; port < kPorts; ++port) {
        const unsigned char* block = record + blockOffset(port);
        // Ports 0 and 1 are printed even when all their bytes are zero.
        if (port >= 2 && allZero(block, kBlockSize)) continue;
        const std::string prefix = "port" + std::to_string(port);
        printFields(out, prefix, block, kLineStatusFields);
        printUnnamed(out, prefix, block, 0, kBlockSize, kLineStatusFields);
    }
    printFields(out, "test", record, kLineTestFields);
    // The scan starts at the test block but the base stays the record, so the printed offsets
    // count from the record's start.
    printUnnamed(out, "test", record, kTestBlock, kRecordSize, kLineTestFields);
    return out;
}

}  // namespace cwmp
