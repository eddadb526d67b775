// Test support: a private temporary folder per test case, optionally installed as ONU_ROOT.
#pragma once

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace onu::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
// When it served as a unit's root, the System V objects keyed on its key file go with it.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/onu-test-XXXXXX";
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        removeUnitIpc();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

  private:
    // The configuration segment with its semaphores (id 63) and the line-state share (64)
    // outlive the processes that made them, as on a unit. Their keys come from the key
    // file's inode, which a later folder's key file may well get again: left behind, they
    // would hand that unit an earlier one's values.
    void removeUnitIpc() const {
        const std::string keyFile = (path_ / "bin/VoIP_pelagon").string();
        for (const int id : {63, 64}) {
            const key_t key = ftok(keyFile.c_str(), id);
            if (key == -1) return;
            const int segment = shmget(key, 0, 0);
            if (segment != -1) shmctl(segment, IPC_RMID, nullptr);
            const int semaphores = semget(key, 0, 0);
            if (semaphores != -1) semctl(semaphores, 0, IPC_RMID);
        }
    }

    std::filesystem::path path_;
};

// A TempDir installed as ONU_ROOT for the lifetime of the object; the previous value
// is restored afterwards. CTest runs each test case in its own process, so cases
// never share a root.
class TempRoot : public TempDir {
  public:
    TempRoot() {
        if (const char* old = std::getenv("ONU_ROOT")) previous_ = old;
        setenv("ONU_ROOT", str().c_str(), 1);
    }
    ~TempRoot() {
        if (previous_)
            setenv("ONU_ROOT", previous_->c_str(), 1);
        else
            unsetenv("ONU_ROOT");
    }

  private:
    std::optional<std::string> previous_;
};

}  // namespace onu::testing
