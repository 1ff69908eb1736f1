// reg_text.cpp -- text helpers shared by the registry-export and Wine registry readers
#include "platform/common/reg_text.h"

#include <cstring>

int reg_text_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only ASCII letters fold, so UTF-8 and other bytes must match exactly.
static char reg_text_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool reg_text_same(const std::string& a, const std::string& b)
{
    // Names of different byte lengths never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (reg_text_lower(a[i]) != reg_text_lower(b[i]))
            return false;
    }
    return true;
}

// Picks 1 to 4 bytes by range: 0xE9 gives 0xC3 0xA9, that is 0xC0 | (0xE9 >> 6) and 0x80 | 0x29.
void reg_text_put_utf8(std::string* out, uint32_t c)
{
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
        // A digit not followed by another digit is a byte on its own: "a,ff" gives 0x0a, 0xff.
        int lo = i + 1 < list.size() ? reg_text_hex_digit(list[i + 1]) : -1;
        data->push_back(static_cast<unsigned char>(lo < 0 ? hi : hi * 16 + lo));
        i += lo < 0 ? 1 : 2;
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t'))
            i++;
        // After a byte only a comma or the end may follow. "012" fails on its third digit, while a
        // trailing comma, as in "01,", is accepted.
        if (i < list.size() && list[i++] != ',')
            return false;
    }
    return true;
}

void reg_text_next_line(const char* text, size_t size, size_t* pos, std::string* line)
{
    const char* start = text + *pos;
    // At *pos == size the line comes back empty and *pos stays put. A last line without a newline
    // runs to size.
    const char* nl = static_cast<const char*>(memchr(start, '\n', size - *pos));
    size_t len = nl ? static_cast<size_t>(nl - start) : size - *pos;
    line->assign(start, len);
    *pos += nl ? len + 1 : len;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
}

// ---- Lines read piece by piece ----

static const size_t REG_TEXT_PIECE = 64 * 1024;

// The piece buffer is sized once here and reused for every read.
void reg_text_lines_start(RegTextLines* lines, RegTextRead read, void* user)
{
    lines->read = read;
    lines->user = user;
    lines->piece.resize(REG_TEXT_PIECE);
    lines->at = 0;
    lines->end = 0;
    lines->ended = false;
}

// Makes at least one unread byte available; false at the end.
static bool reg_text_lines_fill(RegTextLines* lines)
{
    if (lines->at < lines->end)
        return true;
    if (lines->ended)
        return false;
    // A refill happens only when every byte already read has been used. A read of 0 marks the end
    // for good, and read is not called again.
    lines->at = 0;
    lines->end = lines->read(lines->user, lines->piece.data(), lines->piece.size());
    lines->ended = lines->end == 0;
    return !lines->ended;
}

bool reg_text_lines_next(RegTextLines* lines, std::string* line)
{
    line->clear();
    if (!reg_text_lines_fill(lines))
        return false;
    bool too_long = false;
    // A line may span several pieces, so each piece's part is appended until a newline is found or
    // the text ends.
    while (reg_text_lines_fill(lines)) {
        const char* start = lines->piece.data() + lines->at;
        size_t left = lines->end - lines->at;
        const char* nl = static_cast<const char*>(memchr(start, '\n', left));
        size_t len = nl ? static_cast<size_t>(nl - start) : left;
        // Once a line is too long its rest is still consumed up to its newline, so the next call
        // starts on the following line.
        too_long = too_long || line->size() + len > REG_TEXT_MAX_LINE;
        if (!too_long)
            line->append(start, len);
        lines->at += nl ? len + 1 : len;
        if (nl)
            break;
    }
    // A too-long line still counts as a line: it comes back empty with true.
    if (too_long)
        line->clear();
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

int reg_text_lines_peek(RegTextLines* lines)
{
    return reg_text_lines_fill(lines) ? static_cast<unsigned char>(lines->piece[lines->at]) : -1;
}

size_t reg_text_read_memory(void* user, char* buffer, size_t size)
{
    RegTextMemory* memory = static_cast<RegTextMemory*>(user);
    // Copies at most what is left. It gives 0 once at reaches size, which ends the lines reader.
    size_t n = memory->size - memory->at < size ? memory->size - memory->at : size;
    if (n)
        memcpy(buffer, memory->text + memory->at, n);
    memory->at += n;
    return n;
}
