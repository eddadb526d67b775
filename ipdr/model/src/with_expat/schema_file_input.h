// Reading of one service-definition schema file into an expat parser: only regular files,
// opened without blocking, fed in bounded chunks and refused at a line longer than a schema's
// line may be (the parser would hold the whole line); plus the guard that ends looping or
// overlong include/import chains and the resolution of a schemaLocation against its including
// file.
#pragma once

#include <expat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace ipdr::detail {

// Identity of an opened file (device and inode), so that a chain notices a file read before
// under another name.
using SchemaFileId = std::pair<dev_t, ino_t>;

// One opened schema file. open() refuses anything but a regular file before reading a byte.
class SchemaFile {
  public:
    // Longest line of a schema file. A longer one (a schema is written one declaration or so
    // a line) is refused where it passes this bound, so that memory stays bounded whatever
    // the file holds.
    static constexpr std::size_t kMaxLine = 1u << 20;

    SchemaFile() = default;
    ~SchemaFile();
    SchemaFile(const SchemaFile&) = delete;
    SchemaFile& operator=(const SchemaFile&) = delete;

    // true when path names a regular file that could be opened for reading.
    bool open(const std::string& path);
    SchemaFileId id() const { return id_; }
    std::size_t size() const { return size_; }
    // The time of the file's last change, in nanoseconds.
    long long changed() const { return changed_; }
    // Reads the whole file into the parser. 0; noMemoryCode when the read buffer cannot be
    // had; readErrorCode on a read error and, after a message on standard error, on a line
    // longer than kMaxLine; 200 + expat's code on a parse error.
    int parse(XML_Parser parser, int noMemoryCode, int readErrorCode);
    // A digest of the bytes that parse read (when it read the whole file).
    std::uint64_t digest() const { return digest_; }
    // Reads the whole file for its digest only, and goes back to its start for a parse. False
    // on a read error.
    bool readDigest();

  private:
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
    SchemaFileId id_{};
    long long changed_ = 0;
    std::uint64_t digest_ = 0;
};

// Remembers the files of one chain: a file read twice or a chain longer than the bound ends
// the walk with an error.
class SchemaChainGuard {
  public:
    static constexpr std::size_t kMaxFiles = 32;
    // false when the file was read before in this chain or the chain is already at its bound.
    bool enter(SchemaFileId id);

  private:
    std::set<SchemaFileId> seen_;
};

// The path of the file that a schemaLocation names: a relative location is taken next to the
// including file when such a file exists there, else as written. An empty location stays empty.
std::string resolveSchemaLocation(const std::string& includingPath, const std::string& location);

}  // namespace ipdr::detail
