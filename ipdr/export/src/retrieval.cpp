// Copying a URL into a local file through libcurl's easy interface, and the URL check.
#include "ipdr/export/retrieval.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ipdr/export/error_list.h"

int validateURL(const char* text) {
    if (!text) return ipdr::ftp::kInvalidUrl;
    bool scheme = strncasecmp(text, "ftp", 3) == 0 || strncasecmp(text, "file", 4) == 0 ||
                  strncasecmp(text, "http", 4) == 0;
    // A local path that merely begins with these letters ("files/range") is no URL.
    if (!scheme || !std::strstr(text, "://")) return ipdr::ftp::kInvalidUrl;
    return 0;
}

size_t my_fwrite_(void* data, size_t size, size_t count, void* target) {
    auto* download = static_cast<DownloadTarget*>(target);
    if (!download->stream) {
        download->stream = std::fopen(download->path, "wb");
        if (!download->stream) return static_cast<size_t>(-1);
    }
    return std::fwrite(data, size, count, download->stream);
}

int get_File(const char* url, const char* localFile, int32_t* code) {
    int32_t ignored = 0;
    int32_t& result = code ? *code : ignored;
    result = 0;
    if (!url || !*url) {
        result = ipdr::ftp::kUrlNullOrBlank;
        return 1;
    }
    if (int32_t invalid = validateURL(url); invalid != 0) {
        result = invalid;
        return 1;
    }
    if (!localFile) {
        result = ipdr::ftp::kLocalFileNull;
        return 1;
    }
    if (!*localFile) {
        result = ipdr::ftp::kLocalFileBlank;
        return 1;
    }

    curl_global_init(CURL_GLOBAL_ALL);
    CURL* handle = curl_easy_init();
    if (!handle) {
        curl_global_cleanup();
        result = ipdr::ftp::kTransferFailed;
        return 1;
    }
    DownloadTarget target{localFile, nullptr};
    curl_easy_setopt(handle, CURLOPT_URL, url);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, my_fwrite_);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    CURLcode transfer = curl_easy_perform(handle);
    curl_easy_cleanup(handle);

    if (transfer != CURLE_OK && transfer != CURLE_PARTIAL_FILE) {
        std::fprintf(stderr, "curl told us %d\n", static_cast<int>(transfer));
    }
    bool ok = transfer == CURLE_OK || transfer == CURLE_PARTIAL_FILE;
    if (target.stream) {
        if (std::fclose(target.stream) != 0 && ok) {
            transfer = CURLE_WRITE_ERROR;
            ok = false;
        }
    } else if (ok) {
        // An empty source delivers no data: the local copy must then be empty too,
        // not an earlier copy left from another transfer.
        FILE* empty = std::fopen(localFile, "wb");
        if (!empty || std::fclose(empty) != 0) {
            transfer = CURLE_WRITE_ERROR;
            ok = false;
        }
    }
    curl_global_cleanup();

    switch (transfer) {
        case CURLE_OK:
        case CURLE_PARTIAL_FILE:
            return 0;
        case CURLE_COULDNT_CONNECT:
            result = ipdr::ftp::kConnectionFailed;
            break;
        case CURLE_REMOTE_ACCESS_DENIED:
            result = ipdr::ftp::kAccessDenied;
            break;
        case CURLE_FTP_COULDNT_RETR_FILE:
            result = ipdr::ftp::kRetrieveFailed;
            break;
        case CURLE_WRITE_ERROR:
            result = ipdr::ftp::kLocalWriteFailed;
            break;
        default:
            result = ipdr::ftp::kTransferFailed;
            break;
    }
    return 1;
}
