// test_proc.cpp -- starting programs by DOS path: folder, arguments, exit code, runner, descriptors
#include "platform/drive.h"
#include "platform/proc.h"
#include "support/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// c: is a temporary folder holding the programs, a work folder and the stub runner.
class ProcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = canonical(make_temp_dir("proc"));
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(mkdir((root + "/work").c_str(), 0755), 0);
        // Records its folder and arguments, then ends with the code given as its first argument.
        script("Tool.sh", "#!/bin/sh\npwd > \"$2\"\nshift 2\necho \"$@\" >> \"$ARGS_OUT\"\nexit $EXIT\n");
        script("runner", "#!/bin/sh\necho \"$@\" > \"$RUNNER_OUT\"\nexit 5\n");
        // Fails when the descriptor named by its first argument is still open on /dev/null.
        script("fdcheck.sh", "#!/bin/sh\n[ \"$(readlink /proc/$$/fd/$1)\" = /dev/null ] && exit 1\nexit 0\n");
        ASSERT_TRUE(write_file(root + "/game.exe", "MZ\x90\x00", 4));
        ASSERT_TRUE(write_file(root + "/plain.txt", "text", 4));
        std::string table = "[c]\npath = " + root + "\n";
        ASSERT_TRUE(use_drive_table(root, table));
        ASSERT_EQ(chdir(root.c_str()), 0);
        // A folder that exists and is no prefix: the runner may start programs outside prefixes.
        const char* wineprefix = getenv("WINEPREFIX");
        saved_wineprefix = wineprefix ? wineprefix : "";
        setenv("WINEPREFIX", root.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("WINEPREFIX", saved_wineprefix.c_str(), 1);
        unsetenv("CORVANE_DRIVES");
        unsetenv("CORVANE_RUNNER");
        drive_reload();
    }
    void script(const char* name, const char* text)
    {
        std::string path = root + "/" + name;
        ASSERT_TRUE(write_file(path, text, strlen(text)));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    // Starts and waits; -1 when the start fails.
    int run(const char* program, const char* const* args, const char* folder)
    {
        ProcId proc;
        if (!proc_start(program, args, folder, &proc))
            return -1;
        int code = -2;
        EXPECT_TRUE(proc_wait(proc, &code));
        return code;
    }

    std::string root;
    std::string saved_wineprefix;
    SavedWorkingFolder saved_cwd;
};

TEST_F(ProcTest, StartsInTheFolderWithArgumentsAndReturnsTheExitCode)
{
    std::string pwd_out = root + "/pwd.txt";
    std::string args_out = root + "/args.txt";
    setenv("ARGS_OUT", args_out.c_str(), 1);
    setenv("EXIT", "7", 1);
    const char* args[] = {"x", pwd_out.c_str(), "one two", "$HOME", nullptr};
    // A relative program name comes from the working folder, not from the new current folder.
    EXPECT_EQ(run("TOOL.SH", args, "c:\\WORK\\"), 7);
    EXPECT_EQ(slurp(pwd_out), root + "/work\n");
    EXPECT_EQ(slurp(args_out), "one two $HOME\n");  // no shell expanded anything

    setenv("EXIT", "0", 1);
    EXPECT_EQ(run("c:\\tool.sh", args, nullptr), 0);
    EXPECT_EQ(slurp(pwd_out), root + "\n");  // no folder: the working folder
    unsetenv("ARGS_OUT");
    unsetenv("EXIT");
}

TEST_F(ProcTest, ProgramsThatCannotStartFail)
{
    const char* cases[][2] = {
        {"missing.exe", nullptr},   {"plain.txt", nullptr},  // not executable
        {"work", nullptr},                                   // a folder
        {"q:\\tool.sh", nullptr},                            // unmapped drive
        {"tool.sh", "c:\\nowhere"},
    };
    for (const auto& c : cases) {
        ProcId proc;
        EXPECT_FALSE(proc_start(c[0], nullptr, c[1], &proc)) << c[0];
        EXPECT_STRNE("", proc_start_failure()) << c[0];
    }
    // The reason names the program's path and the system's words for the refusal.
    ProcId proc;
    EXPECT_FALSE(proc_start("plain.txt", nullptr, nullptr, &proc));
    EXPECT_EQ(root + "/plain.txt: Permission denied", proc_start_failure());
}

