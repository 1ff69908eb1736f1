// test_stream_folder.cpp -- finding the stream folder on discs and beside the game data
#include "launchpad/stream_folder.h"
#include "platform/drive.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A drive table over a fresh temporary folder: c: fixed, and for each letter of `drives` a drive
// at <root>/<letter> (lower case: a CD-ROM drive labelled DISC_<LETTER>, upper case: fixed). A
// CD-ROM drive whose folder is not made holds no disc.
class StreamFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = drive_table_unavailable())
            GTEST_SKIP() << why;
    }
    void TearDown() override
    {
        drop_drive_table();
    }

    void make_drives(const char* drives, const std::vector<const char*>& folders, const char* cwd)
    {
        root = canonical(make_temp_dir("streams"));
        ASSERT_FALSE(root.empty());
        make_path(root + "/c");
        std::string table = "[c]\npath = " + root + "/c\n";
        for (const char* d = drives; *d; d++) {
            char letter = static_cast<char>(tolower(*d));
            bool cdrom = letter == *d;
            table += std::string("[") + letter + "]\npath = " + root + "/" + letter +
                     "\ntype = " + (cdrom ? "cdrom" : "fixed") + "\nlabel = DISC_" +
                     static_cast<char>(toupper(letter)) + "\n";
        }
        for (const char* f : folders)
            make_path(root + "/" + f);
        ASSERT_TRUE(use_drive_table(root, table));
        ASSERT_TRUE(drive_set_cwd(cwd)) << cwd;
    }

    std::string root;
    SavedWorkingFolder saved_cwd;
};

TEST_F(StreamFolderTest, FindsTheFolderOnDiscOrDisk)
{
    struct Case {
        const char* what;
        const char* drives;
        std::vector<const char*> folders;
        const char* cwd;
        int game;
        const char* expect;  // null: nothing found
    } cases[] = {
        {"two discs: the lower letter", "ed", {"d/cv1/streams", "e/cv1/streams"}, "c:\\", 0, "d:\\cv1\\streams\\"},
        {"disc over disk", "e", {"e/CV1/STREAMS", "c/play/streams"}, "c:\\play", 0, "e:\\cv1\\streams\\"},
        {"second game's folder", "d", {"d/cv1/streams", "d/cv2/streams"}, "c:\\", 7, "d:\\cv2\\streams\\"},
        {"disc without the game's folder",
         "d",
         {"d/cv1/streams", "c/play/streams"},
         "c:\\play",
         1,
         "c:\\play\\streams\\"},
        {"drive without a disc", "d", {"c/play"}, "c:\\play", 0, nullptr},
        {"empty drive passed over", "de", {"e/cv1/streams"}, "c:\\", 0, "e:\\cv1\\streams\\"},
        {"fixed drives are not discs", "F", {"f/cv1/streams"}, "c:\\", 0, nullptr},
        {"streams inside the working folder", "", {"c/play/streams"}, "c:\\play", 0, "c:\\play\\streams\\"},
        {"working folder at the root", "", {"c/streams"}, "c:\\", 0, "c:\\\\streams\\"},
        {"gamedat: streams beside it",
         "",
         {"c/play/gamedat/streams", "c/play/streams"},
         "c:\\play\\gamedat",
         0,
         "c:\\play\\gamedat\\..\\streams\\"},
        {"gamedat: only one level up", "", {"c/play/gamedat/streams"}, "c:\\play\\gamedat", 0, nullptr},
        {"GAMEDAT is not the marker",
         "",
         {"c/play/GAMEDAT/streams"},
         "c:\\play\\GAMEDAT",
         0,
         "c:\\play\\GAMEDAT\\streams\\"},
        {"GAMEDAT does not look beside", "", {"c/play/GAMEDAT", "c/play/streams"}, "c:\\play\\GAMEDAT", 0, nullptr},
        {"marker inside a longer name",
         "",
         {"c/gamedata/x", "c/gamedata/streams"},
         "c:\\gamedata\\x",
         0,
         "c:\\gamedata\\x\\..\\streams\\"},
    };
    for (const Case& c : cases) {
        make_drives(c.drives, c.folders, c.cwd);
        std::string before = working_folder();
        const char* found = find_stream_folder(c.game);
        EXPECT_STREQ(found, c.expect) << c.what;
        EXPECT_EQ(working_folder(), before) << c.what;
    }
}

