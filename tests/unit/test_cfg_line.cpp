// test_cfg_line.cpp -- a settings file's line, read alike on both hosts
#include "platform/cfg.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(CfgLine, TheFirstLineWithoutItsEndOrNothing)
{
    const char* given = getenv("XDG_CONFIG_HOME");
    std::string saved = given ? given : "";
    set_env("XDG_CONFIG_HOME", make_temp_dir("cfg-line").c_str());  // Windows' is APPDATA's
    std::string folder;
    ASSERT_TRUE(cfg_folder(&folder));
    make_path(folder);
    struct Case {
        std::string bytes;
        const char* line;  // null: refused
    } cases[] = {
        {"abc\n", "abc"},
        {"abc\r\n", "abc"},  // from a Windows editor
        {"abc", "abc"},
        {"abc\nsecond\n", "abc"},
        {"abcdef\r\n", "abcdef"},  // the longest line a buffer of 8 holds, with CR LF after it
        {"abcdefg\n", nullptr},    // one more does not fit
        {"abcdefgh", nullptr},
        {"a\rb\n", "a\rb"},  // a CR inside the line is the line's
        {"abc\r", "abc\r"},
        {std::string("ab\0cd\n", 6), "ab"},
        {"\n", nullptr},
        {"\r\n", nullptr},
        {"", nullptr},
    };
    std::string path = folder + "/line-test";
    for (const Case& c : cases) {
        ASSERT_TRUE(write_file(path, c.bytes.data(), c.bytes.size()));
        char text[8] = "unset";
        bool read = cfg_read_line("line-test", text, sizeof text);
        EXPECT_EQ(read, c.line != nullptr) << c.bytes;
        if (read && c.line) {
            EXPECT_STREQ(text, c.line) << c.bytes;
        }
    }
    remove(path.c_str());
    make_path(folder + "/a-folder");
    char text[8];
    EXPECT_FALSE(cfg_read_line("a-folder", text, sizeof text)) << "a folder is no settings file";
    EXPECT_FALSE(cfg_read_line("absent", text, sizeof text));
    rmdir((folder + "/a-folder").c_str());
    set_env("XDG_CONFIG_HOME", given ? saved.c_str() : nullptr);
}

}  // namespace
