// fuzz_support.h -- what the harnesses share: scratch files where the engine and the tools read
// the fuzzer's bytes, and the report of a broken promise
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzFile {
    std::string host;
    std::string dos;  // empty when the host path does not map
};

// A file of that name in this process's own scratch folder (one per process, so that parallel
// fuzzing jobs never share a file); the folder and its files go at exit.
FuzzFile fuzz_file(const char* name);

// The folder itself, for harnesses that lay out fixture files beside their input.
const std::string& fuzz_scratch_folder();

// Replaces the file's contents; false when it cannot be written.
bool fuzz_write(const FuzzFile& file, const void* data, size_t size);

// Reports what a harness found wrong and aborts, so that the fuzzer keeps the input. The text
// goes through the sanitizer's report channel, which stays open when the fuzzer closes the
// harness's standard error (-close_fd_mask=2).
[[noreturn]] void fuzz_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
