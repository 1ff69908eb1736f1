// reg.cpp -- the registry record in the system's registry, read in the 32-bit view where the
// collection's own (32-bit) installer wrote it
#include "platform/reg.h"

#include <cstring>
#include <vector>

#include "platform/win32/windows_host.h"

namespace {

HKEY reg_root(const char* root)
{
    if (!root)
        return nullptr;
    if (_stricmp(root, "HKEY_LOCAL_MACHINE") == 0 || _stricmp(root, "HKLM") == 0)
        return HKEY_LOCAL_MACHINE;
    if (_stricmp(root, "HKEY_CURRENT_USER") == 0 || _stricmp(root, "HKCU") == 0)
        return HKEY_CURRENT_USER;
    return nullptr;
}

HKEY reg_handle(RegKey* key)
{
    return reinterpret_cast<HKEY>(key);
}

}  // namespace

bool reg_open_key(const char* root, const char* subkey, RegKey** key)
{
    *key = nullptr;
    HKEY base = reg_root(root);
    HKEY opened = nullptr;
    if (!base || !subkey || RegOpenKeyExA(base, subkey, 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS)
        return false;
    *key = reinterpret_cast<RegKey*>(opened);
    return true;
}

std::string reg_where()
{
    return "the Windows registry, HKEY_LOCAL_MACHINE (its 32-bit view)";
}

bool reg_query_value(RegKey* key, const char* name, void* buffer, size_t size)
{
    if (!key)
        return false;
    // Read whole into a buffer of ours first: a value that does not fit leaves the caller's as it was.
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExA(reg_handle(key), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> data(bytes + 1);
    if (RegQueryValueExA(reg_handle(key), name, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
        return false;
    data.resize(bytes);
    // A text is handed out with its terminator, whether or not it was stored with one.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && (data.empty() || data.back() != 0))
        data.push_back(0);
    if (data.size() > size)
        return false;
    memcpy(buffer, data.data(), data.size());
    return true;
}

bool reg_close_key(RegKey* key)
{
    return key && RegCloseKey(reg_handle(key)) == ERROR_SUCCESS;
}
