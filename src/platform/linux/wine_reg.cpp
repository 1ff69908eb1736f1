// wine_reg.cpp -- reader of the registry files that Wine keeps in a prefix (system.reg)
//
// The file is written by the Wine server: a header line, a "#arch=" line, then one block per key:
//   [Software\\Maker\\Product] 1797431558      key path, separators doubled, [ ] escaped
//   #time=1dd8d7698732d98                       options of the key, skipped
//   "name"="text" | @=... | "n"=dword:0000001f | "n"=str(2):"..." | "n"=hex(7):61,00,...
//                                               hex data goes on, on lines that begin with blanks,
//                                               after a line that ends with a backslash
// Texts carry C escapes, octal (\0 to \377) and UTF-16 code units as \x plus 1 to 4 hex digits.
#include "platform/linux/wine_reg.h"

#include "platform/common/reg_text.h"

#include <cstring>

namespace {

const char WINE_REG_HEADER[] = "WINE REGISTRY Version 2";
const char WINE_REG_WOW_PREFIX[] = "Software\\";
const char WINE_REG_WOW_NODE[] = "Software\\Wow6432Node\\";

using Units = std::vector<uint32_t>;  // UTF-16 code units, as the registry stores texts

// Whether path is below key ("key\...").
bool wine_reg_below(const std::string& path, const std::string& key)
{
    return path.size() > key.size() && path[key.size()] == '\\' && reg_text_same(path.substr(0, key.size()), key);
}

// UTF-16 code units to UTF-8; a surrogate without its partner becomes U+FFFD.
void wine_reg_units_to_utf8(const Units& units, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        reg_text_put_utf8(out, c);
    }
}

void wine_reg_put_units(Units* units, uint32_t c)
{
    if (c >= 0x10000) {
        units->push_back(0xD800 + ((c - 0x10000) >> 10));
        units->push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units->push_back(c);
    }
}

