// Test support of the schema tests: fixture paths, schema files in temp folders and text
// dumps of service types and lookups for comparison with expected dumps.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ipdr/lookup_reader.h"
#include "ipdr/records.h"
#include "ipdr/schema.h"
#include "ipdr/schema_reader.h"

namespace schema_test {

// Captures the readers' trace lines on standard output; a capture still running when the
// object goes (an assertion failed in between) is ended, so later tests print normally.
class StdoutCapture {
  public:
    ~StdoutCapture() {
        if (active_) take();
    }
    void start() {
        if (active_) take();
        testing::internal::CaptureStdout();
        active_ = true;
    }
    std::string take() {
        active_ = false;
        return testing::internal::GetCapturedStdout();
    }

  private:
    bool active_ = false;
};

inline std::string fixture(const std::string& name) {
    return std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/" + name;
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each test starts without a process-wide schema version, as a fresh process would.
inline void freshProcessState() {
    ipdr::detail::resetSchemaDescriptorVersion();
    ipdr::detail::resetSchemaLookupVersion();
}

inline std::string joined(const ListString* list) {
    std::string out;
    for (; list; list = list->next) out += (out.empty() ? "" : ",") + list->text;
    return out;
}

// One line per descriptor: name|type|class|derived|schema type|elements|members|classes|sizes
inline std::string dump(const ListAttributeDescriptor* list) {
    std::ostringstream out;
    for (; list; list = list->next) {
        const AttributeDescriptor* d = list->pAttributeDescriptor;
        out << d->attributeName << '|' << d->attributeType << '|' << d->attributeClass << '|'
            << d->derivedType << '|' << d->schemaType << '|' << d->noOfElements << '|'
            << joined(d->memberNameList) << '|' << joined(d->memberClassList) << '|'
            << joined(d->memberSizeList) << '\n';
    }
    return out.str();
}

// One line per element: key|type|complex type|derived|optional|elements|documentation|unit|
// reference|status|enumerations|members|classes|sizes
inline std::string dump(const SchemaLookup* lookup) {
    std::ostringstream out;
    out << "serviceType=" << lookup->serviceType_ << '\n';
    for (const ListSchemaElement* n = lookup->elementList_; n; n = n->next) {
        const SchemaElement* e = n->pSchemaElement;
        out << e->attributeName_ << '|' << e->attributeType_ << '|' << e->complexAttributeType_
            << '|' << e->derivedType_ << '|' << e->optional_ << '|' << e->noOfElements_ << '|'
            << e->documentation_ << '|' << e->unit_ << '|' << e->reference_ << '|' << e->status_
            << '|' << joined(e->enumerations_) << '|' << joined(e->memberNames_) << '|'
            << joined(e->memberClasses_) << '|' << joined(e->memberSizes_) << '\n';
    }
    return out.str();
}

inline std::string dump(const ListNameSpaceInfo* list) {
    std::string out;
    for (; list; list = list->next) out += list->ID + "=" + list->URI + "\n";
    return out;
}

}  // namespace schema_test
