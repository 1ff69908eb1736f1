// build.cpp -- strtool build: a stream file from a description
#include "strtool/description.h"
#include "strtool/stream_writer.h"
#include "strtool/tool.h"

bool strtool_build(const char* description_path, const char* out_path, std::string* error)
{
    StreamContent content;
    std::vector<std::string> inputs;
    std::vector<uint8_t> image;
    // Each input the description names is checked against the output path before anything is
    // encoded or written, so a refused build leaves the output untouched. The image is written
    // only if it encodes completely.
    if (!read_description(description_path, &content, &inputs, error))
        return false;
    for (const std::string& input : inputs)
        if (!tool_output_is_not_input(out_path, input.c_str(), error))
            return false;
    return write_stream_image(content, &image, error) && tool_write_output(out_path, image.data(), image.size(), error);
}
