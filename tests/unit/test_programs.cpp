// test_programs.cpp -- starting a game of the program table from the working folder
#include "launchpad/programs.h"
#include "platform/drive.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(ProgramsTest, LaunchWaitsForTheGameAndSkipsWhatCannotStart)
{
    char saved[PATH_MAX], resolved[PATH_MAX];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    std::string dir = make_temp_dir("programs");
    ASSERT_TRUE(realpath(dir.c_str(), resolved));
    std::string root = resolved;
    std::string table = "[c]\npath = " + root + "\n";
    ASSERT_TRUE(use_drive_table(root, table));
    // The game records its folder, and a second line only after a pause: both mean it was awaited.
    const char game[] = "#!/bin/sh\npwd > ran.txt\nsleep 0.2\necho ended >> ran.txt\n";
    ASSERT_TRUE(write_file(root + "/corv2.exe", game, sizeof game - 1));
    ASSERT_EQ(chmod((root + "/corv2.exe").c_str(), 0755), 0);
    ASSERT_EQ(chdir(root.c_str()), 0);

    launch_game(0);
    std::ifstream in(root + "/ran.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), root + "\nended\n");

    const int rows[] = {1, 2, 3, 4, -1, 9};  // missing programs and rows outside the table
    for (int row : rows)
        launch_game(row);

    ASSERT_EQ(chdir(saved), 0);
    drop_drive_table();
}

}  // namespace
