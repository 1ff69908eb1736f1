// fuzz_support.cpp -- a harness process's scratch folder and its files; failure reports
#include "fuzz/fuzz_support.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/drive.h"
#include "support/support.h"

static void remove_scratch_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_scratch_folder(), ignored);
}

const std::string& fuzz_scratch_folder()
{
    // Never destroyed: the removal at exit still needs its name.
    static const std::string* folder = [] {
        // A file is rewritten for every input: memory-backed /dev/shm is several times faster
        // than a disk's /tmp.
        const char* base = getenv("TMPDIR");
        if (!base || !*base)
            base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string templ = std::string(base) + "/corvane-fuzz-XXXXXX";
        std::string made = mkdtemp(&templ[0]) ? templ : std::string();
        if (made.empty()) {
            perror("fuzz: cannot make a scratch folder");
            abort();
        }
        atexit(remove_scratch_folder);
        return new std::string(made);
    }();
    return *folder;
}

FuzzFile fuzz_file(const char* name)
{
    FuzzFile file;
    file.host = fuzz_scratch_folder() + "/" + name;
    char dos[4096];
    if (drive_from_host(file.host.c_str(), dos, sizeof dos))
        file.dos = dos;
    return file;
}

bool fuzz_write(const FuzzFile& file, const void* data, size_t size)
{
    return write_file(file.host, data, size);
}

void fuzz_fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    __sanitizer_report_error_summary(text);
    abort();
}
