// Test support for the XML codec: document contexts on real files, time masking and the
// xmllint check run as a process.
#ifndef IPDR_CODEC_TESTS_XML_TEST_SUPPORT_H
#define IPDR_CODEC_TESTS_XML_TEST_SUPPORT_H

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ipdr/document.h"
#include "onu/testing/temp_root.h"

namespace ipdr::testing {

// A document context on a file of a private temporary folder.
class XmlFile {
  public:
    explicit XmlFile(const std::string& name = "doc.xml") : path_((dir_ / name).string()) {}

    const std::string& path() const { return path_; }

    // A context prepared for writing an XML document of the given version.
    IPDRCommonParameters* writeContext(const char* version = "3.5") const {
        IPDRCommonParameters* ctx = newIPDRCommonParameters();
        populateIPDRCommonParameters(ctx, XML, std::fopen(path_.c_str(), "w+"), path_.c_str(),
                                     UNWRITEABLE, 1, 9, 1, nullptr, nullptr);
        ctx->version = version;
        return ctx;
    }

    // A context prepared for reading the file; `version` as a schema would have set it.
    IPDRCommonParameters* readContext(const char* version = "") const {
        IPDRCommonParameters* ctx = newIPDRCommonParameters();
        populateIPDRCommonParameters(ctx, XML, std::fopen(path_.c_str(), "r"), path_.c_str(),
                                     UNREADABLE, 1, 9, 1, nullptr, nullptr);
        ctx->version = version;
        return ctx;
    }

    void write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Exit status of `xmllint --noout` on the file (0: well-formed).
    int xmllint() const {
        const std::string command = "xmllint --noout '" + path_ + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    onu::testing::TempDir dir_;
    std::string path_;
};

// The start of a document (declaration and IPDRDoc start tag) naming its schema without a
// namespace.
inline const std::string kPlainDocumentHead =
    "<?xml version=\"1.0\"?>\n"
    "<IPDRDoc xmlns=\"http://www.ipdr.org/namespaces/ipdr\"\n"
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "xsi:noNamespaceSchemaLocation=\"http://x.example/a.xsd\"\n"
    "docId=\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"\n"
    "creationTime=\"2020-01-02T03:04:05.006Z\"\n"
    "IPDRRecorderInfo=\"rec\"\n"
    "version=\"3.5\">\n";

// The text with every time of the writer's millisecond layout replaced by "TIME".
inline std::string maskTimes(const std::string& text) {
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    return std::regex_replace(text, time, "TIME");
}

// Frees a record read (with the lists of its values) or written.
inline void freeRecord(FNFData* record) {
    if (record == nullptr) return;
    freeIPDRRecordValues(record->dataList_);
    freeFNFData(record);
}

// The texts of a list, in order.
inline std::vector<std::string> strings(const ListString* list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next) out.push_back(list->text);
    return out;
}

}  // namespace ipdr::testing

#endif
