// test_games_folder.cpp -- launchpad's options and the folder it works in from the menu: the
// remembered folder, the chooser (a double here) and where it starts, what is remembered
#include "launchpad/cd_image.h"
#include "launchpad/command_line.h"
#include "launchpad/games_folder.h"
#include "platform/cfg.h"
#include "platform/drive.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(LaunchpadOptions, EachCommandLineRunsOrEndsWithItsStatus)
{
    struct Case {
        std::vector<const char*> args;
        // Status 0 means help or version; status 2 means a usage error.
        int status;  // -1: the launcher runs
        LaunchpadStart start;
        const char* folder;
        // Cases that don't name an image or --no-cd get these defaults.
        const char* cd_image = nullptr;
        bool forget_cd_image = false;
    };
    const Case cases[] = {
        {{}, -1, LAUNCHPAD_HERE, nullptr},
        {{"--folder", "/games"}, -1, LAUNCHPAD_FOLDER, "/games"},
        {{"--menu"}, -1, LAUNCHPAD_MENU, nullptr},
        {{"--choose-folder"}, -1, LAUNCHPAD_CHOOSE, nullptr},
        {{"--help"}, 0, LAUNCHPAD_HERE, nullptr},
        {{"--version"}, 0, LAUNCHPAD_HERE, nullptr},
        {{"--folder"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--folder", ""}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--menu", "--folder", "/games"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--help", "--version"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"/games"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"-h"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--cd", "disc.cue"}, -1, LAUNCHPAD_HERE, nullptr, "disc.cue"},
        {{"--folder", "/games", "--cd", "/d.iso"}, -1, LAUNCHPAD_FOLDER, "/games", "/d.iso"},
        {{"--menu", "--cd", "/d.iso"}, -1, LAUNCHPAD_MENU, nullptr, "/d.iso"},
        {{"--menu", "--no-cd"}, -1, LAUNCHPAD_MENU, nullptr, nullptr, true},
        {{"--cd"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--cd", ""}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--no-cd"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--cd", "/d.iso", "--menu"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--menu", "--no-cd", "--cd", "/d.iso"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--bogus"}, 2, LAUNCHPAD_HERE, nullptr},
        {{"--choose-folder", "/games"}, 2, LAUNCHPAD_HERE, nullptr},
    };
    for (const Case& c : cases) {
        // argv[0] is the program name; the arguments to test follow it.
        std::vector<char*> argv{const_cast<char*>("launchpad")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        LaunchpadOptions options;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Returns -1 to go on running; options is filled in only then.
        int status = command_line_read((int)argv.size(), argv.data(), &options);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // The first argument labels any failure and must appear in the first line of a usage
        // error.
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(c.status, status) << shown;
        if (status == -1) {
            EXPECT_EQ(c.start, options.start) << shown;
            // EXPECT_STREQ passes when both sides are null, as for cases with no folder.
            EXPECT_STREQ(c.folder, options.folder) << shown;
            EXPECT_STREQ(c.cd_image, options.cd_image) << shown;
            EXPECT_EQ(c.forget_cd_image, options.forget_cd_image) << shown;
        }
        // Help and version on standard output, a usage error on standard error after a line
        // that names the argument it did not take, else silence.
        EXPECT_EQ(status == 0, !out.empty()) << shown;
        EXPECT_EQ(status == 2, err.find("\nusage: launchpad") != std::string::npos) << shown;
        if (status == 2) {
            // The error starts with "launchpad: " and, for an argument that doesn't start with
            // '-', such as "/games", continues with "unexpected argument ".
            EXPECT_EQ(0u, err.find(std::string("launchpad: ") + (shown[0] == '-' ? "" : "unexpected argument ")))
                << err;
            EXPECT_NE(std::string::npos, err.substr(0, err.find('\n')).find(shown)) << err;
        }
    }
}

// The chooser's double: records where it was opened and answers with `answer` (empty: cancel),
// or first with the folders of `answers_before`, one per call.
struct ChooserRun {
    // Calls counted so tests can tell whether the chooser was opened.
    int calls = 0;
    std::string start;
    // Every start, in call order, for the tests that ask more than once.
    std::vector<std::string> starts;
    std::string answer;
    std::vector<std::string> answers_before;
} chooser;

// The first parameter is ignored.
bool choose(const char*, const char* start, char* folder, size_t size)
{
    chooser.calls++;
    // A null start is recorded as an empty string.
    chooser.start = start ? start : "";
    chooser.starts.push_back(chooser.start);
    std::string answer = chooser.answer;
    // Queued answers are given first, front first; after them every call gets answer.
    if (!chooser.answers_before.empty()) {
        answer = chooser.answers_before.front();
        chooser.answers_before.erase(chooser.answers_before.begin());
    }
    // An answer too long for the buffer, counting its terminator, is treated like an empty one: as
    // a cancel.
    if (answer.empty() || answer.size() >= size)
        return false;
    strcpy(folder, answer.c_str());
    return true;
}

// A home of config folder, record and drive table; c: is root/c, where the record says the
// collection was installed (c:\Corvane\), which holds no game; root/games is another folder,
// which holds one (TS2.EXE: found as the dialog finds ts2.exe).
class GamesFolderTest : public ::testing::Test {
protected:
    std::string root;
    SavedWorkingFolder saved_cwd;
    // Taken when the fixture is constructed, before SetUp, so tests can check that a failed or
    // cancelled run leaves the working folder alone.
    std::string started_in = working_folder();
    void SetUp() override
    {
        if (const char* why = drive_table_unavailable())
            GTEST_SKIP() << why;
        root = make_temp_dir("games-folder");
        ASSERT_FALSE(root.empty());
        for (const char* dir : {"/config", "/c", "/c/Corvane", "/games", "/home"})
            ASSERT_TRUE(make_folder(root + dir));
        ASSERT_TRUE(write_file(root + "/games/TS2.EXE", "MZ", 2));
        // Only c: is mapped, to root/c.
        ASSERT_TRUE(use_drive_table(root, "[c]\ntype = fixed\npath = " + root + "/c\n"));
        // Settings, the registry file and home are all redirected into root. HOME is saved so
        // TearDown can restore it.
        set_env("XDG_CONFIG_HOME", (root + "/config").c_str());
        set_env("CORVANE_REGISTRY", (root + "/registry.reg").c_str());
        saved_home = getenv("HOME") ? getenv("HOME") : "";
        set_env("HOME", (root + "/home").c_str());
        chooser = ChooserRun();
        // The menu code calls this double instead of a real chooser.
        games_folder_chooser = choose;
    }
    void TearDown() override
    {
        // Drops any disc image the disc tests attached before the drive table goes.
        drive_use_disc_image(nullptr);
        drop_drive_table();
        set_env("CORVANE_REGISTRY", nullptr);
        set_env("HOME", saved_home.c_str());
    }
    std::string saved_home;
    // A REGEDIT4 file doubles each backslash in its values, so callers pass "c:\\\\Corvane\\\\"
    // for c:\Corvane\.
    void write_record(const char* installed_to)
    {
        std::string text = std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Brenlow\\CV: "
                                       "Mivosa Saga]\n\"Installed To:\"=\"") +
                           installed_to + "\"\n";
        ASSERT_TRUE(write_file(root + "/registry.reg", text.data(), text.size()));
    }
    // Writes the remembered folder straight into the settings folder, as an earlier run would
    // have.
    void remember(const std::string& text)
    {
        ASSERT_TRUE(make_folder(root + "/config/corvane"));
        ASSERT_TRUE(write_file(root + "/config/corvane/games-folder", text.data(), text.size()));
    }
    std::string remembered()
    {
        return slurp(root + "/config/corvane/games-folder");
    }
};

TEST_F(GamesFolderTest, TheRememberedFolderIsEnteredWithoutAsking)
{
    remember(root + "/games\n");
    // -1 means go on to the launcher, here with the remembered folder as the working folder.
    EXPECT_EQ(-1, games_folder_from_menu(false));
    EXPECT_EQ(0, chooser.calls);
    EXPECT_EQ(root + "/games", working_folder());
}

TEST_F(GamesFolderTest, TheFirstTimeAsksFromTheInstalledFolderAndRemembersTheAnswer)
{
    write_record("c:\\\\Corvane\\\\");
    chooser.answer = root + "/games";
    EXPECT_EQ(-1, games_folder_from_menu(false));
    EXPECT_EQ(1, chooser.calls);
    EXPECT_EQ(root + "/c/Corvane", chooser.start);
    EXPECT_EQ(root + "/games", working_folder());
    EXPECT_EQ(root + "/games\n", remembered());
    struct stat st;
    ASSERT_EQ(0, stat((root + "/config/corvane").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u) << "the settings folder is the user's alone";

    // The next start takes it without asking.
    EXPECT_EQ(-1, games_folder_from_menu(false));
    // Still one call: the second start took the remembered folder without opening the chooser.
    EXPECT_EQ(1, chooser.calls);
}

TEST_F(GamesFolderTest, WhereTheChooserStarts)
{
    struct Case {
        const char* record;       // null: no record file
        bool start_is_installed;  // else the home folder
    };
    const Case cases[] = {
        {nullptr, false},
        {"c:\\\\Corvane\\\\", true},
        {"c:\\\\Missing\\\\", false},  // the installed folder is gone
        {"q:\\\\Corvane\\\\", false},  // a letter the drive table does not map
    };
    for (const Case& c : cases) {
        // Each case starts without a record file and writes one only if it has one.
        unlink((root + "/registry.reg").c_str());
        if (c.record)
            write_record(c.record);
        // No answer is set, so the chooser cancels and the run ends with 0.
        chooser = ChooserRun();
        EXPECT_EQ(0, games_folder_from_menu(false)) << (c.record ? c.record : "no record");
        EXPECT_EQ(c.start_is_installed ? root + "/c/Corvane" : root + "/home", chooser.start)
            << (c.record ? c.record : "no record");
    }
}

TEST_F(GamesFolderTest, ACancelledChooserEndsQuietlyAndRemembersNothing)
{
    EXPECT_EQ(0, games_folder_from_menu(false));
    // With no record and no remembered folder, the chooser is still opened once.
    EXPECT_EQ(1, chooser.calls);
    EXPECT_EQ(started_in, working_folder());
    EXPECT_EQ("", remembered());
}

TEST_F(GamesFolderTest, AFolderThatIsGoneIsAskedForAgain)
{
    remember(root + "/moved-away\n");
    chooser.answer = root + "/games";
    // The remembered folder no longer exists, so the chooser is opened, and its answer replaces
    // the old line.
    EXPECT_EQ(-1, games_folder_from_menu(false));
    EXPECT_EQ(1, chooser.calls);
    EXPECT_EQ(root + "/games\n", remembered());
}

TEST_F(GamesFolderTest, AChosenFolderThatCannotBeEnteredFails)
{
    // A file where the folder should be: even root cannot work in it.
    ASSERT_TRUE(write_file(root + "/not-a-folder", "x", 1));
    chooser.answer = root + "/not-a-folder";
    testing::internal::CaptureStderr();
    // Status 1, with the reason after the folder's name on standard error.
    EXPECT_EQ(1, games_folder_from_menu(false));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, err.find("launchpad: cannot work in " + root + "/not-a-folder: ")) << err;
    EXPECT_EQ(started_in, working_folder());
    EXPECT_EQ("", remembered());
}

TEST_F(GamesFolderTest, AFolderWithoutGamesIsRefusedAndAskedForAgainFromThere)
{
    write_record("c:\\\\Corvane\\\\");
    // The first answer, root/c/Corvane, holds no game and is refused. The chooser is opened again
    // at that same folder and then answers root/games.
    chooser.answers_before = {root + "/c/Corvane"};
    chooser.answer = root + "/games";
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, games_folder_from_menu(false));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ((std::vector<std::string>{root + "/c/Corvane", root + "/c/Corvane"}), chooser.starts);
    EXPECT_EQ("launchpad: " + root + "/c/Corvane holds none of the games (corv2.exe, ts1.exe or ts2.exe); choose " +
                  "the folder that holds them (the one with corv2.exe)\n",
              err);
    EXPECT_EQ(root + "/games", working_folder());
    EXPECT_EQ(root + "/games\n", remembered());
}

TEST_F(GamesFolderTest, ARememberedFolderEmptiedOrChosenAgainIsAskedForFromThere)
{
    struct Case {
        bool emptied;
        bool choose_again;
    };
    const Case cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptied ? "emptied" : "--choose-folder");
        // TS2.EXE is restored each time so only the emptied case finds no game.
        ASSERT_TRUE(write_file(root + "/games/TS2.EXE", "MZ", 2));
        if (c.emptied) {
            ASSERT_EQ(0, unlink((root + "/games/TS2.EXE").c_str()));
        }
        // The remembered line and its folder are removed so remember writes them from scratch.
        unlink((root + "/config/corvane/games-folder").c_str());
        rmdir((root + "/config/corvane").c_str());
        remember(root + "/games\n");
        chooser = ChooserRun();
        testing::internal::CaptureStderr();
        // true asks for the chooser even though the remembered folder holds a game.
        EXPECT_EQ(0, games_folder_from_menu(c.choose_again));  // cancelled
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, chooser.calls);
        // Either way the chooser opens at the remembered folder.
        EXPECT_EQ(root + "/games", chooser.start);
        bool told = err.find(root + "/games holds none of the games") != std::string::npos;
        // Only the emptied folder gets the "holds none of the games" message.
        EXPECT_EQ(c.emptied, told) << err;
        EXPECT_EQ(root + "/games\n", remembered()) << "a cancelled chooser forgets nothing";
    }
}

