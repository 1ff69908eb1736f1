// reg_text.cpp -- text helpers shared by the registry-export and Wine registry readers
#include "platform/reg_text.h"

#include <cstring>

int reg_text_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any other character gives -1, so callers test for a negative result rather than a range.
    return -1;
}

// Only ASCII letters are lowered; bytes of UTF-8 sequences pass unchanged, so non-ASCII letters
// must match exactly.
static char reg_text_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool reg_text_same(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (reg_text_lower(a[i]) != reg_text_lower(b[i]))
            return false;
    }
    return true;
}

void reg_text_put_utf8(std::string* out, uint32_t c)
{
    // Picks the shortest UTF-8 form by the code point's size; for example, 0xE9 becomes 0xC3 0xA9.
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool reg_text_parse_hex(const std::string& list, std::vector<unsigned char>* data)
{
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t'))
            i++;
        if (i == list.size())
            break;
        int hi = reg_text_hex_digit(list[i]);
        if (hi < 0)
            return false;
        // A digit followed by a comma, a blank or the end of the list is a one-digit byte: "1,02"
        // gives 0x01 then 0x02.
        int lo = i + 1 < list.size() ? reg_text_hex_digit(list[i + 1]) : -1;
        data->push_back(static_cast<unsigned char>(lo < 0 ? hi : hi * 16 + lo));
        i += lo < 0 ? 1 : 2;
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t'))
            i++;
        // Only a comma may follow a byte. "123" reads 0x12, then fails on the '3'. Bytes appended
        // before a failure stay in data. A trailing comma or an empty list still succeeds.
        if (i < list.size() && list[i++] != ',')
            return false;
    }
    return true;
}

// Needs *pos <= size. At *pos == size the line comes back empty and *pos stays put, so callers
// must stop when *pos reaches size.
void reg_text_next_line(const char* text, size_t size, size_t* pos, std::string* line)
{
    const char* start = text + *pos;
    const char* nl = static_cast<const char*>(memchr(start, '\n', size - *pos));
    size_t len = nl ? static_cast<size_t>(nl - start) : size - *pos;
    line->assign(start, len);
    *pos += nl ? len + 1 : len;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
}
