// reg.cpp -- the registry record store over a registry-export text file
#include "platform/reg.h"

#include "platform/cfg.h"
#include "platform/common/reg_text.h"
#include "platform/dbg.h"
#include "platform/linux/host_file.h"
#include "platform/linux/wine_prefix.h"
#include "platform/linux/wine_reg.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct RegValue {
    std::string name;
    std::vector<unsigned char> data;  // exactly what a query copies out
};

struct RegKey {
    std::vector<RegValue> values;
};

// A record is a few hundred bytes; anything this large is not one.
static const long REG_MAX_FILE = 16L * 1024 * 1024;

enum RegSource { REG_SOURCE_NONE, REG_SOURCE_EXPORT, REG_SOURCE_WINE };

// CORVANE_REGISTRY when set; else our default file when it exists; else the Wine prefix's
// system.reg (*path is then the prefix); else the default file, which does not open.
static RegSource reg_source(std::string* path)
{
    const char* named = getenv("CORVANE_REGISTRY");
    if (named && *named) {
        *path = named;
        return REG_SOURCE_EXPORT;
    }
    if (cfg_folder(path))
        *path += "/registry.reg";
    struct stat st;
    if (!path->empty() && stat(path->c_str(), &st) == 0)
        return REG_SOURCE_EXPORT;
    if (wine_prefix_find(path))
        return REG_SOURCE_WINE;
    return path->empty() ? REG_SOURCE_NONE : REG_SOURCE_EXPORT;
}

// A regular file only: a FIFO or a device in the export's place is refused without waiting.
static bool reg_read_file(const std::string& path, std::string* bytes)
{
    std::vector<uint8_t> read;
    const char* reason = nullptr;
    if (!host_read_file(path.c_str(), size_t(REG_MAX_FILE), &read, &reason))
        return false;
    bytes->assign(read.begin(), read.end());
    return true;
}

// Version 5 exports are usually UTF-16LE; the rest of the parser works on UTF-8.
static std::string reg_to_utf8(const std::string& raw)
{
    const unsigned char* p = (const unsigned char*)raw.data();
    size_t n = raw.size();
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return raw.substr(3);
    if (n < 2 || p[0] != 0xFF || p[1] != 0xFE)
        return raw;
    std::string out;
    for (size_t i = 2; i + 1 < n; i += 2) {
        uint32_t c = p[i] | (p[i + 1] << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
            uint32_t low = p[i + 2] | (p[i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        reg_text_put_utf8(&out, c);
    }
    return out;
}

// A quoted text starting at line[*pos] == '"'; leaves *pos after the closing quote.
static bool reg_parse_quoted(const std::string& line, size_t* pos, std::string* text)
{
    size_t i = *pos + 1;
    text->clear();
    while (i < line.size()) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < line.size()) {
            i++;
            c = line[i];
        }
        text->push_back(c);
        i++;
    }
    return false;
}

static bool reg_parse_dword(const std::string& digits, std::vector<unsigned char>* data)
{
    if (digits.empty() || digits.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : digits) {
        int d = reg_text_hex_digit(c);
        if (d < 0)
            return false;
        v = (v << 4) | (uint32_t)d;
    }
    data->resize(4);
    memcpy(data->data(), &v, 4);
    return true;
}

// "hex:01,02" or "hex(N):01,02" with the continuation lines already joined.
static bool reg_parse_hex(const std::string& list, std::vector<unsigned char>* data)
{
    data->clear();
    return reg_text_parse_hex(list, data);
}

// The value text after '='. False for deletions ("-") and anything malformed.
static bool reg_parse_data(const std::string& text, std::vector<unsigned char>* data)
{
    if (!text.empty() && text[0] == '"') {
        size_t pos = 0;
        std::string s;
        if (!reg_parse_quoted(text, &pos, &s))
            return false;
        data->assign(s.begin(), s.end());
        data->push_back(0);
        return true;
    }
    if (text.compare(0, 6, "dword:") == 0)
        return reg_parse_dword(text.substr(6), data);
    if (text.compare(0, 4, "hex:") == 0)
        return reg_parse_hex(text.substr(4), data);
    if (text.compare(0, 4, "hex(") == 0) {
        size_t colon = text.find("):");
        return colon != std::string::npos && reg_parse_hex(text.substr(colon + 2), data);
    }
    return false;
}

static void reg_set_value(RegKey* key, const std::string& name, std::vector<unsigned char>* data)
{
    for (RegValue& v : key->values) {
        if (reg_text_same(v.name, name)) {
            v.data.swap(*data);
            return;
        }
    }
    key->values.push_back(RegValue{name, *data});
}

static void reg_remove_value(RegKey* key, const std::string& name)
{
    for (size_t i = 0; i < key->values.size(); i++) {
        if (reg_text_same(key->values[i].name, name)) {
            key->values.erase(key->values.begin() + (long)i);
            return;
        }
    }
}

// Is `path` (without brackets) the wanted key, or one of its ancestors when deleting?
static bool reg_is_key(const std::string& path, const std::string& wanted, bool or_ancestor)
{
    if (reg_text_same(path, wanted))
        return true;
    if (!or_ancestor || path.size() >= wanted.size() || wanted[path.size()] != '\\')
        return false;
    return reg_text_same(path, wanted.substr(0, path.size()));
}

// The next line without the blanks around it.
static void reg_next_line(const std::string& text, size_t* pos, std::string* line)
{
    reg_text_next_line(text.data(), text.size(), pos, line);
    while (!line->empty() && (line->back() == ' ' || line->back() == '\t'))
        line->pop_back();
    size_t lead = line->find_first_not_of(" \t");
    line->erase(0, lead == std::string::npos ? line->size() : lead);
}

static bool reg_parse(const std::string& text, const std::string& wanted, RegKey* key)
{
    size_t pos = 0;
    std::string line;
    do {
        reg_next_line(text, &pos, &line);
    } while (line.empty() && pos < text.size());
    if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00")
        return false;

    bool found = false, inside = false;
    while (pos < text.size()) {
        reg_next_line(text, &pos, &line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string::npos) {
                inside = false;
                continue;
            }
            std::string path = line.substr(1, close - 1);
            if (!path.empty() && path[0] == '-') {
                if (reg_is_key(path.substr(1), wanted, true)) {
                    found = false;
                    key->values.clear();
                }
                inside = false;
                continue;
            }
            inside = reg_is_key(path, wanted, false);
            found = found || inside;
            continue;
        }
        // Long hex values continue on the next lines after a trailing backslash.
        while (!line.empty() && line.back() == '\\' && pos < text.size()) {
            std::string more;
            reg_next_line(text, &pos, &more);
            line.pop_back();
            line += more;
        }
        if (!inside)
            continue;
        std::string name;
        size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else if (line[0] != '"' || !reg_parse_quoted(line, &at, &name)) {
            continue;
        }
        if (at >= line.size() || line[at] != '=')
            continue;
        std::string rest = line.substr(at + 1);
        std::vector<unsigned char> data;
        if (rest == "-")
            reg_remove_value(key, name);
        else if (reg_parse_data(rest, &data))
            reg_set_value(key, name, &data);
    }
    return found;
}