TEST_F(GamesFolderTest, SettingsLinesAreKeptWholeOrRefused)
{
    char text[32];
    EXPECT_FALSE(cfg_read_line("absent", text, sizeof text));
    // A value containing a line end is refused, and nothing is stored under that name.
    EXPECT_FALSE(cfg_write_line("two-lines", "a\nb"));
    EXPECT_FALSE(cfg_read_line("two-lines", text, sizeof text));
    ASSERT_TRUE(cfg_write_line("name", " /a folder/with spaces "));
    // An 8-byte buffer is refused for a 23-character line instead of getting a truncated copy.
    EXPECT_FALSE(cfg_read_line("name", text, 8)) << "a line longer than the buffer is refused";
    ASSERT_TRUE(cfg_read_line("name", text, sizeof text));
    // Leading and trailing spaces are kept.
    EXPECT_STREQ(" /a folder/with spaces ", text);
    // Written by hand, without a line end.
    ASSERT_TRUE(write_file(root + "/config/corvane/by-hand", "/x", 2));
    ASSERT_TRUE(cfg_read_line("by-hand", text, sizeof text));
    EXPECT_STREQ("/x", text);
}

}  // namespace

// --menu --cd remembers the image beside the games folder; later starts from the menu take it,
// another --cd changes it and --no-cd forgets it. Without --menu nothing is remembered.
TEST_F(GamesFolderTest, TheMenuRemembersTheDiscImageUntilForgotten)
{
    ASSERT_TRUE(write_file(root + "/disc.iso", "x", 1));
    // The canonical path is what is written to the settings.
    std::string image = canonical(root + "/disc.iso");
    // Clears the attached image before each call, so every call starts from no image.
    auto apply = [](LaunchpadStart start, const char* cd_image, bool forget) {
        drive_use_disc_image(nullptr);
        // The fields are the start, no folder, the image and whether to forget it.
        return cd_image_apply(LaunchpadOptions{start, nullptr, cd_image, forget});
    };
    std::string remembered_image = root + "/config/corvane/cd-image";
    // Without --menu the image is attached as d:, but nothing is remembered.
    ASSERT_TRUE(apply(LAUNCHPAD_HERE, image.c_str(), false));
    EXPECT_EQ(DRIVE_CDROM, drive_type("d:\\"));  // the first free letter: the table has no CD-ROM drive
    EXPECT_EQ("", slurp(remembered_image));
    ASSERT_TRUE(apply(LAUNCHPAD_MENU, image.c_str(), false));
    EXPECT_EQ(image + "\n", slurp(remembered_image));
    // With --menu and no image, the remembered one is attached again.
    ASSERT_TRUE(apply(LAUNCHPAD_MENU, nullptr, false));
    EXPECT_EQ(DRIVE_CDROM, drive_type("d:\\"));
    // Forgetting detaches it, and the next --menu start without an image attaches nothing.
    ASSERT_TRUE(apply(LAUNCHPAD_MENU, nullptr, true));
    EXPECT_EQ(DRIVE_NO_ROOT_DIR, drive_type("d:\\"));
    ASSERT_TRUE(apply(LAUNCHPAD_MENU, nullptr, false));
    EXPECT_EQ(DRIVE_NO_ROOT_DIR, drive_type("d:\\"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(apply(LAUNCHPAD_MENU, (root + "/missing.iso").c_str(), false));
    // A folder is no disc image.
    EXPECT_FALSE(apply(LAUNCHPAD_HERE, root.c_str(), false));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("launchpad: cannot use the disc image " + root + "/missing.iso\nlaunchpad: cannot use the disc image " +
                  root + "\n",
              err);
}

// The image given with --cd takes the letter of the table's first CD-ROM drive, which moves on.
TEST_F(GamesFolderTest, TheGivenImageIsTheFirstCdromDrive)
{
    // c: and d: are fixed; f: is the table's only CD-ROM drive and is labelled DRIVE.
    ASSERT_TRUE(use_drive_table(root, "[c]\ntype = fixed\npath = " + root + "/c\n[d]\ntype = fixed\npath = /\n" +
                                          "[f]\ntype = cdrom\npath = " + root + "/games\nlabel = DRIVE\n"));
    ASSERT_TRUE(write_file(root + "/disc.iso", "x", 1));
    ASSERT_TRUE(cd_image_apply(LaunchpadOptions{LAUNCHPAD_HERE, nullptr, (root + "/disc.iso").c_str(), false}));
    EXPECT_EQ(DRIVE_CDROM, drive_type("f:\\"));
    EXPECT_FALSE(drive_folder_exists("f:\\"));  // the image's drive: not a disc libcdio reads
    // The table's CD-ROM drive moves to e:, the first free letter, and keeps its label.
    EXPECT_EQ(DRIVE_CDROM, drive_type("e:\\"));
    char label[16];
    ASSERT_TRUE(drive_volume_label("e:\\", label, sizeof label));
    EXPECT_STREQ("DRIVE", label);
}
