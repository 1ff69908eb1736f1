// wine_reg.h -- Wine's own registry files (system.reg of a prefix), read from memory, read only
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/reg_text.h"

// Value types as the registry knows them.
constexpr uint32_t WINE_REG_SZ = 1;
constexpr uint32_t WINE_REG_EXPAND_SZ = 2;
constexpr uint32_t WINE_REG_BINARY = 3;
constexpr uint32_t WINE_REG_DWORD = 4;
constexpr uint32_t WINE_REG_MULTI_SZ = 7;

struct WineRegValue {
    std::string name;  // UTF-8; empty for the default value ("@")
    uint32_t type;
    std::vector<unsigned char> data;  // as a query hands it out: texts in UTF-8 with their
                                      // terminator, a dword as 4 bytes, anything else as stored
};

// Called for each key line with the key's path (UTF-8, single backslashes, relative to the
// file's root); answering true asks for that key's values through on_value.
using WineRegKeyFn = bool (*)(void* user, const std::string& path);
using WineRegValueFn = void (*)(void* user, const WineRegValue& value);

// Parses a registry file's text in the form Wine writes it ("WINE REGISTRY Version 2" first;
// [keys], "#arch=win32|win64", "name"=values with their escapes and continuation lines).
// Lines that cannot be read are skipped. False when the text is not such a file. *win64 (may be
// null) tells whether the file says "#arch=win64".
bool wine_reg_parse(const char* text, size_t size, WineRegKeyFn on_key, WineRegValueFn on_value, void* user,
                    bool* win64);
// The same over a text read piece by piece (read, source): only the lines at hand are held, and a
// continued value only while its key is asked for.
bool wine_reg_parse_stream(RegTextRead read, void* source, WineRegKeyFn on_key, WineRegValueFn on_value, void* user,
                           bool* win64);

// The values of one key of the text, its path compared without case ("Software\\Wine\\Drives").
// A key with no values of its own exists when a key below it is in the text. With view32 and a
// "#arch=win64" file, a key under "Software\\" is first looked up in the 32-bit view
// ("Software\\Wow6432Node\\..."), as a 32-bit program sees it. False when the key is absent.
bool wine_reg_read_key(const char* text, size_t size, const char* path, bool view32, std::vector<WineRegValue>* values);
// The same over a text read piece by piece: only the key's own values are kept.
bool wine_reg_read_key_stream(RegTextRead read, void* source, const char* path, bool view32,
                              std::vector<WineRegValue>* values);
