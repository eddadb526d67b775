// The csv master file: its lock, the data contexts it names, and the atomic write-back of a
// data file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "callmgr/csv.h"
#include "csv_record.h"
#include "onu/atomic_file.h"
#include "onu/rooted_path.h"
#include "phonecore/uglib.h"

namespace {

// Master lines are keys with their files' capacities; a capacity beyond this is refused,
// since the line table is allocated in full.
constexpr long kMaxCapacity = 65535;
constexpr int kMasterLines = 10;

struct LibraryState {
    csv_cf master{};
    std::string masterPath;
    FILE* masterFile = nullptr;
    csv_cf data[CSV_MAX_DATA_FILES]{};
    int dataCount = 0;
    callmgr::csv::LockPolicy lock;
};

LibraryState& state() {
    static LibraryState* const library = new LibraryState;
    return *library;
}

void releaseData(LibraryState& s) {
    for (int i = 0; i < s.dataCount; ++i) csv_cf_release(&s.data[i]);
    s.dataCount = 0;
}

// A number in C notation that fills the whole text.
bool readNumber(const char* text, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 0);
    return errno == 0 && end && *end == '\0';
}

// Takes the exclusive lock without waiting for more than the policy allows.
bool lockMaster(int fd, const callmgr::csv::LockPolicy& policy) {
    for (int attempt = 0; attempt < policy.attempts; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (attempt + 1 < policy.attempts) {
            const timespec pause{policy.pauseMs / 1000, (policy.pauseMs % 1000) * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
    return false;
}

// The mode a replacement file gets: the old file's, or rw-r--r-- for a new file.
mode_t modeFor(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
    return 0644;
}

// Writes `text` as the new content of `path`: a temporary file in the same folder, synced
// and renamed over it, so the file is always either the old or the new one.
bool replaceFile(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "." + leaf + ".XXXXXX";
    onu::UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    ::fchmod(fd.get(), modeFor(path));
    return onu::commitReplacement(fd, AT_FDCWD, temp, path, [&text](int out) {
        return onu::writeAll(out, text.data(), text.size());
    });
}

}  // namespace

namespace callmgr::csv {

void setLockPolicy(const LockPolicy& policy) {
    state().lock = policy;
}

LockPolicy lockPolicy() {
    return state().lock;
}

}  // namespace callmgr::csv

extern "C" int csv_load_config(const char* master_path) {
    LibraryState& s = state();
    csv_done();
    if (!master_path) return -1;
    s.masterPath = master_path;
    const std::string path = onu::rootedPath(master_path);
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return -1;
    if (!lockMaster(fileno(file), s.lock)) {
        qlx_sip_log("csv", __LINE__, __func__, QLX_LOG_WARNING,
                    "csv: %s stays locked by another user, operation skipped\n", path.c_str());
        std::fclose(file);
        return -1;
    }
    s.masterFile = file;
    if (csv_cf_init(&s.master, "0x7fffffff", s.masterPath.c_str(), kMasterLines) != 0 ||
        csv_cf_read_all_content(&s.master.content, file) != 0) {
        return 0;  // a master that cannot be read names no files
    }
    for (int i = 0; i < s.master.content.count && s.dataCount < CSV_MAX_DATA_FILES; ++i) {
        char** line = s.master.content.lines[i];
        if (!line[0] || !line[1] || !line[2]) continue;
        long key = 0;
        long capacity = 0;
        if (!readNumber(line[0], key) || !readNumber(line[2], capacity) || capacity <= 0 ||
            capacity > kMaxCapacity || !*line[1]) {
            qlx_sip_log("csv", __LINE__, __func__, QLX_LOG_WARNING,
                        "csv: master line %d of %s ignored\n", i + 1, path.c_str());
            continue;
        }
        csv_cf& cf = s.data[s.dataCount];
        if (csv_cf_init(&cf, line[0], line[1], static_cast<int>(capacity)) != 0) {
            csv_cf_release(&cf);
            continue;
        }
        ++s.dataCount;
    }
    return 0;
}

extern "C" int csv_done(void) {
    LibraryState& s = state();
    releaseData(s);
    csv_cf_release(&s.master);
    if (s.masterFile) std::fclose(s.masterFile);  // drops the lock
    s.masterFile = nullptr;
    return 0;
}

extern "C" csv_cf* csv_lookup_csv_file(int key, int load) {
    LibraryState& s = state();
    for (int i = 0; i < s.dataCount; ++i) {
        if (s.data[i].key != key) continue;
        if (load && s.data[i].content.count == 0) csv_cf_read_all(&s.data[i]);
        return &s.data[i];
    }
    return nullptr;
}

extern "C" csv_content* csv_get_content(csv_cf* cf) {
    if (!cf) return nullptr;
    if (cf->content.count == 0) csv_cf_read_all(cf);
    return &cf->content;
}

extern "C" const char* csv_get_key_filename(int key) {
    const csv_cf* cf = csv_lookup_csv_file(key, 0);
    return cf ? cf->path : nullptr;
}

extern "C" int csv_write_back(csv_cf* cf) {
    if (!cf) return -1;
    if (!cf->path) return csv_cf_write_all_content(&cf->content, stdout);
    const std::string path = onu::rootedPath(cf->path);
    if (replaceFile(path, callmgr::csv::detail::contentText(cf->content))) return 0;
    qlx_sip_log("csv", __LINE__, __func__, QLX_LOG_WARNING, "csv: cannot write %s: %s\n",
                path.c_str(), std::strerror(errno));
    return -1;
}
