// Record line parser: one record line of an input data file becomes one IPDR record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ipdr/context.h"
#include "ipdr/records.h"
#include "ipdr/values.h"

// Number of fields of the input data file whose record lines are being split (the field
// names of its header, at most 255). The field at index recordFieldCount - 1 runs to the end
// of the line, commas included.
extern uint8_t recordFieldCount;

// Limits of the input data, in characters or items.
constexpr size_t IPDR_MAX_RECORD_LINE = 39999;
constexpr size_t IPDR_MAX_FIELD = 999;
constexpr size_t IPDR_MAX_ITEMS = 999;  // elements of an array or member, structure instances
constexpr int IPDR_MAX_FIELDS = 255;

// Error codes the parser reports for bad input data beside those of the document API.
constexpr int IPDR_INPUT_TOO_LONG = 82;   // "Subscript out of range"
constexpr int IPDR_INPUT_MALFORMED = 66;  // "Invalid Input parameter value."

// Builds one record from the line with the service type's attributes and writes it to the
// context's document. 0 (also after warnings), or 2 with the code: 20 for a missing
// argument, 61 out of memory, 82 for a line, field or item list over its limit, 66 for a
// malformed array or structure field, or the code of createFNFData or writeIPDR.
int writeRecords(const char* recordLine, IPDRCommonParameters* context, FNFType* serviceType,
                 ListNameSpaceInfo* nameSpaces, int* errorCode);
// As writeRecords, for a line that is not NUL-terminated.
int writeRecordLine(std::string_view recordLine, IPDRCommonParameters* context,
                    FNFType* serviceType, ListNameSpaceInfo* nameSpaces, int* errorCode);

namespace ipdr {
class RecordLayout;
}

// Writes the record lines of one input file, as writeRecordLine does line by line, keeping
// the layouts of its records (which attributes a line fills) from one line to the next: the
// descriptors, type checks, validation and XDR descriptor of a layout are made once per
// document and lent to its records. The service type and namespaces stay the caller's and
// must outlive the writer; one writer serves one document context.
class RecordLineWriter {
  public:
    RecordLineWriter(FNFType* serviceType, ListNameSpaceInfo* nameSpaces);
    ~RecordLineWriter();
    RecordLineWriter(const RecordLineWriter&) = delete;
    RecordLineWriter& operator=(const RecordLineWriter&) = delete;

    // writeRecordLine(recordLine, context, serviceType, nameSpaces, errorCode).
    int write(std::string_view recordLine, IPDRCommonParameters* context, int* errorCode);

  private:
    struct Layouts;
    FNFType* serviceType_;
    ListNameSpaceInfo* nameSpaces_;
    Layouts* layouts_;
};

// Replaces every escaped pair (a backslash before one of ( ) , ; [ ] and backslash) by its
// placeholder pair, reading pairs from left to right; the length stays the same.
void encodeEscapes(std::string& text);
// Replaces every placeholder pair by its literal character.
void decodeEscapes(std::string& text);

namespace ipdr::detail {

// The descriptors and values of one record as built from its line; owns all of it.
struct RecordValues {
    RecordValues() = default;
    RecordValues(const RecordValues&) = delete;
    RecordValues& operator=(const RecordValues&) = delete;
    ~RecordValues();

    FNFType* type = nullptr;         // descriptors (first list) and definitions (second list)
    IPDRDataNode* values = nullptr;  // one value per descriptor, same order
};

// Splits the line into fields and builds the record's descriptors and values.
// 0, or 2 with the code (61, 82, 66). An empty line prints "error" and gives no values.
int buildRecordValues(std::string_view recordLine, FNFType* serviceType,
                      ListNameSpaceInfo* nameSpaces, RecordValues& record, int* errorCode);

// The name a record gives the attribute of `key` (service type "$" namespace URI "$" name):
// the namespace's prefix, ":" and the name when the prefix is neither empty nor "ipdr" (and,
// with `unlessQualified`, the name holds no ":"), otherwise the bare name.
std::string recordAttributeName(const std::string& key, ListNameSpaceInfo* nameSpaces,
                                bool unlessQualified);

}  // namespace ipdr::detail
