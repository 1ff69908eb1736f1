// reg.h -- the registry record: a registry-export text file or a Wine prefix's registry, read only
#pragma once

#include <cstddef>
#include <string>

// The file is CORVANE_REGISTRY, else $XDG_CONFIG_HOME/corvane/registry.reg (~/.config/...) when
// it exists, else the system.reg of the user's Wine prefix (HKEY_LOCAL_MACHINE only, the 32-bit
// view first in a 64-bit prefix; see wine_reg.h).
// Accepted: a "REGEDIT4" or "Windows Registry Editor Version 5.00" header (ASCII/UTF-8, or
// UTF-16LE with its byte-order mark); [HKEY_...\key] sections, compared without case;
// "name"="text" with \\ and \" escapes, "name"=dword:1f, "name"=hex:..; @ for the default value.
struct RegKey;

// Opens root\subkey ("HKEY_LOCAL_MACHINE", "Software\\Maker\\Product") for reading. The file is
// read and the key's values taken at this moment. False, with *key null, when the file is
// missing, unreadable, not a registry export, or does not hold the key.
bool reg_open_key(const char* root, const char* subkey, RegKey** key);

// Reads the value of that name (without case) into buffer: a text with its terminator, a
// dword as 4 bytes, binary data as stored. False when the value is absent or needs more than
// size bytes; the buffer is then left as it was.
bool reg_query_value(RegKey* key, const char* name, void* buffer, size_t size);

// Where reg_open_key looks for the record now, in a few words for the user (the file, whether it
// is there, the Wine prefix).
std::string reg_where();

// Releases the key. False for a null key.
bool reg_close_key(RegKey* key);
