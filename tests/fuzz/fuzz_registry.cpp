// fuzz_registry.cpp -- arbitrary text through both registry readers, with lookups of a few keys.
// As a registry-export record: a query never writes past its buffer, leaves the buffer as it was
// when it fails, and once a value fits a buffer it fits every larger one. As a Wine system.reg:
// every text value ends in its terminator, and a key that is read was seen by the parser.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/linux/wine_reg.h"
#include "platform/reg.h"

static const char* const KEYS[] = {"Software\\Brenlow\\CV: Mivosa Saga", "Software\\Brenlow", "Software"};
static const char* const NAMES[] = {"Installed To:", "Installed From:", "Corv 1 Installed", "Cheater", "", "x"};
static const size_t SIZES[] = {0, 1, 3, 4, 5, 64, 1024};
static constexpr uint8_t UNTOUCHED = 0xA5;

static void query_all(RegKey* key)
{
    for (const char* name : NAMES) {
        bool fitted = false;
        for (size_t size : SIZES) {
            // Exactly size bytes, so that the sanitizer sees a write past the end.
            std::vector<uint8_t> buffer(size, UNTOUCHED);
            uint8_t* bytes = size ? buffer.data() : nullptr;
            bool read = reg_query_value(key, name, bytes, size);
            if (fitted && !read)
                fuzz_fail("fuzz_registry: \"%s\" fitted a smaller buffer but not %zu bytes", name, size);
            fitted = read;
            for (size_t i = 0; !read && i < size; i++)
                if (buffer[i] != UNTOUCHED)
                    fuzz_fail("fuzz_registry: a failed query of \"%s\" changed byte %zu of %zu", name, i, size);
        }
    }
}

static void check_wine_value(const WineRegValue& value)
{
    bool text = value.type == WINE_REG_SZ || value.type == WINE_REG_EXPAND_SZ || value.type == WINE_REG_MULTI_SZ;
    if (text && (value.data.empty() || value.data.back() != 0))
        fuzz_fail("fuzz_registry: Wine text value \"%s\" of type %u lacks its terminator", value.name.c_str(),
                  value.type);
}

struct WineSeen {
    std::vector<std::string> keys;
};

static bool wine_key(void* user, const std::string& path)
{
    static_cast<WineSeen*>(user)->keys.push_back(path);
    return true;  // every key's values, so that every value line is parsed
}

static void wine_value(void*, const WineRegValue& value)
{
    check_wine_value(value);
}

// Whether the parser saw the key or one below it (without case).
static bool wine_saw(const WineSeen& seen, const char* path)
{
    size_t n = strlen(path);
    for (const std::string& key : seen.keys)
        if (key.size() >= n && strncasecmp(key.c_str(), path, n) == 0 && (key.size() == n || key[n] == '\\'))
            return true;
    return false;
}

static void read_as_wine(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    WineSeen seen;
    bool win64 = false;
    if (!wine_reg_parse(text, size, wine_key, wine_value, &seen, &win64))
        return;
    for (const char* path : {"Software\\Brenlow\\CV: Mivosa Saga", "Software\\Wine\\Drives"}) {
        for (bool view32 : {false, true}) {
            std::vector<WineRegValue> values;
            if (!wine_reg_read_key(text, size, path, view32, &values))
                continue;
            if (!view32 && !wine_saw(seen, path))
                fuzz_fail("fuzz_registry: Wine key \"%s\" was read but never parsed", path);
            for (const WineRegValue& value : values)
                check_wine_value(value);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzFile file = [] {
        FuzzFile made = fuzz_file("registry.reg");
        setenv("CORVANE_REGISTRY", made.host.c_str(), 1);
        return made;
    }();
    if (!fuzz_write(file, data, size))
        return 0;
    for (const char* subkey : KEYS) {
        RegKey* key = nullptr;
        if (!reg_open_key("HKEY_LOCAL_MACHINE", subkey, &key)) {
            if (key)
                fuzz_fail("fuzz_registry: a key that did not open was handed out");
            continue;
        }
        query_all(key);
        reg_close_key(key);
    }
    read_as_wine(data, size);
    return 0;
}
