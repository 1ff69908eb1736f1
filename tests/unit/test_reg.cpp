// test_reg.cpp -- the registry record store against small export files
#include "platform/reg.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Mixed case on purpose: the record's section header spells the root in lower case and "SOFTWARE"
// in upper case, yet the key must still open, so key paths are matched without regard to case.
const char KEY[] = "Software\\Brenlow\\CV: Mivosa Saga";

// CRLF endings throughout. The escaped string decodes to C:\GAMES\CV "Mivosa"\, the trailing
// backslash carries Blob's bytes onto the next line, and "Gone"=- deletes the value set just
// before it.
const char RECORD[] = "REGEDIT4\r\n"
                      "\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Brenlow]\r\n"
                      "\"Other\"=\"x\"\r\n"
                      "\r\n"
                      "[hkey_local_machine\\SOFTWARE\\Brenlow\\CV: Mivosa Saga]\r\n"
                      "\"Installed To:\"=\"C:\\\\GAMES\\\\CV \\\"Mivosa\\\"\\\\\"\r\n"
                      "\"Corv 2 Installed\"=dword:0000001f\r\n"
                      "\"Blob\"=hex:01,02,\\\r\n"
                      "  03\r\n"
                      "\"Gone\"=\"soon\"\r\n"
                      "\"Gone\"=-\r\n"
                      "\"Bad\"=dword:xyz\r\n";

// Created once and shared by every test; each use_record overwrites the same registry.reg inside
// it.
std::string g_dir;

void use_record(const std::string& text)
{
    if (g_dir.empty())
        g_dir = make_temp_dir("reg");
    std::string path = g_dir + "/registry.reg";
    ASSERT_TRUE(write_file(path, text.data(), text.size()));
    // Process-wide, so each test's record replaces the previous one for every later lookup.
    setenv("CORVANE_REGISTRY", path.c_str(), 1);
}

TEST(Reg, ReadsStringsDwordsAndBinaryOfTheKey)
{
    use_record(RECORD);
    RegKey* key = nullptr;
    ASSERT_TRUE(reg_open_key("HKEY_LOCAL_MACHINE", KEY, &key));

    char text[64];
    // The value is stored as "Installed To:", so value names are also matched without regard to
    // case.
    ASSERT_TRUE(reg_query_value(key, "installed to:", text, sizeof text));
    EXPECT_STREQ("C:\\GAMES\\CV \"Mivosa\"\\", text);

    uint32_t flag = 0;
    // dword:0000001f is hex, so the four bytes read back as 31.
    ASSERT_TRUE(reg_query_value(key, "Corv 2 Installed", &flag, sizeof flag));
    EXPECT_EQ(0x1fu, flag);

    unsigned char blob[3] = {};
    // The third byte, 03, comes only from the continuation line, so it shows the joined line was
    // parsed.
    ASSERT_TRUE(reg_query_value(key, "Blob", blob, sizeof blob));
    EXPECT_EQ(3, blob[2]);

    // Values of the parent key, deleted values and malformed ones are not there.
    for (const char* absent : {"Other", "Gone", "Bad", "Nothing"})
        EXPECT_FALSE(reg_query_value(key, absent, text, sizeof text)) << absent;
    EXPECT_TRUE(reg_close_key(key));
}

TEST(Reg, AStringMustFitWithItsTerminator)
{
    use_record("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"s\"=\"abc\"\n\"d\"=dword:1\n");
    RegKey* key = nullptr;
    ASSERT_TRUE(reg_open_key("HKEY_LOCAL_MACHINE", "K", &key));
    char buf[4] = {'?', '?', '?', '?'};
    // "abc" needs 4 bytes with its terminator; 3 is one short.
    EXPECT_FALSE(reg_query_value(key, "s", buf, 3));
    EXPECT_EQ('?', buf[0]);  // untouched on failure
    EXPECT_TRUE(reg_query_value(key, "s", buf, 4));
    // A dword needs 4 bytes, so a 3-byte buffer is refused even though the string "abc" fit in 4.
    EXPECT_FALSE(reg_query_value(key, "d", buf, 3));
    reg_close_key(key);
}

