// test_host_folder.cpp -- folders named by host paths: made whole, entered or refused with the
// host's reason, real paths without links, paths taken beside a file
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/host_folder.h"
#include "support/support.h"

// The file's last path component is replaced by the name; a bare file name yields the name alone,
// a file at the root keeps the leading slash, ".." is not collapsed, and an absolute name is
// returned as it is.
TEST(HostFolder, PathsBesideAFile)
{
    struct Case {
        const char* file;
        const char* name;
        const char* expected;
    } cases[] = {
        {"music.json", "a.wav", "a.wav"},
        {"dir/music.json", "a.wav", "dir/a.wav"},
        {"dir/music.json", "../b/a.wav", "dir/../b/a.wav"},
        {"/music.json", "a.wav", "/a.wav"},
        {"/x/y/music.json", "sub/a.wav", "/x/y/sub/a.wav"},
        {"dir/music.json", "/abs/a.wav", "/abs/a.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, host_path_beside(c.file, c.name)) << c.file << " " << c.name;
}

TEST(HostFolder, FoldersAreMadeEnteredAndResolved)
{
    std::string dir = make_temp_dir("host-folder");
    // Every missing level is made; an existing folder counts as success, while a regular file at
    // the path or anywhere in its prefix makes it fail.
    EXPECT_TRUE(host_make_folders(dir + "/a/b/c"));
    EXPECT_TRUE(host_is_folder((dir + "/a/b/c").c_str()));
    EXPECT_TRUE(host_make_folders(dir + "/a/b"));  // already there
    ASSERT_TRUE(write_file(dir + "/file", "x", 1));
    EXPECT_FALSE(host_make_folders(dir + "/file/sub"));
    EXPECT_FALSE(host_make_folders(dir + "/file"));
    EXPECT_FALSE(host_is_folder((dir + "/file").c_str()));

    ASSERT_EQ(0, symlink((dir + "/a/b").c_str(), (dir + "/link").c_str()));
    std::string real;
    // The link is resolved before "..", so "link/.." is a, not dir; the answer must equal what the
    // system realpath gives.
    ASSERT_TRUE(host_real_path((dir + "/link/../b/./c").c_str(), &real));
    char expected[PATH_MAX];
    ASSERT_NE(nullptr, realpath((dir + "/a/b/c").c_str(), expected));
    EXPECT_EQ(expected, real);
    EXPECT_FALSE(host_real_path((dir + "/missing").c_str(), &real));

    char saved[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
    const char* reason = nullptr;
    EXPECT_FALSE(host_enter_folder((dir + "/missing").c_str(), &reason));
    // Failure reasons are the host's own error texts for a missing entry and a non-folder.
    EXPECT_STREQ("No such file or directory", reason);
    EXPECT_FALSE(host_enter_folder((dir + "/file").c_str(), &reason));
    EXPECT_STREQ("Not a directory", reason);
    ASSERT_TRUE(host_enter_folder((dir + "/link").c_str(), &reason));
    char now[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(now, sizeof now));
    // Dropping the last two characters ("/c") from the resolved path of a/b/c gives the real a/b,
    // showing the working folder is the link's target and not the link.
    EXPECT_EQ(std::string(expected).substr(0, std::string(expected).size() - 2), now);
    // The working folder is restored before the temporary tree is removed, so later tests do not
    // run inside a deleted folder.
    ASSERT_EQ(0, chdir(saved));
    std::filesystem::remove_all(dir);
}
