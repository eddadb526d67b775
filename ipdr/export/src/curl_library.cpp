// libcurl's easy interface, loaded with dlopen on first use: a run that reads its files
// locally never maps libcurl and the libraries it needs (they are most of a run's start-up).
#include <dlfcn.h>

#include <cstdio>

#include "transfer.h"

namespace ipdr::ftp {
namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";

// Option and flag numbers of libcurl's published interface.
constexpr long kGlobalAll = 3;
constexpr int kOptionUrl = 10002;
constexpr int kOptionWriteFunction = 20011;
constexpr int kOptionWriteData = 10001;
constexpr int kOptionVerbose = 41;

using WriteCallback = size_t (*)(void*, size_t, size_t, void*);

// The entry points a transfer calls.
struct CurlApi {
    int (*globalInit)(long) = nullptr;
    void (*globalCleanup)() = nullptr;
    void* (*easyInit)() = nullptr;
    int (*easySetopt)(void*, int, ...) = nullptr;
    int (*easyPerform)(void*) = nullptr;
    void (*easyCleanup)(void*) = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(::dlsym(library, name));
    return *function != nullptr;
}

// The library, loaded once per process; nullptr (after a message) when it cannot be had.
const CurlApi* curlApi() {
    static const CurlApi* loaded = []() -> const CurlApi* {
        void* library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        static CurlApi api;
        if (library && bind(library, "curl_global_init", &api.globalInit) &&
            bind(library, "curl_global_cleanup", &api.globalCleanup) &&
            bind(library, "curl_easy_init", &api.easyInit) &&
            bind(library, "curl_easy_setopt", &api.easySetopt) &&
            bind(library, "curl_easy_perform", &api.easyPerform) &&
            bind(library, "curl_easy_cleanup", &api.easyCleanup)) {
            return &api;
        }
        const char* why = ::dlerror();
        std::fprintf(stderr, "%s cannot be loaded: %s\n", kCurlLibrary, why ? why : "?");
        return nullptr;
    }();
    return loaded;
}

}  // namespace

int curlTransfer(const char* url, DownloadTarget* target) {
    const CurlApi* curl = curlApi();
    if (!curl) return kNoTransfer;
    curl->globalInit(kGlobalAll);
    void* handle = curl->easyInit();
    if (!handle) {
        curl->globalCleanup();
        return kNoTransfer;
    }
    WriteCallback callback = my_fwrite_;
    curl->easySetopt(handle, kOptionUrl, url);
    curl->easySetopt(handle, kOptionWriteFunction, callback);
    curl->easySetopt(handle, kOptionWriteData, target);
    curl->easySetopt(handle, kOptionVerbose, 1L);
    int result = curl->easyPerform(handle);
    curl->easyCleanup(handle);
    curl->globalCleanup();
    return result;
}

}  // namespace ipdr::ftp