// One UTF-8 character at line[*at] (the file is ASCII, but a hand-made one may not be);
// a malformed sequence becomes U+FFFD and moves on by one byte.
uint32_t wine_reg_take_utf8(const std::string& line, size_t* at)
{
    unsigned char first = static_cast<unsigned char>(line[*at]);
    int more = first >= 0xF0 && first < 0xF5 ? 3 : first >= 0xE0 ? 2 : first >= 0xC2 && first < 0xE0 ? 1 : -1;
    if (more < 0 || *at + static_cast<size_t>(more) >= line.size()) {
        ++*at;
        return 0xFFFD;
    }
    uint32_t c = first & (0x3F >> more);
    for (int k = 1; k <= more; k++) {
        unsigned char next = static_cast<unsigned char>(line[*at + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++*at;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    *at += static_cast<size_t>(more) + 1;
    bool overlong = (more == 2 && c < 0x800) || (more == 3 && c < 0x10000);
    return overlong || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) ? 0xFFFD : c;
}

// Decodes an escaped text that starts at line[*at] and ends at the unescaped character `end`;
// leaves *at after it. False when the line ends first.
bool wine_reg_unescape(const std::string& line, size_t* at, char end, Units* units)
{
    static const char C_ESCAPES[] = "a\ab\be\x1b"
                                    "f\fn\nr\rt\tv\v";
    units->clear();
    size_t i = *at;
    while (i < line.size()) {
        char c = line[i];
        if (c == end) {
            *at = i + 1;
            return true;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            wine_reg_put_units(units, wine_reg_take_utf8(line, &i));
            continue;
        }
        if (c != '\\') {
            units->push_back(static_cast<unsigned char>(c));
            i++;
            continue;
        }
        if (++i >= line.size())
            return false;
        c = line[i];
        const char* esc = c ? strchr(C_ESCAPES, c) : nullptr;
        if (esc && (esc - C_ESCAPES) % 2 == 0) {
            units->push_back(static_cast<unsigned char>(esc[1]));
            i++;
        } else if (c == 'x' && i + 1 < line.size() && reg_text_hex_digit(line[i + 1]) >= 0) {
            uint32_t v = 0;
            size_t n = 0;
            for (i++; n < 4 && i < line.size() && reg_text_hex_digit(line[i]) >= 0; n++, i++)
                v = v * 16 + static_cast<uint32_t>(reg_text_hex_digit(line[i]));
            units->push_back(v);
        } else if (c >= '0' && c <= '7') {
            uint32_t v = 0;
            for (size_t n = 0; n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7'; n++, i++)
                v = v * 8 + static_cast<uint32_t>(line[i] - '0');
            units->push_back(v);
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            wine_reg_put_units(units, wine_reg_take_utf8(line, &i));
        } else {
            units->push_back(static_cast<unsigned char>(c));  // \\ \" \[ \] and any other
            i++;
        }
    }
    return false;
}

// Up to 8 hex digits at text[*at]; false when there are none or more.
bool wine_reg_parse_number(const std::string& text, size_t* at, uint32_t* value)
{
    size_t n = 0;
    *value = 0;
    for (; *at < text.size() && reg_text_hex_digit(text[*at]) >= 0; ++*at, n++) {
        if (n == 8)
            return false;
        *value = *value * 16 + static_cast<uint32_t>(reg_text_hex_digit(text[*at]));
    }
    return n > 0;
}

bool wine_reg_is_text_type(uint32_t type)
{
    return type == WINE_REG_SZ || type == WINE_REG_EXPAND_SZ || type == WINE_REG_MULTI_SZ;
}

// Text data: UTF-8 with a terminator (a multi-string's final terminator comes on top of its last
// string's, as the query hands it out).
void wine_reg_set_text(const Units& units, std::vector<unsigned char>* data)
{
    std::string text;
    wine_reg_units_to_utf8(units, &text);
    data->assign(text.begin(), text.end());
    data->push_back(0);
}

// The data after "=": its type and what a query hands out. False for anything malformed.
bool wine_reg_parse_data(const std::string& line, size_t at, WineRegValue* value)
{
    Units units;
    value->data.clear();
    bool quoted = true;
    if (line.compare(at, 4, "str:") == 0) {
        value->type = WINE_REG_SZ;
        at += 4;
    } else if (line.compare(at, 4, "str(") == 0) {
        at += 4;
        if (!wine_reg_parse_number(line, &at, &value->type) || line.compare(at, 2, "):") != 0)
            return false;
        at += 2;
    } else {
        value->type = WINE_REG_SZ;
        quoted = line.compare(at, 1, "\"") == 0;
    }
    if (quoted) {
        if (line.compare(at, 1, "\"") != 0)
            return false;
        at++;
        if (!wine_reg_unescape(line, &at, '"', &units))
            return false;
        wine_reg_set_text(units, &value->data);
        return true;
    }
    if (line.compare(at, 6, "dword:") == 0) {
        at += 6;
        uint32_t v = 0;
        if (!wine_reg_parse_number(line, &at, &v) || at != line.size())
            return false;
        value->type = WINE_REG_DWORD;
        for (int k = 0; k < 4; k++)
            value->data.push_back(static_cast<unsigned char>(v >> (8 * k)));
        return true;
    }
    if (line.compare(at, 4, "hex:") == 0) {
        value->type = WINE_REG_BINARY;
        at += 4;
    } else if (line.compare(at, 4, "hex(") == 0) {
        at += 4;
        if (!wine_reg_parse_number(line, &at, &value->type) || line.compare(at, 2, "):") != 0)
            return false;
        at += 2;
    } else {
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!reg_text_parse_hex(line.substr(at), &bytes))
        return false;
    if (!wine_reg_is_text_type(value->type)) {
        value->data.swap(bytes);
        return true;
    }
    // A text kept in hex is UTF-16LE that is not clean (no terminator, odd length, lone halves).
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(bytes[i] | (bytes[i + 1] << 8u));
    if (!units.empty() && units.back() == 0)
        units.pop_back();
    wine_reg_set_text(units, &value->data);
    return true;
}

// A value line: "name"=data or @=data. False when it cannot be read.
bool wine_reg_parse_value(const std::string& line, WineRegValue* value)
{
    size_t at = 1;
    Units units;
    if (line[0] == '"') {
        if (!wine_reg_unescape(line, &at, '"', &units))
            return false;
    } else if (line[0] != '@') {
        return false;
    }
    wine_reg_units_to_utf8(units, &value->name);
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        at++;
    if (line.compare(at, 1, "=") != 0)
        return false;
    at++;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        at++;
    return wine_reg_parse_data(line, at, value);
}

// ---- One key's lookup ----

struct WineRegLookup {
    std::string path[2];  // [0] the 32-bit view's path (empty when none), [1] the key itself
    bool found[2];
    std::vector<WineRegValue> values[2];
    int current;  // which path the key being read is, -1 for none
};

bool wine_reg_lookup_key(void* user, const std::string& path)
{
    WineRegLookup* l = static_cast<WineRegLookup*>(user);
    l->current = -1;
    for (int k = 0; k < 2; k++) {
        if (l->path[k].empty())
            continue;
        if (reg_text_same(path, l->path[k])) {
            l->found[k] = true;
            l->current = k;
            return true;
        }
        if (wine_reg_below(path, l->path[k]))
            l->found[k] = true;
    }
    return false;
}

void wine_reg_lookup_value(void* user, const WineRegValue& value)
{
    WineRegLookup* l = static_cast<WineRegLookup*>(user);
    std::vector<WineRegValue>& values = l->values[l->current];
    for (WineRegValue& v : values) {
        if (reg_text_same(v.name, value.name)) {
            v = value;  // a key written twice: its later line wins
            return;
        }
    }
    values.push_back(value);
}

}  // namespace

bool wine_reg_parse_stream(RegTextRead read, void* source, WineRegKeyFn on_key, WineRegValueFn on_value, void* user,
                           bool* win64)
{
    RegTextLines lines;
    reg_text_lines_start(&lines, read, source);
    std::string line;
    if (win64)
        *win64 = false;
    if (!reg_text_lines_next(&lines, &line) || line != WINE_REG_HEADER)
        return false;
    bool in_keys = false, wanted = false;
    Units units;  // kept across lines: a large file has thousands of keys
    std::string path, more;
    while (reg_text_lines_next(&lines, &line)) {
        if (line.empty())
            continue;
        if (line[0] == '[') {
            in_keys = true;
            size_t at = 1;
            wanted =
                wine_reg_unescape(line, &at, ']', &units) && (wine_reg_units_to_utf8(units, &path), on_key(user, path));
            continue;
        }
        if (line[0] == '#') {
            if (!in_keys && win64 && line.compare(0, 6, "#arch=") == 0)
                *win64 = line.compare(6, std::string::npos, "win64") == 0;
            continue;
        }
        if (line[0] != '"' && line[0] != '@')
            continue;  // comments (";;") and anything else Wine would not write
        // Hex data goes on on the next lines after a trailing backslash; their blanks lead. Only a
        // wanted key's value is joined, and only up to a line's worth.
        bool whole = true;
        while (!line.empty() && line.back() == '\\' &&
               (reg_text_lines_peek(&lines) == ' ' || reg_text_lines_peek(&lines) == '\t')) {
            reg_text_lines_next(&lines, &more);
            line.pop_back();
            size_t lead = more.find_first_not_of(" \t");
            whole = whole && wanted && !more.empty() && line.size() + more.size() <= REG_TEXT_MAX_LINE;
            if (whole && lead != std::string::npos)
                line.append(more, lead);
        }
        WineRegValue value;
        if (wanted && whole && wine_reg_parse_value(line, &value))
            on_value(user, value);
    }
    return true;
}

bool wine_reg_parse(const char* text, size_t size, WineRegKeyFn on_key, WineRegValueFn on_value, void* user,
                    bool* win64)
{
    if (win64)
        *win64 = false;
    RegTextMemory memory{text, text ? size : 0, 0};
    return text && wine_reg_parse_stream(reg_text_read_memory, &memory, on_key, on_value, user, win64);
}

bool wine_reg_read_key_stream(RegTextRead read, void* source, const char* path, bool view32,
                              std::vector<WineRegValue>* values)
{
    WineRegLookup lookup{};
    lookup.path[1] = path ? path : "";
    lookup.current = -1;
    size_t prefix = strlen(WINE_REG_WOW_PREFIX);
    std::string head = lookup.path[1].substr(0, prefix);
    if (view32 && reg_text_same(head, WINE_REG_WOW_PREFIX) &&
        !reg_text_same(lookup.path[1].substr(0, strlen(WINE_REG_WOW_NODE)), WINE_REG_WOW_NODE))
        lookup.path[0] = WINE_REG_WOW_NODE + lookup.path[1].substr(prefix);
    bool win64 = false;
    if (lookup.path[1].empty() ||
        !wine_reg_parse_stream(read, source, wine_reg_lookup_key, wine_reg_lookup_value, &lookup, &win64))
        return false;
    int k = win64 && lookup.found[0] ? 0 : 1;
    if (!lookup.found[k])
        return false;
    values->swap(lookup.values[k]);
    return true;
}

bool wine_reg_read_key(const char* text, size_t size, const char* path, bool view32, std::vector<WineRegValue>* values)
{
    RegTextMemory memory{text, text ? size : 0, 0};
    return text && wine_reg_read_key_stream(reg_text_read_memory, &memory, path, view32, values);
}
