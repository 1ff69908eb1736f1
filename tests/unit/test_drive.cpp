// test_drive.cpp -- the drive table and the mapping of DOS paths onto temporary folders
#include "platform/drive.h"
#include "platform/linux/linux_host.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// c: fixed, d: a disc, e: a CD drive without a disc, f: a folder inside c:; two faulty entries.
class DriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = canonical(make_temp_dir("drive"));
        ASSERT_FALSE(root.empty());
        make_path(root + "/c/Games/CV2");
        make_path(root + "/c/MIX");
        make_path(root + "/c/mix");
        make_path(root + "/d/CV1/Streams");
        ASSERT_TRUE(write_file(root + "/c/Games/CV2/Data.txt", "x", 1));
        ASSERT_TRUE(write_file(root + "/d/CV1/Streams/Hangar.str", "x", 1));
        std::string table = "[c]\ntype = fixed\npath = " + root + "/c\n" + "[D]\ntype = cdrom\npath = " + root +
                            "/d/\nlabel = CORVANE1\n" + "[e:]\ntype = cdrom\npath = " + root + "/nodisc\n" +
                            "[f]\npath = " + root + "/c/Games\n" + "[g]\npath = relative/folder\n" +
                            "[h]\ntype = floppy\npath = /\n";
        ASSERT_TRUE(use_drive_table(root, table));
    }
    void TearDown() override
    {
        drop_drive_table();
    }

    // The host path of a DOS path, with the temporary root written as "@"; "" when refused.
    std::string host_of(const char* dos)
    {
        char host[PATH_MAX];
        if (!drive_to_host(dos, host, sizeof host))
            return "";
        std::string h = host;
        return h.compare(0, root.size(), root) == 0 ? "@" + h.substr(root.size()) : h;
    }

    std::string root;
    SavedWorkingFolder saved_cwd;
};