// A missing record is the installer's to report; one that is there and cannot be read (a bad
// sector, a dropped mount) is said once, as what it is, and the record counts as missing.
static void reg_report_unreadable(const std::string& path)
{
    static std::atomic<bool> said{false};
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !said.exchange(true))
        fprintf(stderr, "registry: cannot read %s; no installation record is used\n", dbg_quote(path.c_str()).c_str());
}

// The prefix's system.reg holds HKEY_LOCAL_MACHINE; the collection's 32-bit programs saw its
// 32-bit view first.
static bool reg_open_wine(const std::string& prefix, const char* root, const char* subkey, RegKey* key)
{
    std::vector<WineRegValue> values;
    if (!reg_text_same(root, "HKEY_LOCAL_MACHINE") || !wine_prefix_read_system_reg_key(prefix, subkey, true, &values))
        return false;
    for (WineRegValue& v : values)
        key->values.push_back(RegValue{v.name, v.data});
    return true;
}

bool reg_open_key(const char* root, const char* subkey, RegKey** key)
{
    *key = nullptr;
    std::string path, raw;
    if (!root || !subkey)
        return false;
    RegKey* opened = new RegKey;
    bool found = false;
    switch (reg_source(&path)) {
    case REG_SOURCE_EXPORT:
        if (!reg_read_file(path, &raw)) {
            reg_report_unreadable(path);
            break;
        }
        found = reg_parse(reg_to_utf8(raw), std::string(root) + "\\" + subkey, opened);
        break;
    case REG_SOURCE_WINE:
        found = reg_open_wine(path, root, subkey, opened);
        break;
    case REG_SOURCE_NONE:
        break;
    }
    if (!found) {
        delete opened;
        return false;
    }
    *key = opened;
    return true;
}

std::string reg_where()
{
    std::string path;
    RegSource source = reg_source(&path);
    const char* named = getenv("CORVANE_REGISTRY");
    struct stat st;
    if (named && *named)
        return path + (stat(path.c_str(), &st) == 0 ? " (CORVANE_REGISTRY)" : " (CORVANE_REGISTRY; not there)");
    std::string ours;
    if (!cfg_folder(&ours))
        ours = "$XDG_CONFIG_HOME/corvane";
    ours += "/registry.reg";
    switch (source) {
    case REG_SOURCE_EXPORT:
        return ours == path && stat(path.c_str(), &st) != 0
                   ? path + " (not there) and no Wine prefix (WINEPREFIX, else ~/.wine)"
                   : path;
    case REG_SOURCE_WINE:
        return ours + " (not there), then the system.reg of the Wine prefix " + path + " (its 32-bit view first)";
    case REG_SOURCE_NONE:
        break;
    }
    return "no record file: neither CORVANE_REGISTRY, a home folder nor a Wine prefix names one";
}

bool reg_query_value(RegKey* key, const char* name, void* buffer, size_t size)
{
    if (!key || !name)
        return false;
    for (const RegValue& v : key->values) {
        if (!reg_text_same(v.name, name))
            continue;
        if (v.data.size() > size)
            return false;
        if (!v.data.empty())
            memcpy(buffer, v.data.data(), v.data.size());
        return true;
    }
    return false;
}

bool reg_close_key(RegKey* key)
{
    if (!key)
        return false;
    delete key;
    return true;
}
