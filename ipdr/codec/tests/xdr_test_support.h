// Test support for the XDR codec: in-memory streams and byte-list helpers.
#ifndef IPDR_CODEC_TESTS_XDR_TEST_SUPPORT_H
#define IPDR_CODEC_TESTS_XDR_TEST_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ipdr/document.h"

namespace ipdr::testing {

using Bytes = std::vector<unsigned char>;

// Bytes of a counted text as the XDR codec writes it: 4-byte length, text, padding in "3.1".
inline Bytes countedText(const std::string& text, bool pad) {
    Bytes out;
    uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    while (pad && out.size() % 4 != 0) out.push_back(0);
    return out;
}

inline Bytes beInt(uint32_t v) {
    return Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A temporary binary file to write into; bytes() reads back what was written so far.
class MemoryWriter {
  public:
    MemoryWriter() : stream_(std::tmpfile()) {}
    ~MemoryWriter() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    MemoryWriter(const MemoryWriter&) = delete;
    MemoryWriter& operator=(const MemoryWriter&) = delete;

    FILE* stream() const { return stream_; }
    // Hands the stream over (to a document context that closes it).
    FILE* release() {
        FILE* s = stream_;
        stream_ = nullptr;
        return s;
    }
    Bytes bytes() const {
        std::fflush(stream_);
        long here = std::ftell(stream_);
        std::rewind(stream_);
        Bytes out(static_cast<size_t>(here));
        size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), stream_);
        out.resize(got);
        std::fseek(stream_, here, SEEK_SET);
        return out;
    }

  private:
    FILE* stream_;
};

// A temporary binary file holding the given bytes, positioned at its start.
class MemoryReader {
  public:
    explicit MemoryReader(const Bytes& bytes) : stream_(std::tmpfile()) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream_);
        std::rewind(stream_);
    }
    ~MemoryReader() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    MemoryReader(const MemoryReader&) = delete;
    MemoryReader& operator=(const MemoryReader&) = delete;

    FILE* stream() const { return stream_; }
    FILE* release() {
        FILE* s = stream_;
        stream_ = nullptr;
        return s;
    }

  private:
    FILE* stream_;
};

// A context prepared as the export front end prepares one, on the given stream (handed over:
// the context closes it). version may be empty (a reader then takes the document's).
inline IPDRCommonParameters* makeContext(FILE* stream, int docType, bool writing,
                                         const std::string& version) {
    IPDRCommonParameters* context = newIPDRCommonParameters();
    populateIPDRCommonParameters(context, docType, stream, "doc",
                                 writing ? UNWRITEABLE : UNREADABLE, 1, 9, 1, nullptr, nullptr);
    context->version = version;
    return context;
}

struct ContextDeleter {
    void operator()(IPDRCommonParameters* context) const { freeIPDRCommonParameters(context); }
};
using ContextPtr = std::unique_ptr<IPDRCommonParameters, ContextDeleter>;

// A context over a fresh temporary file for calling the XDR writers directly.
inline ContextPtr scratchWriter(const std::string& version) {
    return ContextPtr(makeContext(std::tmpfile(), 0, true, version));
}

// A context reading the given bytes.
inline ContextPtr scratchReader(const Bytes& bytes, const std::string& version) {
    FILE* stream = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    ContextPtr context(makeContext(stream, 0, false, version));
    context->DocState = READABLE;
    return context;
}

// Everything written on the context's stream so far.
inline Bytes writtenBytes(IPDRCommonParameters* context) {
    FILE* stream = context->StreamHandle;
    std::fflush(stream);
    long here = std::ftell(stream);
    std::rewind(stream);
    Bytes out(static_cast<size_t>(here));
    size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), stream);
    out.resize(got);
    std::fseek(stream, here, SEEK_SET);
    return out;
}

}  // namespace ipdr::testing

#endif