TEST_F(StreamFolderTest, DiscLabelsAndFolders)
{
    make_drives("deF", {"d/cv1/streams", "e/cv1/streams", "f/cv1/streams"}, "c:\\");
    std::string before = working_folder();
    struct Case {
        const char* label;
        const char* folder;
        char letter;
    } cases[] = {
        {"<anydisc>", "\\cv1\\streams\\", 'd'}, {"DISC_E", "\\cv1\\streams\\", 'e'},
        {"disc_e", "\\cv1\\streams\\", 0},  // labels compare case-sensitively
        {"DISC_F", "\\cv1\\streams\\", 0},  // a fixed drive is no disc
        {"<anydisc>", "\\cv2\\streams\\", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_disc_drive(c.label, c.folder), c.letter) << c.label << " " << c.folder;
    EXPECT_EQ(drive_has_folder('d', "\\CV1\\streams\\"), 1);
    EXPECT_EQ(drive_has_folder('d', "\\cv2\\"), 0);
    EXPECT_EQ(drive_has_folder('q', "\\"), 0);
    EXPECT_EQ(working_folder(), before);
}

TEST_F(StreamFolderTest, FullPaths)
{
    make_drives("de", {"e/cv1/streams", "c/streams"}, "c:\\");
    EXPECT_STREQ(stream_file_path(0, "hangar.str"), "e:\\cv1\\streams\\hangar.str");
    const char* first = stream_file_path(0, "engage.str");
    EXPECT_STREQ(stream_file_path(1, "x.str"), "c:\\\\streams\\x.str");
    EXPECT_STREQ(first, "e:\\cv1\\streams\\engage.str");  // each game keeps its own path
    // A path longer than the host's longest is not formed.
    EXPECT_EQ(stream_file_path(0, std::string(DRIVE_PATH_SIZE, 'a').c_str()), nullptr);
}

// Host folders are often deeper than the old texts' 128 or 256 characters: the music beside them
// is still found, under z: (the host's root) as under a drive of the table.
TEST_F(StreamFolderTest, DeepWorkingFolders)
{
    for (size_t depth : {150, 300, 1500}) {
        std::string deep = "c";
        while (deep.size() < depth)
            deep += "/" + std::string(60, 'd');
        make_drives("", {(deep + "/streams").c_str()}, "c:\\");
        ASSERT_EQ(chdir((root + "/" + deep).c_str()), 0) << depth;
        std::string before = working_folder();
        const char* path = stream_file_path(0, "hangar.str");
        ASSERT_NE(path, nullptr) << depth;
        char host[PATH_MAX];
        ASSERT_TRUE(drive_to_host(path, host, sizeof host)) << depth;
        EXPECT_EQ(std::string(host), root + "/" + deep + "/streams/hangar.str") << depth;
        EXPECT_EQ(working_folder(), before) << depth;

        drop_drive_table();  // z: only: the whole host path becomes the DOS path
        const char* z_path = stream_file_path(0, "hangar.str");
        ASSERT_NE(z_path, nullptr) << depth;
        EXPECT_EQ(std::string(z_path, 2), "z:") << depth;
    }
}

// A lookup reads the drive table once: a faulty line in the drive-table file is told once per lookup.
TEST_F(StreamFolderTest, OneTableReadPerLookup)
{
    make_drives("d", {"d/cv1/streams"}, "c:\\");
    std::string table = "[c]\npath = " + root + "/c\n[d]\npath = " + root + "/d\ntype = cdrom\nbroken line\n";
    ASSERT_TRUE(write_file(root + "/drives", table.data(), table.size()));
    testing::internal::CaptureStderr();
    const char* found = find_stream_folder(0);
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(found, "d:\\cv1\\streams\\");
    size_t reads = 0;
    for (size_t at = told.find("error on line"); at != std::string::npos; at = told.find("error on line", at + 1))
        reads++;
    EXPECT_EQ(reads, 1u) << told;
}

// A disc inserted, an image mounted or a drive-table line added after the first lookup is seen
// by the next one, with nothing reloaded by the caller.
TEST_F(StreamFolderTest, DiscsThatComeLater)
{
    make_drives("d", {"c/play"}, "c:\\play");
    std::string mounts = root + "/mountinfo";
    std::string no_disc = "21 1 0:20 / /proc rw - proc proc rw\n";
    ASSERT_TRUE(write_file(mounts, no_disc.data(), no_disc.size()));
    ASSERT_TRUE(use_mount_table(mounts));
    EXPECT_EQ(find_stream_folder(0), nullptr);

    // A disc in the drive of the table.
    make_path(root + "/d/cv1/streams");
    EXPECT_STREQ(find_stream_folder(0), "d:\\cv1\\streams\\");

    // A new line in the drive-table file, ahead of d: in letter order.
    make_path(root + "/b/cv2/streams");
    std::string table = "[c]\npath = " + root + "/c\n[d]\npath = " + root + "/d\ntype = cdrom\n" +
                        "[b]\npath = " + root + "/b\ntype = cdrom\n";
    ASSERT_TRUE(write_file(root + "/drives", table.data(), table.size()));
    EXPECT_STREQ(find_stream_folder(1), "b:\\cv2\\streams\\");

    // An image mounted: it takes the first free letter from d: on, here e:.
    make_path(root + "/image/cv2/streams");
    std::string mounted = no_disc + "30 1 7:0 / " + root + "/image ro - iso9660 /dev/loop7 ro\n";
    ASSERT_TRUE(write_file(mounts, mounted.data(), mounted.size()));
    ASSERT_EQ(rename((root + "/b").c_str(), (root + "/b-ejected").c_str()), 0);
    EXPECT_STREQ(find_stream_folder(1), "e:\\cv2\\streams\\");
}

}  // namespace
