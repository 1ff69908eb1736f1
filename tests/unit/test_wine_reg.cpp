// test_wine_reg.cpp -- the reader of Wine's system.reg on small texts written as Wine writes them
#include "platform/linux/wine_reg.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Builds a registry text with the header lines Wine writes, the #arch line and then the given key
// sections; in these C++ literals a doubled backslash becomes the single escaped backslash that
// Wine writes inside key names.
std::string wine_file(const char* arch, const std::string& keys)
{
    return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=" + std::string(arch) +
           "\n\n" + keys;
}

// The data of one value of a key, as a query hands it out; "<absent>" when key or value is not there.
std::string query(const std::string& file, const char* key, const char* value, bool view32 = false)
{
    // Each value's data comes back as raw bytes; string types are expected in UTF-8 with a
    // terminating NUL, which is why the cases below end in \0.
    std::vector<WineRegValue> values;
    // False covers both a text that is not a Wine registry and a key that is not in it.
    if (!wine_reg_read_key(file.data(), file.size(), key, view32, &values))
        return "<absent>";
    // The default value written as @ has the empty name, so querying "" finds it.
    for (const WineRegValue& v : values) {
        if (v.name == value)
            return std::string(v.data.begin(), v.data.end());
    }
    return "<absent>";
}

// String escapes decode as follows: \e gives 0x1b; octal takes at most three digits, so \0012
// gives 0x01 then '2'; \x takes at most four hex digits, so \x00e9a gives U+00E9 then 'a'; a
// surrogate pair joins into one four-byte character; a lone surrogate becomes U+FFFD.
TEST(WineReg, EscapesAndTypes)
{
    // The number after the closing bracket and the #time line are not part of any value and must
    // be skipped.
    const std::string file = wine_file("win64", "[Software\\\\Brenlow\\\\CV: Mivosa Saga] 1797431558\n"
                                                "#time=1dd8d7698732d98\n"
                                                "\"Installed To:\"=\"C:\\\\CORVANE\\\\\"\n"
                                                "\"Corv 2 Installed\"=dword:0000001f\n"
                                                "@=\"default\"\n"
                                                "\"q\\\"uote\"=\"say \\\"hi\\\"\"\n"
                                                "\"c\"=\"a\\tb\\nc\\rd\\ae\\bf\\fg\\vh\\ei\"\n"
                                                "\"octal\"=\"x\\0y\\101\\0012\\7\"\n"
                                                "\"units\"=\"caf\\xe9 \\x263a\\x00e9a\"\n"
                                                "\"pair\"=\"\\xd83d\\xde00!\"\n"
                                                "\"lone\"=\"\\xd83dx\"\n"
                                                "\"utf8\"=\"\xc3\xa9t\xc3\xa9\"\n"
                                                "\"expand\"=str(2):\"%SystemRoot%\\\\x\"\n"
                                                "\"multi\"=str(7):\"a\\0b\\0\"\n"
                                                "\"plain str\"=str:\"s\"\n"
                                                "\"bin\"=hex:01,02,ff\n"
                                                "\"long\"=hex(7):61,00,00,00,\\\n"
                                                "  62,00,00,00,00,00\n"
                                                "\"unclean\"=hex(2):61,00,00,d8\n"
                                                "\"odd\"=hex(1):61,00,62\n"
                                                "\"hexdword\"=hex(4):01,02\n"
                                                "\"empty\"=\"\"\n"
                                                "\"broken\"=dword:123456789\n"
                                                "\"unended\"=\"no quote\n"
                                                "\n");
    // The std::string literals with the s suffix keep embedded NULs, so the expected data is
    // compared to its full length.
    struct Case {
        const char* value;
        std::string data;
    } cases[] = {
        {"Installed To:", "C:\\CORVANE\\\0"s},
        {"Corv 2 Installed", "\x1f\0\0\0"s},
        {"", "default\0"s},
        {"q\"uote", "say \"hi\"\0"s},
        {"c", "a\tb\nc\rd\ae\bf\fg\vh\x1bi\0"s},
        {"octal", "x\0yA\x01"
                  "2\x07\0"s},
        {"units", "caf\xc3\xa9 \xe2\x98\xba\xc3\xa9"
                  "a\0"s},
        {"pair", "\xf0\x9f\x98\x80!\0"s},
        {"lone", "\xef\xbf\xbdx\0"s},
        {"utf8", "\xc3\xa9t\xc3\xa9\0"s},
        {"expand", "%SystemRoot%\\x\0"s},
        {"multi", "a\0b\0\0"s},
        {"plain str", "s\0"s},
        {"bin", "\x01\x02\xff"s},
        {"long", "a\0b\0\0"s},
        {"unclean", "a\xef\xbf\xbd\0"s},
        {"odd", "a\0"s},
        {"hexdword", "\x01\x02"s},
        {"empty", "\0"s},
        {"broken", "<absent>"},
        {"unended", "<absent>"},
    };
    // Typed values behave as follows: hex(7), hex(2) and hex(1) are read as UTF-16LE and converted
    // like strings, with a NUL added when missing and a trailing odd byte dropped ("odd"); hex and
    // hex(4) stay raw bytes. A dword with more than eight digits, or a string missing its closing
    // quote, yields no value at all.
    for (const Case& c : cases)
        EXPECT_EQ(query(file, "Software\\Brenlow\\CV: Mivosa Saga", c.value), c.data) << c.value;
}