TEST(Reg, VersionFiveExportInUtf16)
{
    std::string ascii = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"s\"=\"ok\"\r\n";
    // FF FE is the UTF-16 little-endian byte-order mark; each ASCII byte followed by a zero byte
    // gives its UTF-16LE form.
    std::string wide = "\xFF\xFE";
    for (char c : ascii) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    use_record(wide);
    RegKey* key = nullptr;
    ASSERT_TRUE(reg_open_key("HKEY_LOCAL_MACHINE", "K", &key));
    char buf[8];
    EXPECT_TRUE(reg_query_value(key, "s", buf, sizeof buf));
    EXPECT_STREQ("ok", buf);
    reg_close_key(key);
}

TEST(Reg, WhatDoesNotOpen)
{
    struct Case {
        const char* what;
        const char* text;  // null: no file at all
    } cases[] = {
        {"missing file", nullptr},
        {"no header", "[HKEY_LOCAL_MACHINE\\K]\n\"s\"=\"x\"\n"},
        {"other key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K2]\n\"s\"=\"x\"\n"},
        {"subkey only", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K\\Sub]\n\"s\"=\"x\"\n"},
        {"other root", "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"s\"=\"x\"\n"},
        {"deleted", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"s\"=\"x\"\n[-HKEY_LOCAL_MACHINE]\n"},
        {"unclosed section", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K\n\"s\"=\"x\"\n"},
    };
    for (const Case& c : cases) {
        if (c.text) {
            use_record(c.text);
        } else {
            // A fresh folder in which none.reg is never written.
            setenv("CORVANE_REGISTRY", (make_temp_dir("reg") + "/none.reg").c_str(), 1);
        }
        // Preset to a non-null value so the check below proves that a failed open clears the
        // out-pointer.
        RegKey* key = reinterpret_cast<RegKey*>(1);
        EXPECT_FALSE(reg_open_key("HKEY_LOCAL_MACHINE", "K", &key)) << c.what;
        EXPECT_EQ(nullptr, key) << c.what;
    }
}

// Where the record is looked for, as the installer's refusal says it: the named file, our own
// file, the Wine prefix.
TEST(Reg, WhereTheRecordIsLookedFor)
{
    std::string dir = make_temp_dir("reg-where");
    std::string prefix = dir + "/prefix";
    ASSERT_EQ(0, mkdir(prefix.c_str(), 0700));
    ASSERT_EQ(0, mkdir((prefix + "/dosdevices").c_str(), 0700));
    const char header[] = "WINE REGISTRY Version 2\n";
    // Together with the dosdevices folder, this header is what the test gives the populated
    // prefix.
    ASSERT_TRUE(write_file(prefix + "/system.reg", header, sizeof header - 1));
    ASSERT_TRUE(write_file(dir + "/named.reg", "REGEDIT4\n", 9));
    std::string ours = dir + "/config/corvane/registry.reg";
    struct Case {
        const char* named;  // CORVANE_REGISTRY below dir; null: unset
        bool prefix;        // WINEPREFIX names the populated prefix, else a missing folder
        std::string where;
    };
    const Case cases[] = {
        {"/named.reg", false, dir + "/named.reg (CORVANE_REGISTRY)"},
        {"/none.reg", true, dir + "/none.reg (CORVANE_REGISTRY; not there)"},
        {nullptr, false, ours + " (not there) and no Wine prefix (WINEPREFIX, else ~/.wine)"},
        {nullptr, true,
         ours + " (not there), then the system.reg of the Wine prefix " + prefix + " (its 32-bit view first)"},
    };
    // Places "our own file" at dir/config/corvane/registry.reg, which is never created and so is
    // reported as not there.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    for (const Case& c : cases) {
        if (c.named)
            setenv("CORVANE_REGISTRY", (dir + c.named).c_str(), 1);
        else
            unsetenv("CORVANE_REGISTRY");
        setenv("WINEPREFIX", c.prefix ? prefix.c_str() : (dir + "/no-prefix").c_str(), 1);
        // In the second case the named file is missing but is still the only place reported; the
        // populated prefix is not mentioned.
        EXPECT_EQ(c.where, reg_where());
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("WINEPREFIX");
}

}  // namespace
