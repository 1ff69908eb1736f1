// test_fs_copy.cpp -- whole-file copy, existence, read-only attribute and free space on c:
#include "platform/drive.h"
#include "platform/fs_copy.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class FsCopyTest : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override
    {
        root = make_temp_dir("fscopy");
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(0, mkdir((root + "/Game").c_str(), 0755));
        std::string table = "[c]\ntype = fixed\npath = " + root + "\n";
        ASSERT_TRUE(use_drive_table(root, table));
    }
    void TearDown() override
    {
        drop_drive_table();
    }
    std::string read(const std::string& host)
    {
        std::ifstream in(host, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    mode_t mode(const std::string& host)
    {
        struct stat st;
        return stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    int entries(const std::string& host)
    {
        int n = 0;
        DIR* d = opendir(host.c_str());
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
        closedir(d);
        return n;
    }
};

TEST_F(FsCopyTest, CopyReplacesAReadOnlyFileAndKeepsTheSourceMode)
{
    std::string big(300000, 'x');
    ASSERT_TRUE(write_file(root + "/src.dat", big.data(), big.size()));
    ASSERT_EQ(0, chmod((root + "/src.dat").c_str(), 0444));
    ASSERT_TRUE(write_file(root + "/Game/dst.dat", "old", 3));
    ASSERT_EQ(0, chmod((root + "/Game/dst.dat").c_str(), 0444));

    ASSERT_TRUE(fs_copy_file("c:\\src.dat", "C:\\game\\\\DST.DAT"));
    EXPECT_EQ(big, read(root + "/Game/dst.dat"));
    EXPECT_EQ(0444u, mode(root + "/Game/dst.dat"));

    bool ro = false;
    ASSERT_TRUE(fs_is_read_only("c:\\Game\\dst.dat", &ro));
    EXPECT_TRUE(ro);
    ASSERT_TRUE(fs_clear_read_only("c:\\Game\\dst.dat"));
    ASSERT_TRUE(fs_is_read_only("c:\\Game\\dst.dat", &ro));
    EXPECT_FALSE(ro);
    EXPECT_EQ(0644u, mode(root + "/Game/dst.dat"));
}

TEST_F(FsCopyTest, FailedCopiesLeaveNothingBehind)
{
    ASSERT_TRUE(write_file(root + "/src.dat", "abc", 3));
    EXPECT_FALSE(fs_copy_file("c:\\missing.dat", "c:\\Game\\dst.dat"));
    EXPECT_FALSE(fs_copy_file("c:\\src.dat", "c:\\NoFolder\\dst.dat"));
    EXPECT_FALSE(fs_copy_file("c:\\Game", "c:\\Game\\dst.dat"));   // a folder is no file
    EXPECT_FALSE(fs_copy_file("c:\\src.dat", "c:\\Game"));          // nor a destination
    EXPECT_FALSE(fs_copy_file("q:\\src.dat", "c:\\Game\\dst.dat")); // unmapped drive
    EXPECT_EQ(0, entries(root + "/Game"));

    bool ro;
    EXPECT_FALSE(fs_is_read_only("c:\\Game\\dst.dat", &ro));
    EXPECT_FALSE(fs_clear_read_only("c:\\Game\\dst.dat"));
}

TEST_F(FsCopyTest, ExistenceAndFreeSpace)
{
    ASSERT_TRUE(write_file(root + "/Game/cv2.exe", "MZ", 2));
    EXPECT_TRUE(fs_exists("c:\\Game\\cv2.exe"));
    EXPECT_TRUE(fs_exists("c:\\GAME\\CV2.EXE"));
    EXPECT_FALSE(fs_exists("c:\\Game"));
    EXPECT_FALSE(fs_exists("c:\\Game\\none.exe"));

    uint64_t free_bytes = 0;
    ASSERT_TRUE(fs_free_space("c:\\", &free_bytes));
    EXPECT_GT(free_bytes, 0u);
    EXPECT_FALSE(fs_free_space("q:\\", &free_bytes));
}

} // namespace
