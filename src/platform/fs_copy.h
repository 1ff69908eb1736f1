// fs_copy.h -- whole-file operations over DOS paths: copy, existence, read-only, free space
#pragma once

#include <cstdint>

// Copies src to dst, replacing dst. The host copies the bytes (no buffer of ours) into an
// unnamed file beside dst that takes dst's name when complete, so dst is never left half written,
// a copy that dies leaves nothing behind, and a read-only dst is replaced too. The copy gets src's
// permission bits (rwx, not setuid or setgid). False on any failure.
bool fs_copy_file(const char* src, const char* dst);

// True when the path names a file (not a folder) that exists.
bool fs_exists(const char* path);

// Read-only means no write permission bit at all. False when the file cannot be examined.
bool fs_is_read_only(const char* path, bool* read_only);

// Gives the owner write permission (the others' bits stay). False when the file cannot be
// examined or changed.
bool fs_clear_read_only(const char* path);

// Free bytes available to the user on the drive that holds the path (e.g. "C:\"), without
// wrapping. False when the path does not map or the host cannot say.
bool fs_free_space(const char* path, uint64_t* bytes);