// Key names use the escapes \[ and \], take \x escapes like values, and are matched one whole
// component at a time, so "Chil" does not find "Child".
TEST(WineReg, KeyPaths)
{
    const std::string file = wine_file("win32", "[Software\\\\Odd\\\\\\[1\\]] 1\n\"v\"=\"brackets\"\n\n"
                                                "[Software\\\\Caf\\xe9] 1\n\"v\"=\"accent\"\n\n"
                                                "[Software\\\\Parent\\\\Child] 1\n\"v\"=\"child\"\n\n"
                                                "[Software\\\\Twice] 1\n\"v\"=\"first\"\n\"w\"=\"kept\"\n\n"
                                                "[Software\\\\Twice] 2\n\"v\"=\"second\"\n\n");
    // A key section that appears twice is merged: the later section replaces "v" but keeps "w",
    // which only the first section had.
    struct Case {
        const char* key;
        const char* value;
        std::string data;
    } cases[] = {
        {"Software\\Odd\\[1]", "v", "brackets\0"s},
        {"SOFTWARE\\odd\\[1]", "v", "brackets\0"s},   // paths compare without case
        {"Software\\Caf\xc3\xa9", "v", "accent\0"s},  // \x in a key name
        {"Software\\Parent\\Child", "v", "child\0"s},
        {"Software\\Parent\\Chil", "v", "<absent>"},
        {"Software\\Twice", "v", "second\0"s},
        {"Software\\Twice", "w", "kept\0"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(query(file, c.key, c.value), c.data) << c.key;
    // A key that only its subkeys name exists, without values.
    std::vector<WineRegValue> values;
    // Software\Parent has no section of its own, yet the lookup succeeds because its subkey's
    // section names it.
    EXPECT_TRUE(wine_reg_read_key(file.data(), file.size(), "Software\\Parent", false, &values));
    EXPECT_TRUE(values.empty());
}

// With view32 the lookup tries the Wow6432Node path first only when #arch is win64, and falls back
// to the native path only when that key is missing; on win32 the flag changes nothing.
TEST(WineReg, ThirtyTwoBitViewFirstInA64BitPrefixOnly)
{
    const std::string both =
        "[Software\\\\Brenlow\\\\CV: Mivosa Saga] 1\n\"Installed To:\"=\"native\"\n\n"
        "[Software\\\\Wow6432Node\\\\Brenlow\\\\CV: Mivosa Saga] 1\n\"Installed To:\"=\"32-bit\"\n\n";
    const std::string native_only = "[Software\\\\Brenlow\\\\CV: Mivosa Saga] 1\n\"Installed To:\"=\"native\"\n\n";
    // Here the 32-bit key exists only through its subkey, so the lookup stops there and does not
    // fall back for the missing value.
    const std::string wow_only = "[Software\\\\Wow6432Node\\\\Brenlow\\\\CV: Mivosa Saga\\\\Sub] 1\n\"x\"=\"y\"\n\n";
    struct Case {
        const char* arch;
        const std::string& keys;
        bool view32;
        std::string data;
    } cases[] = {
        {"win64", both, true, "32-bit\0"s},    {"win64", both, false, "native\0"s},
        {"win32", both, true, "native\0"s},    {"win64", native_only, true, "native\0"s},
        {"win64", wow_only, true, "<absent>"},  // the 32-bit key exists (its subkey does), without the value
    };
    for (const Case& c : cases)
        EXPECT_EQ(query(wine_file(c.arch, c.keys), "Software\\Brenlow\\CV: Mivosa Saga", "Installed To:", c.view32),
                  c.data)
            << c.arch << " view32=" << c.view32;
}

// Rejected inputs are an empty text, a REGEDIT4 export, version 1, and a header in lowercase, so
// the header must match exactly.
TEST(WineReg, WhatIsNotAWineRegistry)
{
    const char* texts[] = {"", "REGEDIT4\n[Software\\\\X]\n\"v\"=\"1\"\n", "WINE REGISTRY Version 1\n",
                           "wine registry version 2\n"};
    for (const char* text : texts) {
        std::vector<WineRegValue> values;
        EXPECT_FALSE(wine_reg_read_key(text, strlen(text), "Software\\X", false, &values)) << text;
    }
    // Set to true beforehand so the check shows the parse writes false rather than leaving the
    // flag untouched.
    bool win64 = true;
    const std::string old_file = "WINE REGISTRY Version 2\n\n[Software\\\\X] 1\n\"v\"=\"1\"\n";
    // The two lambdas receive the context pointer (nullptr here) with each key name and each
    // value; the key one returns true.
    EXPECT_TRUE(wine_reg_parse(
        old_file.data(), old_file.size(), [](void*, const std::string&) { return true; },
        [](void*, const WineRegValue&) {}, nullptr, &win64));
    EXPECT_FALSE(win64) << "no #arch line: no 32-bit view";
}

}  // namespace
