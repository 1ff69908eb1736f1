// reg_text.h -- the text helpers that the two registry readers share: the registry-export reader
// (reg.cpp) and the reader of Wine's system.reg (wine_reg.cpp)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The value of one hexadecimal digit, or -1.
int reg_text_hex_digit(char c);

// Whether two names are equal with "A".."Z" taken as "a".."z", as registry names compare.
bool reg_text_same(const std::string& a, const std::string& b);

// Appends one code point as UTF-8.
void reg_text_put_utf8(std::string* out, uint32_t c);

// Appends the bytes of a hex list "01,02,ff": blanks around the commas allowed, and a byte of one
// digit too, as Wine's own reader takes it. False on anything else.
bool reg_text_parse_hex(const std::string& list, std::vector<unsigned char>* data);

// The next line of text without its end ("\n" or "\r\n"); *pos moves past it.
void reg_text_next_line(const char* text, size_t size, size_t* pos, std::string* line);

// ---- Lines of a text read piece by piece, so that a large file is never held whole ----

// Fills buffer with the text's next bytes; 0 at its end (or on a failure, which the reader's
// owner keeps).
using RegTextRead = size_t (*)(void* user, char* buffer, size_t size);

// A line longer than this is not one a registry reader takes: it is passed over unread.
constexpr size_t REG_TEXT_MAX_LINE = 1024 * 1024;

struct RegTextLines {
    RegTextRead read;
    void* user;
    std::vector<char> piece;
    size_t at;
    size_t end;
    bool ended;
};

void reg_text_lines_start(RegTextLines* lines, RegTextRead read, void* user);

// The next line without its end, as reg_text_next_line gives it; a line longer than
// REG_TEXT_MAX_LINE comes back empty. False after the last line.
bool reg_text_lines_next(RegTextLines* lines, std::string* line);

// The byte that the next line begins with, -1 at the end.
int reg_text_lines_peek(RegTextLines* lines);

// A text in memory as a source of pieces: user is a RegTextMemory.
struct RegTextMemory {
    const char* text;
    size_t size;
    size_t at;
};
size_t reg_text_read_memory(void* user, char* buffer, size_t size);
