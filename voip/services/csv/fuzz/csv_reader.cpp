// Fuzz target: any bytes as a csv data file. Reading never fails on the text, and what is
// written back reads as the same fields (line breaks inside fields become blanks) whenever
// every written line fits a physical line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "callmgr/csv.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

Lines readAll(const std::string& text) {
    Lines lines;
    csv_cf cf{};
    if (csv_cf_init(&cf, "1", nullptr, 64) != 0) std::abort();
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!in) return lines;  // fmemopen refuses an empty buffer on some C libraries
    if (csv_cf_read_all_content(&cf.content, in) != 0) std::abort();
    std::fclose(in);
    for (int i = 0; i < cf.content.count; ++i) {
        std::vector<std::string> fields;
        for (char** field = cf.content.lines[i]; *field; ++field) fields.emplace_back(*field);
        if (fields.empty() || fields.size() > CSV_MAX_FIELDS) std::abort();
        for (const std::string& field : fields) {
            if (field.size() > CSV_MAX_FIELD_CHARS) std::abort();
        }
        lines.push_back(std::move(fields));
    }
    csv_cf_release(&cf);
    return lines;
}

std::string writeAll(const std::string& text) {
    csv_cf cf{};
    if (csv_cf_init(&cf, "1", nullptr, 64) != 0) std::abort();
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::string written;
    if (in) {
        csv_cf_read_all_content(&cf.content, in);
        std::fclose(in);
        char* buffer = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&buffer, &size);
        if (csv_cf_write_all_content(&cf.content, out) != 0) std::abort();
        std::fclose(out);
        written.assign(buffer, size);
        std::free(buffer);
    }
    csv_cf_release(&cf);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Lines first = readAll(text);
    const std::string written = writeAll(text);
    std::size_t start = 0;
    while (start < written.size()) {
        const std::size_t end = written.find("\r\n", start);
        if (end == std::string::npos) std::abort();  // every written line ends with CR LF
        if (end - start > CSV_MAX_LINE_CHARS) return 0;
        start = end + 2;
    }
    for (auto& line : first) {
        for (auto& field : line) {
            for (char& c : field) {
                if (c == '\r' || c == '\n') c = ' ';
            }
        }
    }
    if (readAll(written) != first) std::abort();
    return 0;
}
