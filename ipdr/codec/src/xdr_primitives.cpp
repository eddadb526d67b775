// XDR primitive items: big-endian integers, IEEE floats, texts and byte arrays on a stdio stream.
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "ipdr/xdr.h"
#include "xdr_detail.h"

namespace {

// Writes n bytes; 0 when the stream took them all, 15 ("Output Stream is not writable") otherwise.
int putBytes(const unsigned char* bytes, size_t n, FILE* stream) {
    // Emptiness is tested before the stream, so writing zero bytes succeeds even on a null stream.
    // With bytes to write, a null stream gives 13.
    if (n == 0) return 0;
    if (stream == nullptr) return 13;
    return std::fwrite(bytes, 1, n, stream) == n ? 0 : 15;
}

// Emits the low `width` bytes of the value, most significant first, and drops whatever lies above
// them. The width must be 1 to 8 to fit the buffer. For 0x1234 with width 2, i = 0 shifts by 8 and
// stores 0x12, then i = 1 shifts by 0 and stores 0x34.
int putUnsigned(uint64_t value, int width, FILE* stream) {
    unsigned char bytes[8];
    for (int i = 0; i < width; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
    }
    return putBytes(bytes, static_cast<size_t>(width), stream);
}

// Reads width bytes, most significant first; bytes missing at the end of input count as zero
// (the stream's end-of-file flag then tells the caller).
uint64_t getUnsigned(int width, FILE* stream) {
    // The zero fill is what makes missing bytes count as zero: if only 01 02 remain of a four-byte
    // integer, the result is 0x01020000.
    unsigned char bytes[8] = {};
    if (stream != nullptr) {
        size_t got = std::fread(bytes, 1, static_cast<size_t>(width), stream);
        (void)got;
    }
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Zero bytes needed to reach a multiple of four, in "3.1" documents only. Length 5 gives (4 - 1) %
// 4 = 3; for length 8 the outer % 4 turns 4 into 0.
int padLength(size_t n, const char* version) {
    if (version == nullptr || std::strcmp(version, "3.1") != 0) return 0;
    return static_cast<int>((4 - n % 4) % 4);
}

int putPadded(const unsigned char* bytes, size_t n, FILE* stream, const char* version) {
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    int rc = putBytes(bytes, n, stream);
    if (rc != 0) return rc;
    return putBytes(zeros, static_cast<size_t>(padLength(n, version)), stream);
}

// Reads a counted body of the given length (padding included in a "3.1" document) into a new
// zero-filled buffer; nullptr for a length that cannot be in the document.
char* getPadded(int32_t length, FILE* stream, const char* version) {
    if (length < 0 || length > ipdr::detail::kMaxXdrTextLength) return nullptr;
    size_t n = static_cast<size_t>(length);
    n += static_cast<size_t>(padLength(n, version));
    // A long body is compared with the remaining input before memory is taken, so a corrupt length
    // cannot cause a huge allocation. Shorter bodies skip this query; if truncated, they come back
    // zero-filled with the end-of-file flag set.
    if (n > 4096) {
        long long left = ipdr::detail::xdrBytesLeft(stream);
        if (left >= 0 && static_cast<long long>(n) > left) return nullptr;
    }
    // The extra byte keeps the result NUL-terminated even when the body holds no zero byte. The
    // caller owns the buffer and releases it with delete[].
    char* buffer = new (std::nothrow) char[n + 1]();
    if (buffer == nullptr) return nullptr;
    if (n > 0 && stream != nullptr) {
        size_t got = std::fread(buffer, 1, n, stream);
        (void)got;
    }
    return buffer;
}

}  // namespace

namespace ipdr::detail {

// Returns -1 when the remainder cannot be determined, which callers here treat as "no limit
// known". A regular file is measured with fstat, without moving the stream; other seekable streams
// are measured by seeking to the end and back to `here`.
long long xdrBytesLeft(FILE* stream) {
    if (stream == nullptr) return -1;
    off_t here = ftello(stream);
    if (here < 0) return -1;
    int fd = fileno(stream);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_size > here ? static_cast<long long>(st.st_size - here) : 0;
    }
    if (fseeko(stream, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(stream);
    if (fseeko(stream, here, SEEK_SET) != 0 || end < 0) return -1;
    return end > here ? static_cast<long long>(end - here) : 0;
}

// End-of-file is raised by a read that asks for more than is left, so a value ending exactly at
// the last byte does not count as failed. Call this after a read, not to probe for more input.
bool xdrReadFailed(FILE* stream) {
    return stream == nullptr || std::feof(stream) != 0 || std::ferror(stream) != 0;
}

bool xdrWriteFailed(FILE* stream) {
    return stream == nullptr || std::ferror(stream) != 0;
}

// Returns 34 for a count outside the allowed range and 54 for one the input cannot hold. The
// second test assumes that each counted item takes at least one byte.
int xdrCheckCount(int32_t count, FILE* stream) {
    if (count < 0 || count > kMaxXdrCount) return 34;
    if (count > 4096) {
        long long left = xdrBytesLeft(stream);
        if (left >= 0 && count > left) return 54;
    }
    return 0;
}

}  // namespace ipdr::detail

int writeXDRInt(int32_t value, FILE* stream) {
    return putUnsigned(static_cast<uint32_t>(value), 4, stream);
}

int writeXDRUnsignedInt(uint32_t value, FILE* stream) {
    return putUnsigned(value, 4, stream);
}

int writeXDRHyper(int64_t value, FILE* stream) {
    return putUnsigned(static_cast<uint64_t>(value), 8, stream);
}

int writeXDRUnsignedHyper(uint64_t value, FILE* stream) {
    return putUnsigned(value, 8, stream);
}

int writeXDRFloat(float value, FILE* stream) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return putUnsigned(bits, 4, stream);
}

int writeXDRDouble(double value, FILE* stream) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return putUnsigned(bits, 8, stream);
}

