// test_disc_image.cpp -- disc images as CD-ROM drives: images made with xorriso (and .bin/.cue made
// here from them) read through the drive table and the files service, and damaged images refused
#include "platform/drive.h"
#include "platform/fs.h"
#include "platform/linux/disc_image.h"
#include "support/disc_images.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t HANGAR_SIZE = 300001;  // not a whole number of sectors

std::string hangar_bytes()
{
    std::string bytes(HANGAR_SIZE, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>((i * 131 + (i >> 11)) & 255);
    return bytes;
}

// Reads a whole DOS file in uneven pieces, with a seek back and forth on the way; "" when it
// does not open.
std::string read_dos_file(const char* dos)
{
    FsFile* file = fs_open(dos, "rb");
    if (!file)
        return "";
    std::string out;
    char piece[7777];
    if (fs_seek(file, 5000, FS_SEEK_SET) != 0 || fs_seek(file, 0, FS_SEEK_SET) != 0)
        return "seek failed";
    while (size_t n = fs_read(file, piece, sizeof piece))
        out.append(piece, n);
    fs_close(file);
    return out;
}

class DiscImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disc_tool_present())
            GTEST_SKIP() << "xorriso is not installed";
        root = canonical(make_temp_dir("disc"));
        make_path(root + "/tree/cv1/streams");
        std::string hangar = hangar_bytes();
        ASSERT_TRUE(write_file(root + "/tree/cv1/streams/hangar.str", hangar.data(), hangar.size()));
        ASSERT_TRUE(write_file(root + "/tree/cv1/Readme.txt", "readme\n", 7));
        ASSERT_TRUE(disc_make_iso(root + "/tree", "CORVANE1", DISC_ISO_NAMES, root + "/disc.iso"));
    }
    void TearDown() override
    {
        drop_drive_table();
    }

    std::string root;
};

// Every kind of image: the file reads as from the folder, by any case and with or without ";1".
TEST_F(DiscImageTest, EveryKindServesTheDriveAsAFolderWould)
{
    struct Case {
        const char* name;
        DiscNames names;
        int raw;  // 0: the .iso; 1: MODE1/2352 .bin/.cue; 2: MODE2/2352
    } cases[] = {{"iso", DISC_ISO_NAMES, 0},
                 {"joliet", DISC_JOLIET, 0},
                 {"rock", DISC_ROCK_RIDGE, 0},
                 {"mode1", DISC_JOLIET, 1},
                 {"mode2", DISC_ROCK_RIDGE, 2}};
    std::string hangar = hangar_bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string iso = root + "/" + c.name + ".iso";
        ASSERT_TRUE(disc_make_iso(root + "/tree", "CORVANE1", c.names, iso));
        std::string image = iso;
        if (c.raw) {
            image = root + "/" + c.name + ".cue";
            ASSERT_TRUE(disc_make_bin_cue(iso, c.raw == 2, root + "/" + c.name + ".bin", image));
        }
        ASSERT_TRUE(use_drive_table(root, "[d]\ntype = cdrom\nimage = " + image + "\n"));
        EXPECT_EQ(drive_type("d:\\"), DRIVE_CDROM);
        char label[64];
        ASSERT_TRUE(drive_volume_label("d:\\", label, sizeof label));
        EXPECT_STREQ(label, "CORVANE1");
        EXPECT_TRUE(drive_folder_exists("d:\\cv1\\streams\\"));
        EXPECT_TRUE(drive_folder_exists("D:\\CV1\\STREAMS"));
        EXPECT_FALSE(drive_folder_exists("d:\\cv1\\streams\\hangar.str"));
        EXPECT_TRUE(drive_exists("d:\\cv1\\readme.TXT"));
        EXPECT_FALSE(drive_exists("d:\\cv2"));
        EXPECT_TRUE(read_dos_file("d:\\cv1\\streams\\hangar.str") == hangar);
        EXPECT_TRUE(read_dos_file("d:\\CV1\\Streams\\HANGAR.STR;1") == hangar);
        EXPECT_EQ(read_dos_file("d:\\cv1\\..\\cv1\\readme.txt"), "readme\n");
        EXPECT_EQ(fs_open("d:\\cv1\\readme.txt", "wb"), nullptr);  // a disc is read-only
        EXPECT_EQ(fs_open("d:\\cv1", "rb"), nullptr);
        char host[256];
        EXPECT_FALSE(drive_to_host("d:\\cv1\\readme.txt", host, sizeof host));  // nothing on the host to name
    }
}

