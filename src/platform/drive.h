// drive.h -- DOS paths and drive letters over the host's folders
#pragma once

#include <cstddef>

// Maps a DOS path ("d:\cv1\streams\x.str", "\a\b", ".\x", "x") to a host path through the drive
// table and the working folder. False when it does not map or would not fit in host_size.
bool drive_to_host(const char* dos_path, char* host, size_t host_size);

// Maps an absolute host path to a DOS path: the drive whose folder is the longest prefix, else z:.
bool drive_from_host(const char* host_path, char* dos, size_t dos_size);
