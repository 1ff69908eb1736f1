// tool.cpp -- helpers shared by strtool's commands
#include "strtool/tool.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/drive.h"
#include "platform/host_folder.h"
#include "platform/linux/host_file.h"

bool tool_engine_path(const char* host_path, char* dos, size_t dos_size, std::string* error)
{
    const char* reason;
    if (!host_regular_file(host_path, &reason))
        return tool_fail(error, "%s: %s", host_path, reason);
    // Said before the engine's loader says it in its own words. A head that cannot be read fails
    // here, naming the byte, as a read the engine makes later would.
    std::vector<uint8_t> magic;
    if (!host_read_head(host_path, 4, &magic, &reason))
        return tool_fail(error, "%s cannot be read at byte 0", host_path);
    if (magic.size() < 4 || memcmp(magic.data(), "STRM", 4) != 0)
        return tool_fail(error, "%s: not a stream file (it does not begin with \"STRM\")", host_path);
    // The engine matches names case-insensitively when the exact one is missing and treats "\" as
    // a separator: only a path that maps back to itself names the user's file.
    std::string canonical;
    char back[4096];
    if (!host_real_path(host_path, &canonical) || !drive_from_host(canonical.c_str(), dos, dos_size) ||
        !drive_to_host(dos, back, sizeof back) || canonical != back)
        return tool_fail(error, "%s: not a path the engine can reach", host_path);
    return true;
}

bool tool_read_input(const char* path, size_t max_bytes, std::vector<uint8_t>* bytes, std::string* error)
{
    const char* reason;
    return host_read_file(path, max_bytes, bytes, &reason) || tool_fail(error, "%s: %s", path, reason);
}

bool tool_write_output(const char* path, const void* bytes, size_t size, std::string* error)
{
    const char* reason;
    return host_replace_file(path, bytes, size, &reason) || tool_fail(error, "%s: %s", path, reason);
}

bool tool_output_is_not_input(const char* out_path, const char* input_path, std::string* error)
{
    return !host_same_file(out_path, input_path) ||
           tool_fail(error, "%s: the output is the input %s; nothing written", out_path, input_path);
}

bool tool_fail(std::string* error, const char* format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(size_t(length > 0 ? length : 0) + 1);
    vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    *error = text.data();
    return false;
}
