// host_file.h -- files named by the user's own host paths, for the tools that take paths on their
// command line: whole reads of regular files, outputs replaced atomically, file identity, terminals
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fixed reasons given by the functions below.
extern const char* const HOST_NO_SUCH_FILE;  // "no such file"
extern const char* const HOST_FOLDER;        // "a folder, not a file"
extern const char* const HOST_NOT_REGULAR;   // "not a regular file"
extern const char* const HOST_TOO_LARGE;     // "larger than the limit"
extern const char* const HOST_READ_FAILED;   // "cannot be read"
extern const char* const HOST_WRITE_FAILED;  // "cannot be written"

// Whether path names a regular file (links followed). False with *reason otherwise.
bool host_regular_file(const char* path, const char** reason);

// Reads a whole regular file of at most max_bytes. A FIFO, a device or a folder is refused without
// being read (opening never blocks). False with *reason.
bool host_read_file(const char* path, size_t max_bytes, std::vector<uint8_t>* bytes, const char** reason);

// As host_read_file, but a longer file is not refused: only its first max_bytes are read.
bool host_read_head(const char* path, size_t max_bytes, std::vector<uint8_t>* bytes, const char** reason);

// A regular file read piece by piece from its start, for a file too large to hold whole.
struct HostReader;

// Opens path with the refusals of host_read_file. Null with *reason.
HostReader* host_reader_open(const char* path, uint64_t max_bytes, const char** reason);

// The file's next bytes into buffer: their count, 0 at its end. After a failed read, or once the
// file has gone beyond max_bytes, 0 too; host_reader_close tells which.
size_t host_reader_read(HostReader* reader, void* buffer, size_t size);

// Closes and frees reader. False with *reason when a read failed or the file was too large.
bool host_reader_close(HostReader* reader, const char** reason);

// Writes the bytes to a temporary file beside path and renames it over path once it is complete
// and flushed: path is never left half written, and a failure leaves an existing file as it was.
// An existing path that is not a regular file is refused. A replaced file keeps its permission
// bits; a new one gets 0666 less the umask. False with *reason.
bool host_replace_file(const char* path, const void* bytes, size_t size, const char** reason);

// An output being written: a unique temporary file beside its target until it is committed.
struct HostOutput;

// Creates the temporary for path, with the same refusals as host_replace_file. Null with *reason.
HostOutput* host_output_open(const char* path, const char** reason);

// Writes bytes at a byte offset of the temporary (outputs whose header is written last go back).
bool host_output_write(HostOutput* output, uint64_t offset, const void* bytes, size_t size);

// Flushes the temporary, gives it the target's mode bits and renames it over the target; on
// failure removes it and leaves the target as it was. Frees output either way. False with *reason.
bool host_output_commit(HostOutput* output, const char** reason);

// Removes the temporary and frees output; the target stays as it was.
void host_output_discard(HostOutput* output);

// Whether both paths name one existing file (device and inode), whatever their spelling.
bool host_same_file(const char* a, const char* b);

// Whether the process's standard error is a terminal.
bool host_stderr_is_terminal();
