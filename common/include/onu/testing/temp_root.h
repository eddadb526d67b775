// Test support: a private temporary folder per test case, optionally installed as ONU_ROOT.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace onu::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/onu-test-XXXXXX";
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

  private:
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
