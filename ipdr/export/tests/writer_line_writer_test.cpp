// A record line writer, which keeps the layouts of an input file's records, writes what
// writeRecordLine writes line by line: against the sample schema with validation, lines of
// many layouts (missing mandatory attributes among them) and a failing line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ipdr/document.h"
#include "ipdr/export/document_writer.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/model.h"
#include "ipdr/schema_loading.h"
#include "ipdr/schema_reader.h"
#include "writer_test_support.h"

namespace {

const std::string kLineWriterSchema =
    std::string(ONU_SOURCE_DIR) + "/samples/ipdr/schemas/VoIP3.5-A.0.xsd";

// The record lines of the sample input and its field count.
std::vector<std::string> sampleLines(int* fields) {
    return writer_test::recordLinesOf(
        std::string(ONU_SOURCE_DIR) + "/samples/ipdr/input/voip-calls.csv", fields);
}

// The fields of a line split at the commas that are no escapes.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            fields.back() += line.substr(i, 2);
            ++i;
        } else if (line[i] == ',') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// Sample lines with fields left empty by a pattern of the line number: layouts come and
// come back, and some lines lack mandatory attributes (a warning each).
std::vector<std::string> lineVariants(const std::vector<std::string>& sample) {
    std::vector<std::string> lines;
    for (int n = 0; n < 48; ++n) {
        std::vector<std::string> fields = fieldsOf(sample[n % sample.size()]);
        for (size_t f = 0; f < fields.size(); ++f) {
            if ((n % 6 == 1 && f % 3 == 0) || (n % 6 == 4 && f % 5 == 2)) fields[f].clear();
        }
        std::string line;
        for (size_t f = 0; f < fields.size(); ++f) line += (f ? "," : "") + fields[f];
        lines.push_back(line);
    }
    return lines;
}

struct Outcome {
    std::string bytes;
    std::vector<int> results;
    std::vector<std::string> warnings;
    std::string failure;
    int records = 0;
    int descriptors = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome writeLines(int docType, const std::vector<std::string>& lines, bool throughWriter) {
    int code = 0;
    IPDRCommonParameters* context = newIPDRCommonParameters();
    populateWriteIPDRCommonParam(context, &code);
    context->DocType = docType;
    context->StreamHandle = std::tmpfile();
    ListServiceDefinitionURI* uris = nullptr;
    appendListServiceDefinitionURI(&uris, kLineWriterSchema.c_str());
    ListNameSpaceInfo* nameSpaces = nullptr;
    appendListNameSpaceInfo(&nameSpaces, "VOIP", "http://www.ipdr.org/namespaces/VoIP");
    EXPECT_EQ(setSchemaData(context, nameSpaces, uris, IPDR_NAMESPACE_URI, &code), 0);
    // The schema readers fix the version once per process; later contexts take it here.
    if (context->version.empty()) context->version = "3.5";
    FNFType* type = newFNFType();
    ListNameSpaceInfo* typeNameSpaces = nullptr;
    EXPECT_EQ(generateSchemaDescriptor(kLineWriterSchema.c_str(), type, &typeNameSpaces, &code), 0);
    EXPECT_EQ(writeHeader(context, 1700000000000LL, IPDR_RECORDER_INFO, IPDR_NAMESPACE_URI,
                          nameSpaces, uris, "f81d4fae-7dec-11d0-a765-00a0c91e6bf6", nullptr, &code),
              0);
    Outcome outcome;
    {
        RecordLineWriter writer(type, typeNameSpaces);
        for (const std::string& line : lines) {
            outcome.results.push_back(
                throughWriter ? writer.write(line, context, &code)
                              : writeRecordLine(line, context, type, typeNameSpaces, &code));
        }
    }
    std::fflush(context->StreamHandle);
    std::rewind(context->StreamHandle);
    std::ostringstream text;
    for (int c; (c = std::fgetc(context->StreamHandle)) != EOF;) text.put(static_cast<char>(c));
    outcome.bytes = text.str();
    // The XML header and records carry the time they were written at.
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    outcome.bytes = std::regex_replace(outcome.bytes, time, "TIME");
    for (IPDRErrorNode* w = context->IPDRErrorList; w; w = w->next) {
        outcome.warnings.push_back(std::to_string(w->errorCode) + " " + w->functionName + " " +
                                   std::to_string(w->IPDRCount.ipdrRecordCount));
    }
    outcome.failure = std::to_string(context->pExceptionStructure->errorCode) + " " +
                      context->pExceptionStructure->functionName;
    outcome.records = context->IPDRCount.ipdrRecordCount;
    outcome.descriptors = context->descriptorCount;
    freeFNFType(type);
    freeListNameSpaceInfo(&typeNameSpaces);
    freeListNameSpaceInfo(&nameSpaces);
    freeListServiceDefinitionURI(&uris);
    freeIPDRCommonParameters(context);
    return outcome;
}

TEST(WriterLineWriter, WritesWhatWriteRecordLineWrites) {
    int fields = 0;
    std::vector<std::string> lines = lineVariants(sampleLines(&fields));
    recordFieldCount = static_cast<uint8_t>(fields);
    lines.push_back(lines[0].substr(0, lines[0].rfind(',')) + ",([G722;0");  // fails
    lines.push_back(lines[1]);  // after the failure: the document is closed
    for (int docType : {XDR, XML}) {
        testing::internal::CaptureStdout();
        Outcome plain = writeLines(docType, lines, false);
        Outcome kept = writeLines(docType, lines, true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(kept.bytes, plain.bytes) << docType;
        EXPECT_EQ(kept.results, plain.results);
        EXPECT_EQ(kept.warnings, plain.warnings);
        EXPECT_EQ(kept.failure, plain.failure);
        EXPECT_EQ(kept.records, plain.records);
        EXPECT_EQ(kept.descriptors, plain.descriptors);
        // What the lines make of the document: warnings, several layouts, a failure.
        EXPECT_FALSE(plain.warnings.empty());
        EXPECT_EQ(plain.results[48], 2);
        if (docType == XDR) {
            EXPECT_GT(plain.descriptors, 4);
        }
    }
}

}  // namespace
