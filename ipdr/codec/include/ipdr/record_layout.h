// Writing many records of few layouts without copying a layout for every record.
//
// A record layout is one service type with the descriptors that its records carry (the
// same attributes present, in the same order). A document writer keeps one RecordLayout
// per layout it meets and writes each record through it:
//
//   FNFData record{};
//   layout.createRecord(context, values, &record, &code);   // as createFNFData
//   layout.writeRecord(context, &record, &code);            // as writeIPDR
//   layout.releaseRecord(&record);
//
// The record lends the layout's descriptor lists and the caller's values instead of copies;
// the layout's type checks, its schema validation (when it passed without a warning) and
// its XDR descriptor identifier are settled by its first record in a document and reused.
// Results, codes, recorded warnings and failures and the bytes written are those of
// createFNFData and writeIPDR.
#ifndef IPDR_RECORD_LAYOUT_H
#define IPDR_RECORD_LAYOUT_H

#include <vector>

#include "ipdr/model.h"

namespace ipdr {

namespace detail {
struct WriteMemo;
}

class RecordLayout {
  public:
    // Takes the type over (its name, attribute and definition lists, complete, are the layout).
    explicit RecordLayout(FNFType* type);
    ~RecordLayout();
    RecordLayout(const RecordLayout&) = delete;
    RecordLayout& operator=(const RecordLayout&) = delete;

    FNFType* type() const { return type_; }

    // createFNFData(context, type(), values, record): `record` (empty) lends the layout's lists
    // and the values until releaseRecord.
    int createRecord(IPDRCommonParameters* context, IPDRDataNode* values, FNFData* record,
                     int* errorCode);
    // writeIPDR(context, record) for a record made by createRecord.
    int writeRecord(IPDRCommonParameters* context, FNFData* record, int* errorCode);
    // Takes back what the record lent; the record is empty again.
    void releaseRecord(FNFData* record);

  private:
    FNFType* type_;
    detail::WriteMemo* memo_;
    uint64_t typeCheckedFor_ = 0;  // serial of the context whose checks the layout passed
    IPDRDataNode* copiedValues_ = nullptr;
    // The element counts of the attribute descriptors: the XML writer puts each record's
    // counts into them, and every record starts from the layout's own.
    std::vector<int32_t> elementCounts_;
};

}  // namespace ipdr

#endif
