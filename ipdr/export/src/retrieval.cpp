// Copying a URL into a local file, and the URL check. A local "file://" file is read
// directly; any other URL goes to libcurl's easy interface.
#include "ipdr/export/retrieval.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ipdr/export/error_list.h"
#include "onu/atomic_file.h"
#include "transfer.h"

namespace {

using namespace ipdr::ftp;

// The exporter error code of a failed transfer result.
int32_t transferFailureCode(int result) {
    switch (result) {
        case kCurlCouldntConnect:
            return kConnectionFailed;
        case kCurlRemoteAccessDenied:
            return kAccessDenied;
        case kCurlFtpCouldntRetrFile:
            return kRetrieveFailed;
        case kCurlWriteError:
            return kLocalWriteFailed;
        default:
            return kTransferFailed;
    }
}

}  // namespace

int validateURL(const char* text) {
    if (!text) return kInvalidUrl;
    bool scheme = strncasecmp(text, "ftp", 3) == 0 || strncasecmp(text, "file", 4) == 0 ||
                  strncasecmp(text, "http", 4) == 0;
    // A local path that merely begins with these letters ("files/range") is no URL.
    if (!scheme || !std::strstr(text, "://")) return kInvalidUrl;
    return 0;
}

size_t my_fwrite_(void* data, size_t size, size_t count, void* target) {
    auto* download = static_cast<DownloadTarget*>(target);
    if (download->fd >= 0) {
        return onu::writeAll(download->fd, data, size * count) ? count : static_cast<size_t>(-1);
    }
    if (!download->stream) {
        download->stream = std::fopen(download->path, "wb");
        if (!download->stream) return static_cast<size_t>(-1);
    }
    return std::fwrite(data, size, count, download->stream);
}

namespace {

// The error code of a URL that cannot be copied, or 0.
int32_t urlFault(const char* url) {
    if (!url || !*url) return kUrlNullOrBlank;
    return validateURL(url);
}

// Copies `url` (checked by urlFault) into the target; 0, or 1 with the error code in `result`.
int transfer(const char* url, DownloadTarget* target, int32_t& result) {
    std::optional<std::string> local = localFilePath(url);
    int status = local ? copyLocalFile(*local, target) : curlTransfer(url, target);
    if (status == kNoTransfer) {
        result = kTransferFailed;
        return 1;
    }
    if (status != kCurlOk && status != kCurlPartialFile) {
        std::fprintf(stderr, "curl told us %d\n", status);
    }
    bool ok = status == kCurlOk || status == kCurlPartialFile;
    if (target->stream) {
        if (std::fclose(target->stream) != 0 && ok) {
            status = kCurlWriteError;
            ok = false;
        }
        target->stream = nullptr;
    } else if (ok && target->fd < 0) {
        // An empty source delivers no data: the local copy must then be empty too,
        // not an earlier copy left from another transfer.
        FILE* empty = std::fopen(target->path, "wb");
        if (!empty || std::fclose(empty) != 0) {
            status = kCurlWriteError;
            ok = false;
        }
    }
    if (ok) return 0;
    result = transferFailureCode(status);
    return 1;
}

}  // namespace

int get_File(const char* url, const char* localFile, int32_t* code) {
    int32_t ignored = 0;
    int32_t& result = code ? *code : ignored;
    result = urlFault(url);
    if (result != 0) return 1;
    if (!localFile) {
        result = kLocalFileNull;
        return 1;
    }
    if (!*localFile) {
        result = kLocalFileBlank;
        return 1;
    }
    DownloadTarget target{localFile, nullptr, -1};
    return transfer(url, &target, result);
}

int getFileInto(const char* url, int fd, int32_t* code) {
    int32_t ignored = 0;
    int32_t& result = code ? *code : ignored;
    result = urlFault(url);
    if (result != 0) return 1;
    DownloadTarget target{nullptr, nullptr, fd};
    return transfer(url, &target, result);
}
