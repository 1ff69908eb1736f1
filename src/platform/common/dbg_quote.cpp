// dbg_quote.cpp -- values quoted in messages, cut to a line's worth
#include "platform/dbg.h"

std::string dbg_quote(const char* value)
{
    std::string quoted;
    size_t characters = 0;
    for (const char* p = value ? value : ""; *p; p++) {
        auto byte = static_cast<unsigned char>(*p);
        bool continuation = (byte & 0xC0) == 0x80;  // of a UTF-8 sequence: part of the character before
        if (!continuation && characters++ == DBG_QUOTE_MAX) {
            quoted += "\xE2\x80\xA6";  // …
            break;
        }
        quoted.push_back(byte < 0x20 || byte == 0x7F ? '?' : *p);
    }
    return quoted;
}
