// file.h -- the Streamer's file wrappers: all its file access, to stream files and loose files
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fs.h"

// Mode bits of file_open.
constexpr unsigned FILE_READ = 1;
constexpr unsigned FILE_WRITE = 2;

// Opens a DOS path; null when it cannot be opened. Failures show only in the results.
FsFile* file_open(const char* name, unsigned mode);
int file_close(FsFile* file);
// Positions at offset from the start; 0 on success.
int file_seek(FsFile* file, int32_t offset);
// The current offset, -1 when unknown or beyond 32 bits.
int32_t file_tell(FsFile* file);
size_t file_read(FsFile* file, void* buffer, size_t n);
size_t file_write(FsFile* file, const void* buffer, size_t n);
// The file's length (-1 when unknown or beyond 32 bits); the current offset is kept.
int32_t file_size(FsFile* file);
