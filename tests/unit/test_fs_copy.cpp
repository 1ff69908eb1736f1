// test_fs_copy.cpp -- whole-file copy, existence, read-only attribute, free space and opening on c:
#include "platform/drive.h"
#include "platform/fs.h"
#include "platform/fs_copy.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_EQ(big, slurp(root + "/Game/dst.dat"));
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
    EXPECT_FALSE(fs_copy_file("c:\\Game", "c:\\Game\\dst.dat"));     // a folder is no file
    EXPECT_FALSE(fs_copy_file("c:\\src.dat", "c:\\Game"));           // nor a destination
    EXPECT_FALSE(fs_copy_file("q:\\src.dat", "c:\\Game\\dst.dat"));  // unmapped drive
    ASSERT_EQ(0, mkfifo((root + "/pipe.dat").c_str(), 0644));
    EXPECT_FALSE(fs_copy_file("c:\\pipe.dat", "c:\\Game\\dst.dat"));  // refused, not waited on
    EXPECT_EQ(0, entries(root + "/Game"));

    bool ro;
    EXPECT_FALSE(fs_is_read_only("c:\\Game\\dst.dat", &ro));
    EXPECT_FALSE(fs_clear_read_only("c:\\Game\\dst.dat"));
}

// Permission bits are copied; the powers of a setuid or setgid program are not.
TEST_F(FsCopyTest, SetuidAndSetgidBitsAreNotCopied)
{
    struct Case {
        mode_t source, copy;
    } cases[] = {{04755, 0755}, {02755, 0755}, {06711, 0711}, {0640, 0640}};
    for (const Case& c : cases) {
        ASSERT_TRUE(write_file(root + "/prog", "MZ", 2));
        ASSERT_EQ(0, chmod((root + "/prog").c_str(), c.source));
        ASSERT_TRUE(fs_copy_file("c:\\prog", "c:\\Game\\prog"));
        EXPECT_EQ(c.copy, mode(root + "/Game/prog")) << std::oct << c.source;
    }
}

// A copy killed on the way leaves no file behind, and the destination is whole or absent; a
// temporary left by a killed copy (of a host without unnamed files) goes with the next copy there.
TEST_F(FsCopyTest, AKilledCopyLeavesNothingBehind)
{
    std::string big(64 << 20, 'x');
    ASSERT_TRUE(write_file(root + "/big.dat", big.data(), big.size()));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            fs_copy_file("c:\\big.dat", "c:\\Game\\big.dat");
    }
    usleep(150 * 1000);
    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_LE(entries(root + "/Game"), 1);
    struct stat st;
    if (stat((root + "/Game/big.dat").c_str(), &st) == 0) {
        EXPECT_EQ(big.size(), (size_t)st.st_size);
    }

    // Stray temporaries: the dead process's goes, a running one's stays.
    std::string dead = root + "/Game/.corvane-copy-" + std::to_string(child) + "-7";
    std::string alive = root + "/Game/.corvane-copy-" + std::to_string(getppid()) + "-7";
    ASSERT_TRUE(write_file(dead, "half", 4));
    ASSERT_TRUE(write_file(alive, "busy", 4));
    ASSERT_TRUE(write_file(root + "/small.dat", "abc", 3));
    ASSERT_TRUE(fs_copy_file("c:\\small.dat", "c:\\Game\\small.dat"));
    EXPECT_NE(0, access(dead.c_str(), F_OK));
    EXPECT_EQ(0, access(alive.c_str(), F_OK));
    EXPECT_EQ("abc", slurp(root + "/Game/small.dat"));
}

// A name looked up in another case is found in the folder as it is now: after copies into it,
// after a rename by another hand, and not once it is gone; the copies that follow a miss replace
// the file of the other case rather than add a second one.
TEST_F(FsCopyTest, OtherCaseLookupsFollowTheFolder)
{
    ASSERT_TRUE(write_file(root + "/a.dat", "one", 3));
    bool read_only = false;
    EXPECT_FALSE(fs_is_read_only("c:\\GAME\\COPY.DAT", &read_only));  // the folder is read once here
    ASSERT_TRUE(fs_copy_file("c:\\a.dat", "c:\\Game\\Copy.dat"));
    EXPECT_TRUE(fs_is_read_only("c:\\GAME\\COPY.DAT", &read_only));
    ASSERT_TRUE(fs_copy_file("c:\\a.dat", "c:\\GAME\\copy.DAT"));
    EXPECT_EQ(1, entries(root + "/Game"));
    // The folder's time is all that tells another hand's change: it moves on by the file
    // system's clock tick, a few milliseconds at most.
    usleep(50 * 1000);
    ASSERT_EQ(0, rename((root + "/Game/Copy.dat").c_str(), (root + "/Game/Moved.dat").c_str()));
    EXPECT_FALSE(fs_is_read_only("c:\\GAME\\COPY.DAT", &read_only));
    EXPECT_TRUE(fs_is_read_only("c:\\GAME\\MOVED.DAT", &read_only));
    // A folder that was found as named, renamed to another case, is found in its new case.
    EXPECT_TRUE(fs_is_read_only("c:\\Game\\Moved.dat", &read_only));
    ASSERT_EQ(0, rename((root + "/Game").c_str(), (root + "/GAME").c_str()));
    EXPECT_TRUE(fs_is_read_only("c:\\Game\\Moved.dat", &read_only));
}

// Opening for reading refuses a folder, as the launcher's program checks expect: a folder named
// like a game is no game.
// Only regular files open; a FIFO is refused without waiting for a writer or reader.
TEST_F(FsCopyTest, OpenRefusesAllButRegularFiles)
{
    ASSERT_EQ(0, mkdir((root + "/corv2.exe").c_str(), 0755));
    ASSERT_EQ(0, mkfifo((root + "/hangar.str").c_str(), 0644));
    ASSERT_TRUE(write_file(root + "/ts1.exe", "MZ", 2));
    struct Case {
        const char* path;
        const char* mode;
        bool opens;
    } cases[] = {{"c:\\corv2.exe", "rb", false},  {"c:\\Game", "r", false},        {"c:\\Game\\", "rb", false},
                 {"c:\\hangar.str", "rb", false}, {"c:\\hangar.str", "wb", false}, {"c:\\ts1.exe", "r+b", true},
                 {"c:\\ts1.exe", "rb", true}};
    for (const Case& c : cases) {
        FsFile* file = fs_open(c.path, c.mode);
        EXPECT_EQ(file != nullptr, c.opens) << c.path;
        if (file)
            fs_close(file);
    }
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

}  // namespace
