// build.cpp -- strtool build: a stream file from a description
#include <cstdio>

#include "Streamer/file.h"
#include "strtool/description.h"
#include "strtool/stream_writer.h"
#include "strtool/tool.h"

bool strtool_build(const char* description_path, const char* out_path, std::string* error)
{
    StreamContent content;
    std::vector<uint8_t> image;
    if (!read_description(description_path, &content, error) || !write_stream_image(content, &image, error))
        return false;
    char dos[4096];
    if (!tool_dos_path(out_path, dos, sizeof dos)) {
        *error = std::string(out_path) + ": not a path the engine can reach";
        return false;
    }
    FsFile* out = file_open(dos, FILE_WRITE);
    if (!out) {
        *error = std::string(out_path) + ": cannot be created";
        return false;
    }
    bool written = file_write(out, image.data(), image.size()) == image.size();
    if (file_close(out) != 0 || !written) {
        std::remove(out_path);  // a partial stream file would only be refused later
        *error = std::string(out_path) + ": cannot be written";
        return false;
    }
    return true;
}
