// Copying a file from a URL into a local file, and the URL check. A local "file://" file
// is read directly; any other URL goes to libcurl, which is loaded on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The write callback's data: the local file name and its stream once opened, or an open
// file written directly (fd, when not -1).
struct DownloadTarget {
    const char* path = nullptr;
    FILE* stream = nullptr;
    int fd = -1;
};

// 0 when `text` begins with "ftp", "file" or "http" (any case) and holds "://"; else 2026.
int validateURL(const char* text);

// Copies `url` into `localFile`; 0, or 1 with the exporter error code in *code.
int get_File(const char* url, const char* localFile, int32_t* code);

// Copies `url` into the open file `fd` from its current offset; 0, or 1 with the exporter
// error code in *code.
int getFileInto(const char* url, int fd, int32_t* code);

// Write callback of a transfer: opens the target on the first data, then writes the items.
size_t my_fwrite_(void* data, size_t size, size_t count, void* target);