TEST_F(DiscImageTest, SeeksAndPositionsReadLikeAFile)
{
    ASSERT_TRUE(use_drive_table(root, "[d]\ntype = cdrom\nimage = " + root + "/disc.iso\n"));
    FsFile* file = fs_open("d:\\cv1\\streams\\hangar.str", "rb");
    ASSERT_NE(file, nullptr);
    std::string hangar = hangar_bytes();
    char bytes[3000];
    ASSERT_EQ(fs_seek(file, -100, FS_SEEK_END), 0);
    EXPECT_EQ(fs_read(file, bytes, sizeof bytes), 100u);
    EXPECT_EQ(memcmp(bytes, hangar.data() + HANGAR_SIZE - 100, 100), 0);
    EXPECT_EQ(fs_tell(file), static_cast<int64_t>(HANGAR_SIZE));
    EXPECT_EQ(fs_read(file, bytes, sizeof bytes), 0u);
    ASSERT_EQ(fs_seek(file, 2047, FS_SEEK_SET), 0);
    ASSERT_EQ(fs_seek(file, 2, FS_SEEK_CUR), 0);
    EXPECT_EQ(fs_read(file, bytes, sizeof bytes), sizeof bytes);
    EXPECT_EQ(memcmp(bytes, hangar.data() + 2049, sizeof bytes), 0);
    EXPECT_NE(fs_seek(file, -1, FS_SEEK_SET), 0);
    EXPECT_NE(fs_write(file, bytes, 1), 1u);
    EXPECT_EQ(fs_close(file), 0);
}

// The table names the image; nothing reads it until a path on the drive is asked for, and then
// a missing image is one warning and a drive with no disc, however often it is asked.
TEST_F(DiscImageTest, TableReadsTheImageOnlyWhenAskedAndWarnsOnce)
{
    std::string missing = root + "/later.iso";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(use_drive_table(root, "[e]\ntype = cdrom\nimage = " + missing + "\nlabel = GIVEN\n"));
    EXPECT_EQ(drive_type("e:\\"), DRIVE_CDROM);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    char label[64];
    EXPECT_FALSE(drive_volume_label("e:\\", label, sizeof label));
    EXPECT_FALSE(drive_folder_exists("e:\\cv1"));
    EXPECT_EQ(fs_open("e:\\cv1\\readme.txt", "rb"), nullptr);
    std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warned, "disc image " + missing + ": no such file; the drive has no disc\n");
    // The disc arrives: the table's label wins over the volume identifier.
    ASSERT_EQ(rename((root + "/disc.iso").c_str(), missing.c_str()), 0);
    ASSERT_TRUE(drive_volume_label("e:\\", label, sizeof label));
    EXPECT_STREQ(label, "GIVEN");
    EXPECT_EQ(read_dos_file("e:\\cv1\\readme.txt"), "readme\n");
}

TEST_F(DiscImageTest, TableRefusesAnImageOnAWrongEntry)
{
    std::string iso = root + "/disc.iso";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(use_drive_table(root, "[d]\ntype = fixed\nimage = " + iso + "\n[e]\ntype = cdrom\npath = /\nimage = " +
                                          iso + "\n[f]\ntype = cdrom\nimage = disc.iso\n"));
    std::string warned = testing::internal::GetCapturedStderr();
    for (const char* root_path : {"d:\\", "e:\\", "f:\\"})
        EXPECT_EQ(drive_type(root_path), DRIVE_NO_ROOT_DIR) << root_path;
    EXPECT_NE(warned.find("[d] an image needs type = cdrom"), std::string::npos) << warned;
}

// An image replaced while it is in use: a file already open keeps reading the disc it was opened
// on, and the next lookup sees the new disc.
TEST_F(DiscImageTest, ReplacedImageIsReadAfresh)
{
    std::string iso = root + "/disc.iso";
    ASSERT_TRUE(use_drive_table(root, "[d]\ntype = cdrom\nimage = " + iso + "\n"));
    FsFile* old_file = fs_open("d:\\cv1\\readme.txt", "rb");
    ASSERT_NE(old_file, nullptr);
    ASSERT_TRUE(write_file(root + "/tree/cv1/Readme.txt", "second disc\n", 12));
    ASSERT_TRUE(disc_make_iso(root + "/tree", "CORVANE2", DISC_ISO_NAMES, root + "/next.iso"));
    ASSERT_EQ(rename((root + "/next.iso").c_str(), iso.c_str()), 0);
    char label[64];
    ASSERT_TRUE(drive_volume_label("d:\\", label, sizeof label));
    EXPECT_STREQ(label, "CORVANE2");
    EXPECT_EQ(read_dos_file("d:\\cv1\\readme.txt"), "second disc\n");
    char bytes[16] = {};
    EXPECT_EQ(fs_read(old_file, bytes, sizeof bytes), 7u);
    EXPECT_STREQ(bytes, "readme\n");
    fs_close(old_file);
}

