// test_host_file.cpp -- the tools' host-path files: only regular files are read, replacement is
// whole or nothing and keeps the permission bits, identity is by device and inode
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/host_file.h"
#include "support/support.h"

// Each test gets a fresh temporary folder, removed with all its contents afterwards, so the
// dot-entry counts below see only files the test itself made.
class HostFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("host-file");
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(HostFile, OnlyRegularFilesAreRead)
{
    ASSERT_TRUE(write_file(dir + "/a.txt", "abc", 3));
    // A named pipe sits beside a regular file, so refusal of something that exists but is not a
    // regular file is tested without any device access.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        size_t limit;
        const char* reason;  // null: read
    };
    // A 3-byte file read with limit 3 succeeds and with limit 2 is refused, so the limit is
    // inclusive; a path that goes through a regular file as if it were a folder reports no such
    // file.
    const Case cases[] = {
        {dir + "/a.txt", 3, nullptr},
        {dir + "/a.txt", 2, HOST_TOO_LARGE},
        {dir, 100, HOST_FOLDER},
        {dir + "/fifo", 100, HOST_NOT_REGULAR},  // never blocks waiting for a writer
        {"/dev/zero", 100, HOST_NOT_REGULAR},
        {dir + "/missing", 100, HOST_NO_SUCH_FILE},
        {dir + "/a.txt/x", 100, HOST_NO_SUCH_FILE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        const char* reason = nullptr;
        bool read = host_read_file(c.path.c_str(), c.limit, &bytes, &reason);
        EXPECT_EQ(read, c.reason == nullptr) << c.path;
        // On failure the reason is compared; on success only the bytes are, since the reason is
        // left untouched then.
        if (c.reason)
            EXPECT_STREQ(reason, c.reason) << c.path;
        else
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    }
}

TEST_F(HostFile, ReplacementIsWholeAndKeepsTheModeBits)
{
    std::string out = dir + "/out.bin";
    const char* reason = nullptr;
    ASSERT_TRUE(host_replace_file(out.c_str(), "first", 5, &reason));
    // The bits are changed between the two replacements, so the second one must carry 0640 over
    // instead of writing a file with fresh default bits.
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    ASSERT_TRUE(host_replace_file(out.c_str(), "second", 6, &reason));
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host_read_file(out.c_str(), 100, &bytes, &reason));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second");

    // A folder or a device in OUT's place is refused, not replaced; nothing is left beside it.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder"));
    EXPECT_FALSE(host_replace_file((dir + "/folder").c_str(), "x", 1, &reason));
    EXPECT_STREQ(reason, HOST_FOLDER);
    EXPECT_FALSE(host_replace_file("/dev/null", "x", 1, &reason));
    EXPECT_STREQ(reason, HOST_NOT_REGULAR);
    EXPECT_FALSE(host_replace_file((dir + "/missing/out").c_str(), "x", 1, &reason));
    // A missing parent folder is reported as a failed write, not as no such file.
    EXPECT_STREQ(reason, HOST_WRITE_FAILED);
    size_t entries = 0;
    // Any entry whose name starts with a dot is counted as a leftover temporary.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        entries += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0u) << "a temporary file was left";
}

// An output written in pieces, its head last, reaches its target only on commit; a discarded one
// leaves the target and whatever lies beside it as they were.
TEST_F(HostFile, StreamedOutputCommitsOrLeavesAllAsItWas)
{
    std::string out = dir + "/out.wav";
    ASSERT_TRUE(write_file(out, "old", 3));
    // A file already named like a partial output holds "keep", so the test shows the streamed
    // output neither uses nor overwrites that name.
    ASSERT_TRUE(write_file(out + ".partial", "keep", 4));
    const char* reason = nullptr;
    // Discard runs first and commit second on the same target, so the commit round also starts
    // from the "old" content the discard had to leave.
    for (bool commit : {false, true}) {
        HostOutput* output = host_output_open(out.c_str(), &reason);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(host_output_write(output, 4, "body", 4));
        EXPECT_TRUE(host_output_write(output, 8, "tail", 4));
        // Pieces land at offsets 4, 8 and 0 out of order, giving "headbodytail" once committed.
        EXPECT_TRUE(host_output_write(output, 0, "head", 4));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(host_read_file(out.c_str(), 100, &bytes, &reason));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old") << "written before the commit";
        if (commit)
            ASSERT_TRUE(host_output_commit(output, &reason));
        else
            host_output_discard(output);
        ASSERT_TRUE(host_read_file(out.c_str(), 100, &bytes, &reason));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), commit ? "headbodytail" : "old");
        ASSERT_TRUE(host_read_file((out + ".partial").c_str(), 100, &bytes, &reason));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep");
        size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            entries += entry.path().filename().string()[0] == '.';
        EXPECT_EQ(entries, 0u) << "a temporary file was left";
    }
    // A head of a longer file is read, not refused.
    std::vector<uint8_t> head;
    // Unlike host_read_file, a limit of 4 below the 12-byte size yields the first 4 bytes instead
    // of a refusal.
    ASSERT_TRUE(host_read_head(out.c_str(), 4, &head, &reason));
    EXPECT_EQ(std::string(head.begin(), head.end()), "head");
}

TEST_F(HostFile, SameFileByDeviceAndInode)
{
    ASSERT_TRUE(write_file(dir + "/a", "a", 1));
    // Same contents under a name differing only in case, so neither a content comparison nor a
    // case-folded name comparison would pass the check below.
    ASSERT_TRUE(write_file(dir + "/A", "a", 1));
    ASSERT_EQ(link((dir + "/a").c_str(), (dir + "/hard").c_str()), 0);
    std::filesystem::create_directory(dir + "/sub");
    EXPECT_TRUE(host_same_file((dir + "/a").c_str(), (dir + "/sub/../a").c_str()));
    EXPECT_TRUE(host_same_file((dir + "/a").c_str(), (dir + "/hard").c_str()));
    EXPECT_FALSE(host_same_file((dir + "/a").c_str(), (dir + "/A").c_str()));
    // A missing path makes the answer false rather than an error.
    EXPECT_FALSE(host_same_file((dir + "/a").c_str(), (dir + "/missing").c_str()));
}
