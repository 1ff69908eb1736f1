// tool.cpp -- helpers shared by strtool's commands
#include "strtool/tool.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "platform/drive.h"

bool tool_dos_path(const char* host_path, char* dos, size_t dos_size)
{
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::absolute(host_path, failed);
    return !failed && drive_from_host(absolute.string().c_str(), dos, dos_size);
}

bool tool_fail(std::string* error, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *error = text;
    return false;
}
