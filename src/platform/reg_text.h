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
