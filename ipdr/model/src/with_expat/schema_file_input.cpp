// Reading of one service-definition schema file into an expat parser (regular files only,
// bounded chunks), the chain guard and the resolution of schemaLocation paths.
#include "schema_file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace ipdr::detail {

namespace {

// Upper bound of one read; a larger file is parsed in several pieces.
constexpr std::size_t kMaxChunk = 1u << 20;
constexpr std::size_t kMinChunk = 4096;

// A digest of a byte stream, the same however the stream is cut into pieces: eight bytes at
// a time mixed in, the last few on their own.
class Digest {
  public:
    void add(const char* bytes, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(size, sizeof word_ - held_);
            std::memcpy(word_ + held_, bytes, take);
            held_ += take;
            bytes += take;
            size -= take;
            if (held_ == sizeof word_) mixWord();
            // Whole words straight from the bytes while there are some.
            while (held_ == 0 && size >= sizeof word_) {
                std::memcpy(word_, bytes, sizeof word_);
                bytes += sizeof word_;
                size -= sizeof word_;
                held_ = sizeof word_;
                mixWord();
            }
        }
    }
    std::uint64_t value() const {
        std::uint64_t last = 0;
        std::memcpy(&last, word_, held_);
        return mix(hash_ ^ last ^ (static_cast<std::uint64_t>(held_) << 56) ^ length_);
    }

  private:
    static std::uint64_t mix(std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 33);
    }
    void mixWord() {
        std::uint64_t w = 0;
        std::memcpy(&w, word_, sizeof w);
        hash_ = (hash_ ^ mix(w)) * 0x9e3779b97f4a7c15ULL;
        length_ += sizeof word_;
        held_ = 0;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
    std::uint64_t length_ = 0;
    char word_[8] = {};
    std::size_t held_ = 0;
};

}  // namespace

SchemaFile::~SchemaFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SchemaFile::open(const std::string& path) {
    if (path.empty()) return false;
    // Look before opening: opening a FIFO or a device may block or have side effects.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    // The name may have been replaced in between: check what was actually opened.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return false;
    }
    path_ = path;
    fd_ = fd;
    size_ = static_cast<std::size_t>(opened.st_size);
    id_ = {opened.st_dev, opened.st_ino};
    changed_ =
        static_cast<long long>(opened.st_mtim.tv_sec) * 1000000000LL + opened.st_mtim.tv_nsec;
    return true;
}

int SchemaFile::parse(XML_Parser parser, int noMemoryCode, int readErrorCode) {
    // Normally one read of the file size plus one byte; bounded for very large files.
    std::size_t chunk = std::clamp(size_ + 1, kMinChunk, kMaxChunk);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[chunk]);
    if (!buffer) return noMemoryCode;
    Digest digest;
    std::size_t lineLength = 0;  // of the line the last piece ends in
    long long line = 1;
    for (;;) {
        ssize_t got = ::read(fd_, buffer.get(), chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return readErrorCode;
        }
        // The piece goes to the parser only when no line in it is too long.
        for (const char* at = buffer.get(); at < buffer.get() + got;) {
            const char* end = static_cast<const char*>(
                std::memchr(at, '\n', static_cast<std::size_t>(buffer.get() + got - at)));
            lineLength += static_cast<std::size_t>((end ? end : buffer.get() + got) - at);
            if (lineLength > kMaxLine) {
                std::fprintf(stderr, "schema file %s: line %lld is longer than %zu bytes\n",
                             path_.c_str(), line, kMaxLine);
                return readErrorCode;
            }
            if (!end) break;
            lineLength = 0;
            ++line;
            at = end + 1;
        }
        digest.add(buffer.get(), static_cast<std::size_t>(got));
        digest_ = digest.value();
        bool last = got == 0;
        if (XML_Parse(parser, buffer.get(), static_cast<int>(got), last ? 1 : 0) != XML_STATUS_OK) {
            return 200 + static_cast<int>(XML_GetErrorCode(parser));
        }
        if (last) return 0;
    }
}

bool SchemaFile::readDigest() {
    char buffer[65536];
    Digest digest;
    for (;;) {
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        digest.add(buffer, static_cast<std::size_t>(got));
    }
    digest_ = digest.value();
    return ::lseek(fd_, 0, SEEK_SET) == 0;
}

bool SchemaChainGuard::enter(SchemaFileId id) {
    if (seen_.size() >= kMaxFiles) return false;
    return seen_.insert(id).second;
}

std::string resolveSchemaLocation(const std::string& includingPath, const std::string& location) {
    if (location.empty() || location.front() == '/') return location;
    std::string::size_type slash = includingPath.rfind('/');
    if (slash == std::string::npos) return location;
    std::string beside = includingPath.substr(0, slash + 1) + location;
    struct stat info {};
    if (::stat(beside.c_str(), &info) == 0) return beside;
    return location;
}

}  // namespace ipdr::detail