// ---- Damaged images ----

// The offset of the directory record that names the folder CV1 in the image's root folder.
size_t cv1_record(const std::string& iso)
{
    for (size_t at = 33; at + 3 < iso.size(); at++) {
        if (iso.compare(at - 1, 4,
                        "\x03"
                        "CV1") == 0 &&
            (iso[at - 33 + 25] & 2))
            return at - 33;
    }
    return 0;
}

void put_both_endian(std::string* iso, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        (*iso)[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
        (*iso)[at + 7 - static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
}

TEST_F(DiscImageTest, DamagedImagesAreNoDisc)
{
    std::string good = slurp(root + "/disc.iso");
    size_t record = cv1_record(good);
    ASSERT_NE(record, 0u);
    const size_t root_record = 16 * 2048 + 156;  // the root folder's record in the volume descriptor
    std::string outside = good, loop = good, long_name = good;
    long_name[record + 32] = static_cast<char>(200);  // a name longer than its record
    put_both_endian(&outside, record + 2, 0x7fffff00);
    put_both_endian(&loop, record + 2,
                    static_cast<uint8_t>(good[root_record + 2]) | static_cast<uint8_t>(good[root_record + 3]) << 8);
    put_both_endian(&loop, record + 10, 2048);
    ASSERT_TRUE(disc_make_bin_cue(root + "/disc.iso", false, root + "/gone.bin", root + "/gone.cue"));
    ASSERT_EQ(unlink((root + "/gone.bin").c_str()), 0);
    struct Case {
        const char* name;
        std::string bytes;  // written to the file unless it is made otherwise
        const char* problem;
    } cases[] = {
        {"truncated.iso", good.substr(0, 17 * 2048), "a directory record points outside the image"},
        {"cut.iso", good.substr(0, 8 * 2048), "no ISO 9660 volume in it"},
        {"outside.iso", outside, "a directory record points outside the image"},
        {"loop.iso", loop, "a directory loop"},
        {"long_name.iso", long_name, "a damaged directory record"},
        {"empty.iso", "", "empty"},
        {"gone.cue", "-", "not an image libcdio reads (a damaged .cue, or a missing .bin)"},
        {"huge.iso", "-", "no ISO 9660 volume in it"},
        {"huge.cue", std::string(2 << 20, ' '), "too large for a cue sheet"},
        {"noise.nrg", std::string(70000, 'x'), "not an image libcdio reads"},
        {"folder.iso", "-", "not a regular file"},
    };
    ASSERT_TRUE(write_file(root + "/huge.iso", "", 0));
    ASSERT_EQ(truncate((root + "/huge.iso").c_str(), int64_t(64) << 30), 0);  // sparse: 64 GiB of nothing
    make_path(root + "/folder.iso");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = root + "/" + c.name;
        if (c.bytes != "-") {
            ASSERT_TRUE(write_file(path, c.bytes.data(), c.bytes.size()));
        }
        std::string problem, notice;
        EXPECT_EQ(disc_image_open(path, &problem, &notice), nullptr);
        EXPECT_EQ(problem, c.problem);
    }
}

// A truncated image whose folders survive: the disc is there, with one warning, and the file that
// lay past the end reads short (the Streamer plays that as a read error).
TEST_F(DiscImageTest, TruncatedFileReadsShort)
{
    std::string good = slurp(root + "/disc.iso");
    std::string cut = good.substr(0, good.size() - 100 * 2048);
    ASSERT_TRUE(write_file(root + "/cut.iso", cut.data(), cut.size()));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(use_drive_table(root, "[d]\ntype = cdrom\nimage = " + root + "/cut.iso\n"));
    std::string read = read_dos_file("d:\\cv1\\streams\\hangar.str");
    EXPECT_EQ(read_dos_file("d:\\cv1\\readme.txt"), "readme\n");
    std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_LT(read.size(), HANGAR_SIZE);
    EXPECT_TRUE(hangar_bytes().compare(0, read.size(), read) == 0);
    EXPECT_EQ(warned,
              "disc image " + root + "/cut.iso: the image is truncated: /CV1/STREAMS/HANGAR.STR;1 lies past its end\n");
}

}  // namespace
