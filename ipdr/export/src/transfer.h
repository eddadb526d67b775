// The two ways a URL is copied into a local file: a local "file://" file read directly, any
// other URL through libcurl's easy interface, loaded when first needed. Both report libcurl's
// result numbers, so that get_File maps every transfer alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ipdr/export/retrieval.h"

namespace ipdr::ftp {

// libcurl's result numbers that get_File tells apart (libcurl's published interface).
inline constexpr int kCurlOk = 0;
inline constexpr int kCurlCouldntConnect = 7;
inline constexpr int kCurlRemoteAccessDenied = 9;
inline constexpr int kCurlPartialFile = 18;
inline constexpr int kCurlFtpCouldntRetrFile = 19;
inline constexpr int kCurlWriteError = 23;
inline constexpr int kCurlFileCouldntReadFile = 37;

// No transfer took place: libcurl could not be loaded or set up.
inline constexpr int kNoTransfer = -1;

// The path of a "file://" URL that names a file of this host ("file:///path" or
// "file://localhost/path", scheme and host in any case), percent-decoded; nullopt for any
// other URL and for a form whose reading only libcurl knows (a query, a fragment, a broken
// or zero escape), which then goes to libcurl.
std::optional<std::string> localFilePath(std::string_view url);

// Copies the local file into the target as libcurl's file transfer would: the data goes
// through my_fwrite_ (the target is made on the first data only); 0, 23 when the target
// refuses the data, 37 when the file cannot be read (a symbolic link included).
int copyLocalFile(const std::string& path, DownloadTarget* target);

// Copies the URL into the target through libcurl, with its verbose trace on standard error;
// libcurl's result, or kNoTransfer when libcurl cannot be loaded or gives no handle.
int curlTransfer(const char* url, DownloadTarget* target);

}  // namespace ipdr::ftp
