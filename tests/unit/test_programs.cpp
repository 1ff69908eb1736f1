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

namespace {

TEST(ProgramsTest, LaunchWaitsForTheGameAndSkipsWhatCannotStart)
{
    if (const char* why = drive_table_unavailable())
        GTEST_SKIP() << why;
    SavedWorkingFolder saved_cwd;
    std::string root = canonical(make_temp_dir("programs"));
    ASSERT_FALSE(root.empty());
    std::string table = "[c]\npath = " + root + "\n";
    ASSERT_TRUE(use_drive_table(root, table));
    // The game records its folder, and a second line only after a pause: both mean it was awaited.
    const char game[] = "#!/bin/sh\npwd > ran.txt\nsleep 0.2\necho ended >> ran.txt\n";
    ASSERT_TRUE(write_file(root + "/corv2.exe", game, sizeof game - 1));
    ASSERT_EQ(chmod((root + "/corv2.exe").c_str(), 0755), 0);
    ASSERT_EQ(chdir(root.c_str()), 0);

    launch_game(0);
    EXPECT_EQ(slurp(root + "/ran.txt"), root + "\nended\n");

    // A program that cannot start is said in one line on the terminal, with its path and why.
    ASSERT_TRUE(write_file(root + "/ts2.exe", "text", 4));  // not a program: execve refuses it
    testing::internal::CaptureStderr();
    launch_game(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launchpad: cannot start ts2.exe: " + root + "/ts2.exe: Permission denied\n");

    const int rows[] = {1, 2, 4, -1, 9};  // missing programs and rows outside the table
    testing::internal::CaptureStderr();
    for (int row : rows)
        launch_game(row);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_EQ(0u, said.find("launchpad: cannot start handover.exe: ")) << said;

    drop_drive_table();
}

}  // namespace
