// cfg_line.cpp -- the first line of a settings file, read alike on both hosts
#include "platform/cfg.h"
#include "platform/common/cfg_host.h"

#include <cstring>

bool cfg_read_line(const char* name, char* text, size_t size)
{
    if (size < 2)
        return false;
    // One byte past what fits, so that a line of size - 2 characters still shows its CR LF end.
    std::vector<uint8_t> bytes;
    if (!cfg_host_read_head(name, size + 1, &bytes))
        return false;
    // The raw bytes, as written: the line ends at LF, CR LF (a file from a Windows editor) or a
    // NUL, on either host.
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != '\n' && bytes[length] != '\0')
        length++;
    if (length > 0 && length < bytes.size() && bytes[length] == '\n' && bytes[length - 1] == '\r')
        length--;
    if (length >= size - 1)
        return false;  // the line went on past the buffer
    memcpy(text, bytes.data(), length);
    text[length] = '\0';
    return length > 0;
}
