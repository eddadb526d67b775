// Writing the record lines of one input file through the record layouts of its lines.
#include <map>
#include <memory>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/record_layout.h"
#include "record_build.h"

struct RecordLineWriter::Layouts {
    // A shape is known by its present attributes (nodes of the service type, which lives as
    // long as the writer); the structure flag follows from them.
    std::map<std::vector<const AttributeDescriptor*>, std::unique_ptr<ipdr::RecordLayout>> byShape;
    // Reused from line to line.
    ipdr::detail::RecordShape shape;
    // The service type's definitions that record types with a structure take, found once.
    std::vector<const AttributeDescriptor*> definitions;
};

namespace {

// The values of one line; released with their element and instance lists.
struct LineValues {
    ~LineValues() { ipdr::detail::freeRecordValueList(&values); }
    IPDRDataNode* values = nullptr;
};

int fail(int* errorCode, int code) {
    *errorCode = code;
    return 2;
}

}  // namespace

RecordLineWriter::RecordLineWriter(FNFType* serviceType, ListNameSpaceInfo* nameSpaces)
    : serviceType_(serviceType), nameSpaces_(nameSpaces), layouts_(new Layouts) {}

RecordLineWriter::~RecordLineWriter() {
    delete layouts_;
}

int RecordLineWriter::write(std::string_view recordLine, IPDRCommonParameters* context,
                            int* errorCode) {
    if (!errorCode) return 2;
    if (!context || !serviceType_) return fail(errorCode, 20);
    LineValues line;
    ipdr::detail::RecordShape& shape = layouts_->shape;
    if (ipdr::detail::parseRecordValues(recordLine, serviceType_, nameSpaces_, &line.values, &shape,
                                        errorCode) != 0) {
        return 2;
    }
    std::unique_ptr<ipdr::RecordLayout>& layout = layouts_->byShape[shape.present];
    if (!layout) {
        FNFType* type = newFNFType();
        if (!type) return fail(errorCode, 61);
        if (ipdr::detail::buildRecordType(serviceType_, nameSpaces_, shape, type, errorCode,
                                          &layouts_->definitions) != 0) {
            freeFNFType(type);
            layouts_->byShape.erase(shape.present);
            return 2;
        }
        layout = std::make_unique<ipdr::RecordLayout>(type);
    }

    FNFData record{};
    int rc = layout->createRecord(context, line.values, &record, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "createFNFData");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "createFNFData");
        layout->releaseRecord(&record);
        return 2;
    }
    rc = layout->writeRecord(context, &record, errorCode);
    layout->releaseRecord(&record);
    if (rc == 1) errorHandler(context, errorCode, "writeIPDR");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "writeIPDR");
        return 2;
    }
    return 0;
}