// root/prefix is a Wine prefix holding the game; root/other.exe lies in none.
TEST_F(ProcTest, AWindowsProgramRunsInThePrefixThatHoldsIt)
{
    for (const char* dir : {"/prefix", "/prefix/drive_c", "/prefix/drive_c/games", "/fake", "/fake/games"})
        ASSERT_EQ(mkdir((root + dir).c_str(), 0755), 0);
    ASSERT_TRUE(write_file(root + "/prefix/system.reg", "WINE REGISTRY Version 2\n", 24));
    ASSERT_TRUE(write_file(root + "/fake/system.reg", "x", 1));  // no drive_c, no dosdevices
    for (const char* game : {"/prefix/drive_c/games/corv2.exe", "/fake/games/corv2.exe", "/other.exe"})
        ASSERT_TRUE(write_file(root + game, "MZ", 2));
    script("prefix-runner", "#!/bin/sh\necho \"${WINEPREFIX-unset}\" > \"$RUNNER_OUT\"\n");
    std::string out = root + "/runner.txt";
    setenv("RUNNER_OUT", out.c_str(), 1);
    setenv("CORVANE_RUNNER", (root + "/prefix-runner").c_str(), 1);
    struct Case {
        const char* program;
        const char* wineprefix;  // null: unset
        const char* seen;        // null: not started
    };
    std::string missing = root + "/no-such-prefix";
    std::string prefix = root + "/prefix";
    const Case cases[] = {
        {"c:\\prefix\\drive_c\\games\\corv2.exe", missing.c_str(), prefix.c_str()},
        {"c:\\prefix\\drive_c\\games\\corv2.exe", nullptr, prefix.c_str()},
        {"c:\\other.exe", nullptr, "unset"},
        {"c:\\other.exe", root.c_str(), root.c_str()},  // an existing folder: wine's to judge
        {"c:\\other.exe", missing.c_str(), nullptr},
        {"c:\\fake\\games\\corv2.exe", missing.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " WINEPREFIX=" + (c.wineprefix ? c.wineprefix : "unset"));
        unlink(out.c_str());
        if (c.wineprefix)
            setenv("WINEPREFIX", c.wineprefix, 1);
        else
            unsetenv("WINEPREFIX");
        EXPECT_EQ(run(c.program, nullptr, nullptr), c.seen ? 0 : -1);
        if (c.seen) {
            EXPECT_EQ(slurp(out), std::string(c.seen) + "\n");
        } else {
            EXPECT_EQ(access(out.c_str(), F_OK), -1) << "the runner ran";
            EXPECT_NE(std::string(proc_start_failure()).find("WINEPREFIX names " + missing + ", which does not exist"),
                      std::string::npos)
                << proc_start_failure();
        }
    }
    unsetenv("RUNNER_OUT");
}

TEST_F(ProcTest, WindowsProgramsGoThroughTheRunner)
{
    std::string out = root + "/runner.txt";
    setenv("RUNNER_OUT", out.c_str(), 1);
    setenv("CORVANE_RUNNER", (root + "/runner").c_str(), 1);
    const char* args[] = {"a b", nullptr};
    EXPECT_EQ(run("GAME.EXE", args, ".\\"), 5);
    EXPECT_EQ(slurp(out), root + "/game.exe a b\n");

    const char* no_runner[] = {"", "/nonexistent/runner", "no-such-runner-on-path"};
    for (const char* runner : no_runner) {
        setenv("CORVANE_RUNNER", runner, 1);
        EXPECT_EQ(run("game.exe", nullptr, ".\\"), -1) << runner;
    }
    unsetenv("RUNNER_OUT");
}

TEST_F(ProcTest, NoDescriptorLeaks)
{
    int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 3);
    std::string number = std::to_string(leaked);
    const char* args[] = {number.c_str(), nullptr};
    EXPECT_EQ(run("fdcheck.sh", args, nullptr), 0);
    close(leaked);
}

TEST_F(ProcTest, FindsProgramsOnPath)
{
    char host[PATH_MAX];
    EXPECT_TRUE(proc_find_program("sh", host, sizeof host));
    EXPECT_EQ(access(host, X_OK), 0);
    EXPECT_FALSE(proc_find_program("sh", host, 2));
    EXPECT_FALSE(proc_find_program("no-such-program-here", host, sizeof host));
    ProcId proc;
    const char* args[] = {"-c", "exit 3", nullptr};
    ASSERT_TRUE(proc_start_host("sh", args, "c:\\work", &proc));
    int code;
    ASSERT_TRUE(proc_wait(proc, &code));
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(proc_wait(0, &code));
}

}  // namespace
