// test_programs.cpp -- starting a game of the program table from the working folder
#include "launchpad/programs.h"
#include "platform/drive.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The game records its folder, and a second line only after a pause: both mean it was awaited.
// On Windows it is a program of the build beside this one (tests/support/recording_game_win.c).
bool put_recording_game(const std::string& path)
{
#ifdef _WIN32
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string game(self, length < sizeof self ? length : 0);
    game = game.substr(0, game.find_last_of('\\') + 1) + "recording_game.exe";
    return CopyFileA(game.c_str(), path.c_str(), FALSE) != 0;
#else
    const char game[] = "#!/bin/sh\npwd > ran.txt\nsleep 0.2\necho ended >> ran.txt\n";
    return write_file(path, game, sizeof game - 1) && chmod(path.c_str(), 0755) == 0;
#endif
}

TEST(ProgramsTest, LaunchWaitsForTheGameAndSkipsWhatCannotStart)
{
    SavedWorkingFolder saved_cwd;
    std::string root = canonical(make_temp_dir("programs"));
    ASSERT_FALSE(root.empty());
    // c: is the folder, where a drive table can say so; Windows' working folder is a DOS path already.
    if (!drive_table_unavailable()) {
        ASSERT_TRUE(use_drive_table(root, "[c]\npath = " + root + "\n"));
    }
    ASSERT_TRUE(put_recording_game(root + "/corv2.exe"));
    ASSERT_EQ(chdir(root.c_str()), 0);

    launch_game(0);
    EXPECT_EQ(slurp(root + "/ran.txt"), root + "\nended\n");

    // A program that cannot start is said in one line on the terminal, with its path and why.
    ASSERT_TRUE(write_file(root + "/ts2.exe", "text", 4));  // not a program: the system refuses it
    testing::internal::CaptureStderr();
    launch_game(3);
    std::string said = testing::internal::GetCapturedStderr();
#ifdef _WIN32
    // Why, in the system's words, which differ between its versions and Wine.
    std::string start = "launchpad: cannot start ts2.exe: " + root + "\\ts2.exe: ";
    EXPECT_EQ(said.rfind(start, 0), 0u) << said;
    EXPECT_GT(said.size(), start.size() + 1) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
#else
    EXPECT_EQ(said, "launchpad: cannot start ts2.exe: " + root + "/ts2.exe: Permission denied\n");
#endif

    const int rows[] = {1, 2, 4, -1, 9};  // missing programs and rows outside the table
    testing::internal::CaptureStderr();
    for (int row : rows)
        launch_game(row);
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_EQ(0u, said.find("launchpad: cannot start handover.exe: ")) << said;

    drop_drive_table();
}

}  // namespace