TEST_F(DriveTest, MapsAbsoluteDosPaths)
{
    struct Case {
        const char* dos;
        const char* host;
    } cases[] = {
        {"c:\\Games\\CV2\\Data.txt", "@/c/Games/CV2/Data.txt"},
        {"C:\\GAMES\\cv2\\data.TXT", "@/c/Games/CV2/Data.txt"},  // case-insensitive fallback
        {"c:/games//cv2/./data.txt", "@/c/Games/CV2/Data.txt"},  // both separators, "." dropped
        {"c:\\games\\cv2\\..\\cv2\\data.txt", "@/c/Games/CV2/Data.txt"},
        {"c:\\games\\..\\..\\..\\games", "@/c/Games"},          // ".." stops at the drive's folder
        {"c:\\mix", "@/c/mix"},                                 // exact match first
        {"c:\\Mix", "@/c/MIX"},                                 // else the first in byte order
        {"c:\\Games\\new file.txt", "@/c/Games/new file.txt"},  // missing names kept as given
        {"c:\\", "@/c"},
        {"d:\\cv1\\streams\\hangar.str", "@/d/CV1/Streams/Hangar.str"},
        {"f:\\CV2\\", "@/c/Games/CV2"},
        {"z:\\", "/"},
        {"q:\\x", ""},              // unmapped letter
        {"g:\\", ""},               // relative folder in the table
        {"h:\\", ""},               // unknown type in the table
        {"\\\\server\\share", ""},  // no network names
        {"", ""},
        {"c:\\a*b", ""},
        {"c:\\Games\\x:y", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_of(c.dos), c.host) << c.dos;
}

TEST_F(DriveTest, MapsRelativePathsFromTheWorkingFolder)
{
    ASSERT_TRUE(drive_set_cwd("d:\\cv1"));
    struct Case {
        const char* dos;
        const char* host;
    } cases[] = {
        {".\\streams\\hangar.str", "@/d/CV1/Streams/Hangar.str"},
        {"streams", "@/d/CV1/Streams"},
        {"..", "@/d"},
        {"..\\..\\..", "@/d"},
        {"\\cv1", "@/d/CV1"},              // rooted on the current drive
        {"d:streams", "@/d/CV1/Streams"},  // drive-relative on the current drive
        {"c:games", "@/c/Games"},          // another drive starts at its root
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_of(c.dos), c.host) << c.dos;
}

TEST_F(DriveTest, WorkingFolderAndHostToDos)
{
    char dos[256];
    ASSERT_TRUE(drive_set_cwd("C:\\GAMES\\cv2\\"));
    EXPECT_EQ(working_folder(), root + "/c/Games/CV2");
    ASSERT_TRUE(drive_get_cwd(dos, sizeof dos));
    EXPECT_STREQ(dos, "f:\\CV2");  // f: is the longer prefix

    EXPECT_FALSE(drive_set_cwd("c:\\Games\\CV2\\Data.txt"));
    EXPECT_FALSE(drive_set_cwd("c:\\nowhere"));
    EXPECT_FALSE(drive_set_cwd("q:\\"));
    ASSERT_TRUE(drive_get_cwd(dos, sizeof dos));
    EXPECT_STREQ(dos, "f:\\CV2");

    struct Case {
        std::string host;
        const char* dos;
    } cases[] = {
        {root + "/c", "c:\\"},        {root + "/c/mix", "c:\\mix"}, {root + "/d/CV1", "d:\\CV1"}, {"/", "z:\\"},
        {"/usr/lib", "z:\\usr\\lib"}, {"relative/x", nullptr},      {root + "/c/a\\b", nullptr},  // a host name that no
                                                                                                  // DOS path can name
    };
    for (const Case& c : cases) {
        bool mapped = drive_from_host(c.host.c_str(), dos, sizeof dos);
        EXPECT_EQ(mapped, c.dos != nullptr) << c.host;
        if (mapped && c.dos) {
            EXPECT_STREQ(dos, c.dos) << c.host;
        }
    }
}

TEST_F(DriveTest, OutputsThatDoNotFitAreRefusedUnwritten)
{
    char buf[16];
    memset(buf, '#', sizeof buf);
    EXPECT_FALSE(drive_to_host("c:\\Games\\CV2\\Data.txt", buf, 8));
    EXPECT_FALSE(drive_from_host((root + "/d/CV1/Streams").c_str(), buf, 8));
    EXPECT_FALSE(drive_volume_label("d:\\", buf, 8));  // "CORVANE1" needs 9
    for (size_t i = 8; i < sizeof buf; i++)
        EXPECT_EQ(buf[i], '#');
    EXPECT_TRUE(drive_volume_label("d:\\", buf, 9));
    EXPECT_STREQ(buf, "CORVANE1");
}

TEST_F(DriveTest, TypesLabelsAndExistence)
{
    struct Case {
        const char* root;
        int type;
        const char* label;  // null: no label can be read
    } cases[] = {
        {"c:\\", DRIVE_FIXED, ""},        {"D:\\", DRIVE_CDROM, "CORVANE1"},    {"e:\\", DRIVE_CDROM, nullptr},
        {"z:\\", DRIVE_FIXED, ""},        {"q:\\", DRIVE_NO_ROOT_DIR, nullptr}, {"g:", DRIVE_NO_ROOT_DIR, nullptr},
        {"", DRIVE_NO_ROOT_DIR, nullptr},
    };
    for (const Case& c : cases) {
        char label[256];
        EXPECT_EQ(drive_type(c.root), c.type) << c.root;
        bool read = drive_volume_label(c.root, label, sizeof label);
        EXPECT_EQ(read, c.label != nullptr) << c.root;
        if (read && c.label) {
            EXPECT_STREQ(label, c.label) << c.root;
        }
    }
    EXPECT_TRUE(drive_exists("c:\\games\\cv2\\DATA.TXT"));
    EXPECT_TRUE(drive_exists("c:\\games"));
    EXPECT_FALSE(drive_exists("c:\\games\\missing.txt"));
    EXPECT_FALSE(drive_exists("e:\\"));
    EXPECT_TRUE(drive_folder_exists("d:\\cv1\\streams\\"));
    EXPECT_FALSE(drive_folder_exists("d:\\cv1\\streams\\hangar.str"));
}

// A value longer than the parser's lines is taken whole; one longer than a host path may be is
// refused with its own line named, and only its drive is left out.
TEST_F(DriveTest, LongValuesAreTakenWholeOrRefused)
{
    std::string deep = root;
    while (deep.size() < root.size() + 300)
        deep += "/" + std::string(40, 'x');
    make_path(deep);
    std::string too_long = "/" + std::string(PATH_MAX, 'y');
    std::string table = "[i]\ntype = cdrom\npath = " + deep + "  ; a comment\nlabel = " + std::string(250, 'L') +
                        "\n[j]\npath = " + too_long + "\n[k]\npath = " + root + "/c\n[" + std::string(300, 's') +
                        "]\npath = /\n";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(use_drive_table(root, table));
    drive_reload();
    std::string said = testing::internal::GetCapturedStderr();
    char host[PATH_MAX * 2];
    ASSERT_TRUE(drive_to_host("i:\\", host, sizeof host));
    EXPECT_EQ(std::string(host), deep) << "a 300-character path is used whole";
    char label[300];
    ASSERT_TRUE(drive_volume_label("i:\\", label, sizeof label));
    EXPECT_EQ(std::string(label), std::string(250, 'L'));
    EXPECT_EQ(drive_type("j:\\"), DRIVE_NO_ROOT_DIR) << "a path longer than PATH_MAX is refused, not cut";
    EXPECT_NE(said.find("line 6: [j] path is longer than a host path may be"), std::string::npos) << said;
    EXPECT_NE(said.find("line 9: the section name is too long; its keys are left out"), std::string::npos) << said;
    EXPECT_EQ(drive_type("k:\\"), DRIVE_FIXED) << "the drives after it are read";
    for (size_t start = 0, end; start < said.size(); start = end + 1) {
        end = said.find('\n', start);
        EXPECT_LT(end - start, 300u) << "a warning longer than a line";
    }
}

// Disc images and optical drives in a mount table take the free letters from d: in mount order;
// the label is read from the volume itself (here an ISO 9660 image file standing for the device).
TEST_F(DriveTest, OpticalMediaFromTheMountTable)
{
    std::string image(19 * 2048, '\0');
    const char pvd[] = "\x01"
                       "CD001"
                       "\x01";
    image.replace(16 * 2048, 7, pvd, 7);
    std::string volume = "CV DISC 1";
    volume.resize(32, ' ');
    image.replace(16 * 2048 + 40, 32, volume);
    const char end[] = "\xff"
                       "CD001"
                       "\x01";
    image.replace(17 * 2048, 7, end, 7);
    ASSERT_TRUE(write_file(root + "/disc.iso", image.data(), image.size()));
    const char* media[] = {"m1", "m2", "m 3", "m4"};
    for (const char* m : media)
        make_path(root + "/" + m);
    std::string mounts = "21 1 0:20 / /proc rw - proc proc rw\n"
                         "30 1 7:0 / " +
                         root + "/m1 ro - iso9660 " + root +
                         "/disc.iso ro\n"
                         "31 1 8:1 / " +
                         root +
                         "/m4 rw - ext4 /dev/sda1 rw\n"
                         "32 1 7:1 / " +
                         root +
                         "/m2 ro - udf /dev/loop9 ro\n"
                         "33 1 7:2 / " +
                         root + "/m\\0403 ro - iso9660 /dev/loop10 ro\n";
    ASSERT_TRUE(write_file(root + "/mountinfo", mounts.data(), mounts.size()));
    drive_use_mount_table((root + "/mountinfo").c_str());

    // The table file took c:, d:, e: and f:; g: and h: fail there and stay free.
    struct Case {
        const char* root;
        const char* host;  // under the temporary root
        const char* label;
    } cases[] = {{"g:\\", "/m1", "CV DISC 1"}, {"h:\\", "/m2", ""}, {"i:\\", "/m 3", ""}};
    for (const Case& c : cases) {
        char label[64];
        EXPECT_EQ(drive_type(c.root), DRIVE_CDROM) << c.root;
        ASSERT_TRUE(drive_volume_label(c.root, label, sizeof label)) << c.root;
        EXPECT_STREQ(label, c.label) << c.root;
        std::string dos = std::string(c.root) + "x";
        EXPECT_EQ(host_of(dos.c_str()), std::string("@") + c.host + "/x") << c.root;
    }
    EXPECT_EQ(drive_type("d:\\"), DRIVE_CDROM);
    EXPECT_EQ(host_of("d:\\"), "@/d");  // the table file's letter stays
    EXPECT_EQ(drive_type("j:\\"), DRIVE_NO_ROOT_DIR);
}

// The table is read afresh while another thread (the Streamer's, in the launcher) maps paths:
// every mapping sees one whole table, the old or the new, never a mixture or a freed one.
TEST_F(DriveTest, ReloadWhileAnotherThreadMaps)
{
    make_path(root + "/one");
    make_path(root + "/two");
    const std::string tables[2] = {"[q]\npath = " + root + "/one\nlabel = ONE\n",
                                   "[q]\npath = " + root + "/two\nlabel = TWO\n[r]\npath = " + root + "\n"};
    ASSERT_TRUE(use_drive_table(root, tables[0]));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, mapped{0};
    std::thread mapper([&] {
        while (!done.load()) {
            char host[PATH_MAX];
            bool ok = drive_to_host("q:\\music\\x.str", host, sizeof host);
            std::string h = ok ? host : "";
            if (h != root + "/one/music/x.str" && h != root + "/two/music/x.str")
                torn++;
            mapped++;
        }
    });
    for (int i = 0; i < 200 || mapped.load() < 100; i++) {
        const std::string& t = tables[i % 2];
        ASSERT_TRUE(write_file(root + "/drives", t.data(), t.size()));
        drive_reload();
    }
    done = true;
    mapper.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
