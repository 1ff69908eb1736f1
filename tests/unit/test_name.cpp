// test_name.cpp -- named objects: held names, foreign holders, killed holders, unsafe folders
#include "platform/name.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX has the program declare it

namespace {

class NameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime = make_temp_dir("name");
        ASSERT_FALSE(runtime.empty());
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        folder = runtime + "/corvane";
    }
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
    }

    NameResult probe(const char* name)
    {
        NameHandle h;
        NameResult r = name_create(name, &h);
        name_close(h);
        return r;
    }

    // Runs a command in its own process group; stdout comes back through *out_fd.
    pid_t start(const char* const* argv, int* out_fd)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execvp(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
        close(fds[1]);
        *out_fd = fds[0];
        return pid;
    }

    // Blocks until the child prints its first byte (it then holds its name).
    static bool wait_ready(int fd)
    {
        char c;
        bool ready = read(fd, &c, 1) == 1;
        close(fd);
        return ready;
    }

    static void kill_group(pid_t pid)
    {
        kill(-pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }

    std::string runtime;
    std::string folder;
};

TEST_F(NameTest, CreateHoldsUntilClosed)
{
    NameHandle held;
    ASSERT_EQ(name_create("Corvane 2", &held), NAME_CREATED);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(probe("Corvane 2"), NAME_EXISTED);
    EXPECT_EQ(probe("Corvane 1"), NAME_CREATED);
    name_close(held);
    EXPECT_EQ(probe("Corvane 2"), NAME_CREATED);
    EXPECT_EQ(probe("Corvane 2"), NAME_CREATED);  // a probe leaves nothing held

    const char* bad[] = {"", ".", "..", "a/b"};
    for (const char* name : bad)
        EXPECT_EQ(probe(name), NAME_FAILED) << name;
}

TEST_F(NameTest, NameHeldByTheFlockToolExistsAndAKilledHolderReleases)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string file = folder + "/Corvane 2";
    const char* argv[] = {"flock", "-n", file.c_str(), "sh", "-c", "echo ready; exec sleep 60", nullptr};
    int out = -1;
    pid_t pid = start(argv, &out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_ready(out));
    EXPECT_EQ(probe("Corvane 2"), NAME_EXISTED);
    kill_group(pid);
    // The tool's child, which inherited the lock, is not ours to reap: give it time to go.
    NameResult after = NAME_EXISTED;
    for (int i = 0; i < 500 && after == NAME_EXISTED; i++) {
        after = probe("Corvane 2");
        if (after == NAME_EXISTED)
            usleep(10000);
    }
    EXPECT_EQ(after, NAME_CREATED);
}

TEST_F(NameTest, HolderKilledWithSigkillReleases)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        NameHandle h;
        char ok = name_create("Corvane Saga", &h) == NAME_CREATED ? '1' : '0';
        (void)!write(fds[1], &ok, 1);
        pause();
        _exit(0);
    }
    close(fds[1]);
    char ok = 0;
    ASSERT_EQ(read(fds[0], &ok, 1), 1);
    close(fds[0]);
    EXPECT_EQ(ok, '1');
    EXPECT_EQ(probe("Corvane Saga"), NAME_EXISTED);
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(probe("Corvane Saga"), NAME_CREATED);
}

TEST_F(NameTest, StartedProgramsDoNotInheritAName)
{
    NameHandle held;
    ASSERT_EQ(name_create("Corvane 3 Mutex", &held), NAME_CREATED);
    // A plain spawn without descriptor clean-up: only close-on-exec keeps the lock out.
    const char* argv[] = {"sleep", "30", nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    name_close(held);
    EXPECT_EQ(probe("Corvane 3 Mutex"), NAME_CREATED);
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

TEST_F(NameTest, UnsafeRuntimeFoldersAreRefused)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0702), 0);
    EXPECT_EQ(probe("Corvane 1"), NAME_FAILED);  // writable by others
    ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
    EXPECT_EQ(probe("Corvane 1"), NAME_CREATED);  // the user's group may write (umask 002)

    ASSERT_EQ(rename(folder.c_str(), (runtime + "/elsewhere").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere", folder.c_str()), 0);
    EXPECT_EQ(probe("Corvane 1"), NAME_FAILED);  // a link planted in its place
    ASSERT_EQ(unlink(folder.c_str()), 0);

    if (getuid() == 0) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), 4321, 4321), 0);
        EXPECT_EQ(probe("Corvane 1"), NAME_FAILED);  // owned by another user
    }
}

}  // namespace
