// fuzz_registry.cpp -- arbitrary text as the registry record: a few keys opened, their values
// read into buffers of several sizes. A query never writes past its buffer, leaves the buffer
// as it was when it fails, and once a value fits a buffer it fits every larger one.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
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
    return 0;
}