// Occupies two bytes, not four, and keeps just the low 16 bits: -2 becomes FF FE.
int writeXDRShort(int32_t value, FILE* stream) {
    return putUnsigned(static_cast<uint32_t>(value) & 0xFFFFu, 2, stream);
}

int writeXDRUnsignedShort(uint32_t value, FILE* stream) {
    return putUnsigned(value & 0xFFFFu, 2, stream);
}

int writeXDRByte(int32_t value, FILE* stream) {
    return putUnsigned(static_cast<uint32_t>(value) & 0xFFu, 1, stream);
}

// Only the exact text "true" gives 1; "1", other texts and null give 0. Callers holding "1" must
// translate it first, as writeTypedValue does.
int writeXDRBoolean(const char* value, FILE* stream) {
    unsigned char byte = (value != nullptr && std::strcmp(value, "true") == 0) ? 1 : 0;
    return putBytes(&byte, 1, stream);
}

// Writes the body and its padding but no length, so the caller must write the count beforehand.
int writeXDRString(const char* value, FILE* stream, const char* version) {
    const char* text = value != nullptr ? value : "";
    return putPadded(reinterpret_cast<const unsigned char*>(text), std::strlen(text), stream,
                     version);
}

int writeXDRByteArray(const unsigned char* bytes, FILE* stream, int32_t length,
                      const char* version) {
    if (length < 0 || (bytes == nullptr && length > 0)) return 20;
    return putPadded(bytes, static_cast<size_t>(length), stream, version);
}

int32_t readXDRInt(FILE* stream) {
    return static_cast<int32_t>(getUnsigned(4, stream));
}

uint32_t readXDRUnsignedInt(FILE* stream) {
    return static_cast<uint32_t>(getUnsigned(4, stream));
}

int64_t readXDRHyper(FILE* stream) {
    return static_cast<int64_t>(getUnsigned(8, stream));
}

uint64_t readXDRUnsignedHyper(FILE* stream) {
    return getUnsigned(8, stream);
}

float readXDRFloat(FILE* stream) {
    uint32_t bits = static_cast<uint32_t>(getUnsigned(4, stream));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double readXDRDouble(FILE* stream) {
    uint64_t bits = getUnsigned(8, stream);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int16_t readXDRShort(FILE* stream) {
    return static_cast<int16_t>(getUnsigned(2, stream));
}

int8_t readXDRByte(FILE* stream) {
    return static_cast<int8_t>(getUnsigned(1, stream));
}

uint8_t readXDRBoolean(FILE* stream) {
    return static_cast<uint8_t>(getUnsigned(1, stream));
}

char* readXDRString(int32_t length, FILE* stream, const char* version) {
    return getPadded(length, stream, version);
}

char* readXDRByteArray(int32_t length, FILE* stream, const char* version) {
    return getPadded(length, stream, version);
}

namespace ipdr::detail {

// The stream is tested first because a truncated length reads as zeros and could pass for a valid
// one. Running this before getPadded also separates impossible lengths (34) from truncated ones
// (54), which getPadded reports alike as nullptr.
int checkReadLength(FILE* stream, int32_t length, const std::string& version) {
    if (xdrReadFailed(stream)) return 54;
    if (length < 0 || length > kMaxXdrTextLength) return 34;
    size_t padded =
        static_cast<size_t>(length) + padLength(static_cast<size_t>(length), version.c_str());
    if (padded > 4096) {
        long long left = xdrBytesLeft(stream);
        if (left >= 0 && static_cast<long long>(padded) > left) return 54;
    }
    return 0;
}

int readCountedText(FILE* stream, const std::string& version, std::string& text) {
    int32_t length = readXDRInt(stream);
    int rc = checkReadLength(stream, length, version);
    if (rc != 0) return rc;
    char* buffer = readXDRString(length, stream, version.c_str());
    if (buffer == nullptr) return 61;
    if (xdrReadFailed(stream)) {
        delete[] buffer;
        return 54;
    }
    // Takes the unpadded length, so padding is consumed but not kept: length 5 in a "3.1" document
    // reads 8 bytes and stores 5. Zero bytes inside the text survive here.
    text.assign(buffer, static_cast<size_t>(length));
    delete[] buffer;
    return 0;
}

int writeCountedText(FILE* stream, const std::string& version, const std::string& text) {
    // Checked before the count goes out, so an oversized text leaves nothing in the stream.
    if (text.size() > static_cast<size_t>(kMaxXdrTextLength)) return 66;
    int rc = writeXDRInt(static_cast<int32_t>(text.size()), stream);
    if (rc == 0) {
        rc = putPadded(reinterpret_cast<const unsigned char*>(text.data()), text.size(), stream,
                       version.c_str());
    }
    return rc;
}

}  // namespace ipdr::detail
