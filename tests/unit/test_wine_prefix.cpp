// test_wine_prefix.cpp -- the user's Wine prefix laid out by hand: its drives, the precedence of
// our own settings over it, its registry record, and names probed in its (stand-in) Wine server
#include "platform/cfg.h"
#include "platform/drive.h"
#include "platform/linux/linux_host.h"
#include "platform/name.h"
#include "platform/reg.h"
#include "support/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char RECORD_KEY[] = "Software\\Brenlow\\CV: Mivosa Saga";

const char SYSTEM_REG[] = "WINE REGISTRY Version 2\n"
                          ";; All keys relative to REGISTRY\\\\Machine\n"
                          "\n"
                          "#arch=win64\n"
                          "\n"
                          "[Software\\\\Wine\\\\Drives] 1797431558\n"
                          "#time=1dd8d7698927590\n"
                          "\"c:\"=\"hd\"\n"
                          "\"d:\"=\"cdrom\"\n"
                          "\"E:\"=\"CDROM\"\n"
                          "\"f:\"=\"floppy\"\n"
                          "\"g:\"=\"Network\"\n"
                          "\n"
                          "[Software\\\\Wow6432Node\\\\Brenlow\\\\CV: Mivosa Saga] 1797431558\n"
                          "#time=1dd8d7698732d98\n"
                          "\"Installed To:\"=\"C:\\\\CORVANE\\\\\"\n"
                          "\"Corv 2 Installed\"=dword:00000001\n";

// A prefix as Wine lays it out, in WINEPREFIX, with no setting of ours and no default file:
//   c: -> ../drive_c   d: -> ../cdrom (.windows-label)   e: -> ../nodisc (dangling)
//   f: a real folder    g: -> ../share                    z: -> /    d:: a device, com1
class WinePrefixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = canonical(make_temp_dir("wineprefix"));
        prefix = root + "/prefix";
        const char* folders[] = {"",           "/drive_c", "/drive_c/CORVANE", "/cdrom",
                                 "/cdrom/cv1", "/share",   "/dosdevices",      "/dosdevices/f:"};
        for (const char* f : folders)
            ASSERT_EQ(mkdir((prefix + f).c_str(), 0755), 0) << f;
        const char* links[][2] = {{"../drive_c", "c:"}, {"../cdrom", "d:"},  {"../nodisc", "e:"},   {"../share", "g:"},
                                  {"/", "z:"},          {"/dev/sr0", "d::"}, {"/dev/ttyS0", "com1"}};
        for (const auto& l : links)
            ASSERT_EQ(symlink(l[0], (prefix + "/dosdevices/" + l[1]).c_str()), 0) << l[1];
        write(prefix + "/cdrom/.windows-label", "CV DISC 1  \r\nsecond line\n");
        write(prefix + "/system.reg", SYSTEM_REG);
        for (const char* v : VARS) {
            const char* value = getenv(v);
            saved.emplace_back(value ? value : "");
            was_set.push_back(value != nullptr);
        }
        setenv("WINEPREFIX", prefix.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        unsetenv("CORVANE_DRIVES");
        unsetenv("CORVANE_REGISTRY");
        drive_reload();
    }
    void TearDown() override
    {
        for (size_t i = 0; i < sizeof VARS / sizeof VARS[0]; i++) {
            if (was_set[i])
                setenv(VARS[i], saved[i].c_str(), 1);
            else
                unsetenv(VARS[i]);
        }
        drive_use_mount_table(nullptr);
    }

    static constexpr const char* VARS[] = {"WINEPREFIX", "XDG_CONFIG_HOME", "CORVANE_DRIVES", "CORVANE_REGISTRY",
                                           "HOME",       "XDG_RUNTIME_DIR", "CORVANE_RUNNER", "TMPDIR"};
    std::vector<std::string> saved;
    std::vector<bool> was_set;

    void write(const std::string& path, const std::string& text)
    {
        ASSERT_TRUE(write_file(path, text.data(), text.size())) << path;
    }

    // The record's "Installed To:" as packinst reads it; "<none>" when the key does not open.
    static std::string installed_to()
    {
        RegKey* key = nullptr;
        if (!reg_open_key("HKEY_LOCAL_MACHINE", RECORD_KEY, &key))
            return "<none>";
        char text[256] = "<no value>";
        reg_query_value(key, "Installed To:", text, sizeof text);
        reg_close_key(key);
        return text;
    }

    std::string root, prefix;
};

TEST_F(WinePrefixTest, DrivesFromDosdevices)
{
    struct Case {
        const char* root;
        int type;
        const char* host;   // of root + "x", under the prefix; "" for no mapping
        const char* label;  // null: the label does not read (no medium)
    } cases[] = {
        {"c:\\", DRIVE_FIXED, "/drive_c/x", ""},
        {"d:\\", DRIVE_CDROM, "/cdrom/x", "CV DISC 1"},
        {"e:\\", DRIVE_CDROM, "/dosdevices/e:/x", nullptr},  // a CD-ROM drive without a disc
        {"f:\\", DRIVE_REMOVABLE, "/dosdevices/f:/x", ""},
        {"g:\\", DRIVE_REMOTE, "/share/x", ""},
        {"h:\\", DRIVE_NO_ROOT_DIR, "", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drive_type(c.root), c.type) << c.root;
        char host[PATH_MAX] = "";
        std::string dos = std::string(c.root) + "x";
        bool mapped = drive_to_host(dos.c_str(), host, sizeof host);
        EXPECT_EQ(mapped ? std::string(host) : std::string(), *c.host ? prefix + c.host : std::string()) << c.root;
        char label[64] = "";
        EXPECT_EQ(drive_volume_label(c.root, label, sizeof label), c.label != nullptr) << c.root;
        if (c.label) {
            EXPECT_STREQ(label, c.label) << c.root;
        }
    }
    EXPECT_EQ(drive_type("z:\\"), DRIVE_FIXED);
    char dos[PATH_MAX];
    ASSERT_TRUE(drive_from_host((prefix + "/drive_c/CORVANE").c_str(), dos, sizeof dos));
    EXPECT_STREQ(dos, "c:\\CORVANE");
    ASSERT_TRUE(drive_from_host(root.c_str(), dos, sizeof dos));
    EXPECT_EQ(dos[0], 'z');
}

// system.reg is parsed again only when its size, time or inode changed: a drive table read for
// every track must not parse megabytes each time.
TEST_F(WinePrefixTest, SystemRegParsedAgainOnlyWhenItChanged)
{
    std::string path = prefix + "/system.reg";
    std::string fixed = SYSTEM_REG;
    fixed.replace(fixed.find("\"d:\"=\"cdrom\""), 12, "\"d:\"=\"fixed\"");
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    write(path, fixed);  // the same size and inode; the time put back as it was
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    drive_reload();
    EXPECT_EQ(drive_type("d:\\"), DRIVE_CDROM) << "an unchanged file is not parsed again";

    const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    drive_reload();
    EXPECT_EQ(drive_type("d:\\"), DRIVE_FIXED) << "a new time";

    write(path + ".new", SYSTEM_REG);  // the server's way: a new file renamed over the old
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    drive_reload();
    EXPECT_EQ(drive_type("d:\\"), DRIVE_CDROM) << "a new inode";
}

// A 200 MB system.reg (under the 256 MB limit), its keys after the padding: thousands of other
// keys, a value continued over 2 MB of lines and a 2 MB line. Read piece by piece, it gives the
// same answers as a small one, and the reading process stays under 64 MB at its peak.
TEST_F(WinePrefixTest, ALargeSystemRegIsReadPieceByPiece)
{
    FILE* file = fopen((prefix + "/system.reg").c_str(), "wb");
    ASSERT_TRUE(file);
    std::string head = "WINE REGISTRY Version 2\n\n#arch=win64\n\n[Software\\\\Padding] 1\n\"pad\"=hex:00,\\\n";
    const std::string more = "  00,00,00,00,00,00,00,00,\\\n";
    while (head.size() < (2u << 20))
        head += more;
    head += "  00\n;; " + std::string(2u << 20, 'c') + "\n";
    std::string block;
    for (int i = 0; block.size() < (1 << 20); i++)
        block += "[Software\\\\Classes\\\\Pad" + std::to_string(i) + "] 1797431558\n#time=1dd8d7698927590\n" +
                 "@=\"C:\\\\windows\\\\system32\\\\pad.dll\"\n\"ThreadingModel\"=\"Both\"\n\n";
    bool written = fwrite(head.data(), 1, head.size(), file) == head.size();
    size_t total = head.size();
    while (written && total < 200u << 20) {
        written = fwrite(block.data(), 1, block.size(), file) == block.size();
        total += block.size();
    }
    const char* tail = strstr(SYSTEM_REG, "[Software");
    written = written && fputs(tail, file) >= 0;
    ASSERT_TRUE(fclose(file) == 0 && written);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        drive_reload();
        _exit(installed_to() == "C:\\CORVANE\\" && drive_type("e:\\") == DRIVE_CDROM ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the keys after the padding were not read";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kB at the reading process's peak";
#endif
    unlink((prefix + "/system.reg").c_str());
}

// A drive whose folder never answers (a dead network share, here a FUSE file system that never
// replies) does not stall the drive table: the table is built with the drive's folder left as it
// is, and a second reload does not wait on it again. Ended by killing the file system, which fails
// what still waits on it.
TEST_F(WinePrefixTest, ADriveThatNeverAnswersDoesNotStallTheTable)
{
    std::string program = std::string(CORVANE_BIN_DIR) + "/stalled_fs";
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no FUSE development files: the stalled file system was not built";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "FUSE is not allowed here (no usable /dev/fuse)";
    std::string mount = root + "/stalled";
    ASSERT_EQ(mkdir(mount.c_str(), 0755), 0);
    pid_t fs = fork();
    if (fs == 0) {
        execl(program.c_str(), program.c_str(), "-f", mount.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(fs, 0);
    // Mounted once the mount table lists it; the mount point itself is not looked at.
    bool mounted = false;
    for (int tries = 0; tries < 100 && !mounted; tries++) {
        mounted = slurp("/proc/self/mountinfo").find(" " + mount + " ") != std::string::npos;
        if (!mounted)
            usleep(50000);
    }
    auto unmount = [&] {
        kill(fs, SIGKILL);
        waitpid(fs, nullptr, 0);
        umount2(mount.c_str(), MNT_DETACH);
    };
    if (!mounted) {
        unmount();
        GTEST_SKIP() << "the FUSE file system could not be mounted here";
    }
    std::string link = prefix + "/dosdevices/g:";
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(mount.c_str(), link.c_str()), 0);
    for (int run = 0; run < 2; run++) {
        auto reload = std::async(std::launch::async, [] {
            drive_reload();
            return drive_type("g:\\");
        });
        if (reload.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the drive table waited on a drive that never answers (run " << run << ")";
            unmount();
            reload.wait();
            return;
        }
        EXPECT_EQ(reload.get(), DRIVE_REMOTE) << run;
    }
    // Every look into the drive counts it as unreadable within its half second, and the looks
    // after the first do not wait on it again while it is still stuck.
    auto looks = std::async(std::launch::async, [] {
        char text[PATH_MAX];
        return int(drive_volume_label("g:\\", text, sizeof text)) + int(drive_exists("g:\\cv1")) +
               int(drive_folder_exists("g:\\cv1\\streams")) + int(drive_to_host("g:\\cv1\\x", text, sizeof text)) +
               int(drive_set_cwd("g:\\"));
    });
    if (looks.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        ADD_FAILURE() << "a look into the drive waited on it";
        unmount();
        looks.wait();
        return;
    }
    EXPECT_EQ(looks.get(), 0) << "a drive that does not answer cannot be read";
    char host[PATH_MAX];
    ASSERT_TRUE(drive_to_host("c:\\x", host, sizeof host)) << "the other drives map as before";
    EXPECT_EQ(std::string(host), prefix + "/drive_c/x");
    unmount();
}

// A drive-table file replaces the prefix's letters one by one; discs mounted elsewhere take the
// letters that are still free, a disc the prefix already names as a CD-ROM keeps its letter only.
TEST_F(WinePrefixTest, DriveTableFileAndMountsOverThePrefix)
{
    for (const char* f : {"/disc", "/disc2", "/config", "/config/corvane"})
        ASSERT_EQ(mkdir((root + f).c_str(), 0755), 0) << f;
    write(root + "/config/corvane/drives", "[e]\ntype = fixed\npath = " + root +
                                               "/disc\nlabel = MINE\n"
                                               "[h]\ntype = cdrom\npath = " +
                                               root + "/disc\n");
    std::string mounts = "30 1 7:0 / " + prefix +
                         "/cdrom ro - iso9660 /dev/loop7 ro\n"
                         "31 1 7:1 / " +
                         root +
                         "/disc ro - udf /dev/loop8 ro\n"
                         "32 1 7:2 / " +
                         root + "/disc2 ro - iso9660 /dev/loop9 ro\n";
    write(root + "/mountinfo", mounts);
    drive_use_mount_table((root + "/mountinfo").c_str());
    struct Case {
        const char* root;
        int type;
        std::string host;
    } cases[] = {
        {"c:\\", DRIVE_FIXED, prefix + "/drive_c/x"},  // the prefix's
        {"d:\\", DRIVE_CDROM, prefix + "/cdrom/x"},    // the prefix's, whose disc is also mounted
        {"e:\\", DRIVE_FIXED, root + "/disc/x"},       // the file's in place of the prefix's
        {"h:\\", DRIVE_CDROM, root + "/disc/x"},       // the file adds a letter
        {"i:\\", DRIVE_CDROM, root + "/disc2/x"},      // a mounted disc that had no CD-ROM letter
        {"j:\\", DRIVE_NO_ROOT_DIR, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drive_type(c.root), c.type) << c.root;
        char host[PATH_MAX] = "";
        std::string dos = std::string(c.root) + "x";
        EXPECT_EQ(drive_to_host(dos.c_str(), host, sizeof host) ? std::string(host) : std::string(), c.host) << c.root;
    }
    char label[64];
    ASSERT_TRUE(drive_volume_label("e:\\", label, sizeof label));
    EXPECT_STREQ(label, "MINE");
}

// A FIFO in the place of a file read because of where it lies (a drive's label, the drive table,
// the registry export, system.reg, a setting) is refused, never waited on: a FIFO blocks an
// ordinary open until a writer comes. Each case runs on a thread of its own; one that is still
// stuck after its time fails, and is then let go by opening its FIFO for writing.
TEST_F(WinePrefixTest, FilesAtKnownPlacesAreNeverWaitedOn)
{
    ASSERT_EQ(mkdir((root + "/config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/config/corvane").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string fifo;
        void (*setup)(const std::string& fifo);
        std::string (*run)();
        const char* expect;
    };
    auto label = []() {
        drive_reload();
        char text[64] = "";
        return drive_volume_label("d:\\", text, sizeof text) ? std::string(text) : std::string("<none>");
    };
    auto table = []() {
        drive_reload();
        return std::to_string(drive_type("d:\\"));
    };
    auto setting = []() {
        char text[64];
        return cfg_read_line("games-folder", text, sizeof text) ? std::string(text) : std::string("<none>");
    };
    const Case cases[] = {
        {"a drive's label", prefix + "/cdrom/.windows-label", nullptr, label, ""},
        {"the drive table", root + "/drives", [](const std::string& f) { setenv("CORVANE_DRIVES", f.c_str(), 1); },
         table, "5"},
        {"the registry export", root + "/record.reg",
         [](const std::string& f) { setenv("CORVANE_REGISTRY", f.c_str(), 1); }, installed_to, "<none>"},
        {"system.reg, for the drives", prefix + "/system.reg", nullptr, table, "1"},
        {"system.reg, for the record", prefix + "/system.reg", nullptr, installed_to, "<none>"},
        {"a setting", root + "/config/corvane/games-folder", nullptr, setting, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(c.fifo.c_str());
        ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
        if (c.setup)
            c.setup(c.fifo);
        auto result = std::async(std::launch::async, c.run);
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "waited on the FIFO " << c.fifo;
            close(open(c.fifo.c_str(), O_WRONLY | O_NONBLOCK));  // the reader then meets the end
            result.wait();
        } else {
            EXPECT_EQ(result.get(), c.expect);
        }
        unlink(c.fifo.c_str());
        unsetenv("CORVANE_DRIVES");
        unsetenv("CORVANE_REGISTRY");
    }
}

TEST_F(WinePrefixTest, RecordFromThePrefixAndWhatWinsOverIt)
{
    EXPECT_EQ(installed_to(), "C:\\CORVANE\\") << "the 32-bit view of a win64 prefix";

    // Our default file, when it exists, wins over the prefix; an explicit setting over both.
    const std::string record = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Brenlow\\CV: Mivosa Saga]\n"
                               "\"Installed To:\"=\"D:\\\\";
    ASSERT_EQ(mkdir((root + "/config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/config/corvane").c_str(), 0755), 0);
    write(root + "/config/corvane/registry.reg", record + "DEFAULT\\\\\"\n");
    EXPECT_EQ(installed_to(), "D:\\DEFAULT\\");
    write(root + "/explicit.reg", record + "EXPLICIT\\\\\"\n");
    setenv("CORVANE_REGISTRY", (root + "/explicit.reg").c_str(), 1);
    EXPECT_EQ(installed_to(), "D:\\EXPLICIT\\");
    setenv("CORVANE_REGISTRY", (root + "/missing.reg").c_str(), 1);
    EXPECT_EQ(installed_to(), "<none>") << "an explicit file that is missing does not fall back";
    unsetenv("CORVANE_REGISTRY");
    ASSERT_EQ(unlink((root + "/config/corvane/registry.reg").c_str()), 0);

    // Where the prefix is, and when it is one.
    setenv("HOME", root.c_str(), 1);
    ASSERT_EQ(rename(prefix.c_str(), (root + "/.wine").c_str()), 0);
    unsetenv("WINEPREFIX");
    EXPECT_EQ(installed_to(), "C:\\CORVANE\\") << "~/.wine without WINEPREFIX";
    setenv("WINEPREFIX", "relative/prefix", 1);
    EXPECT_EQ(installed_to(), "<none>") << "a relative WINEPREFIX is no prefix";
    setenv("WINEPREFIX", (root + "/.wine").c_str(), 1);
    struct Case {
        const char* head;
        const char* expect;
    } heads[] = {
        {"WINE REGISTRY Version 2\n", "C:\\CORVANE\\"},
        {"WINE REGISTRY Version 1\n", "<none>"},
        {"\nWINE REGISTRY Version 2\n", "<none>"},
    };
    std::string body = std::string(SYSTEM_REG).substr(strlen("WINE REGISTRY Version 2\n"));
    for (const Case& c : heads) {
        write(root + "/.wine/system.reg", c.head + body);
        EXPECT_EQ(installed_to(), c.expect) << c.head;
    }
    ASSERT_EQ(rename((root + "/.wine/dosdevices").c_str(), (root + "/.wine/devices").c_str()), 0);
    EXPECT_EQ(installed_to(), "<none>") << "no dosdevices: not a populated prefix";
}

// A stand-in Wine server for the prefix: Debian's Wine names its temporary folder in
// PREFIX/wineserver; the server folder holds the socket and a lock that a child process keeps.
class WineServerTest : public WinePrefixTest {
protected:
    void SetUp() override
    {
        WinePrefixTest::SetUp();
        helper = std::string(CORVANE_BIN_DIR) + "/name_probe_win64.exe";
        if (access(helper.c_str(), R_OK) != 0)
            GTEST_SKIP() << "no mingw-w64 cross compiler: the Windows name probe was not built";
        setenv("XDG_RUNTIME_DIR", make_temp_dir("wineserver-run").c_str(), 1);
        struct stat st;
        ASSERT_EQ(stat(prefix.c_str(), &st), 0);
        char server[64];
        snprintf(server, sizeof server, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                 static_cast<unsigned long long>(st.st_ino));
        write(prefix + "/wineserver", "wine-stand-in");
        // The socket's address has room for 107 bytes: its TMPDIR is a short folder of /tmp, not
        // the test's own below the build, whose path grows with the clone's.
        std::string tmp = make_short_temp_dir("wine-tmp");
        ASSERT_FALSE(tmp.empty()) << "cannot make a folder in /tmp";
        server_dir = tmp + "/wine-stand-in" + server;
        for (const std::string& d : {tmp + "/wine-stand-in", server_dir})
            ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
        setenv("TMPDIR", tmp.c_str(), 1);
        sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::string socket_path = server_dir + "/socket";
        ASSERT_LT(socket_path.size(), sizeof addr.sun_path)
            << socket_path << " is too long for a Unix socket's address: shorten the folder it is made in";
        memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        write(server_dir + "/lock", "");
        // The runner stands in for wine: it logs its arguments, says what wine says on a machine
        // without its 32-bit part, and ends with the status asked.
        write(root + "/runner", "#!/bin/sh\necho \"$*\" >>\"" + root +
                                    "/runner.log\"\necho 'it looks like wine32 is missing' >&2\necho 'wine: "
                                    "starting'\nexit $(cat \"" +
                                    root + "/status\")\n");
        ASSERT_EQ(chmod((root + "/runner").c_str(), 0755), 0);
        setenv("CORVANE_RUNNER", (root + "/runner").c_str(), 1);
    }
    void TearDown() override
    {
        stop_server();
        if (sock >= 0)
            close(sock);
        WinePrefixTest::TearDown();
    }

    void start_server()
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        server = fork();
        if (server == 0) {
            int fd = open((server_dir + "/lock").c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0)
                _exit(1);
            (void)!::write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
    }

    void stop_server()
    {
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            server = -1;
        }
    }

    // Creates a name the way the guards probe one.
    NameResult probe(const char* name, int status)
    {
        write(root + "/status", std::to_string(status));
        NameHandle h = NAME_NONE;
        NameResult r = name_create(name, &h);
        name_close(h);
        return r;
    }

    std::string runs()
    {
        return slurp(root + "/runner.log");
    }

    std::string helper, server_dir;
    int sock = -1;
    pid_t server = -1;
};

TEST_F(WineServerTest, NamesHeldInTheRunningServerExist)
{
    EXPECT_EQ(probe("Corvane 2", 0x41), NAME_CREATED) << "no server holds the lock: nothing is started";
    EXPECT_EQ(runs(), "");

    start_server();
    // What wine says while it runs the probe is not the user's business.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(probe("Corvane 2", 0x41), NAME_EXISTED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(unlink((root + "/runner.log").c_str()), 0);
    struct Case {
        int status;
        NameResult result;
    } cases[] = {
        {0x41, NAME_EXISTED},
        {0x40, NAME_CREATED},
        {1, NAME_CREATED},  // the helper could not tell: the name counts as free
        {0xC1, NAME_CREATED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe("Corvane 2", c.status), c.result) << c.status;
    std::string one = helper + " 1 Corvane 2\n";
    EXPECT_EQ(runs(), one + one + one + one);

    // One run answers for every name of a guard; the answers serve the creations that follow.
    ASSERT_EQ(unlink((root + "/runner.log").c_str()), 0);
    write(root + "/status", std::to_string(0x40 | 0x02 | 0x40));
    const char* names[] = {"Corvane Saga",     "Corvane 1",           "Corvane 2",           "Corvane 3 Mutex",
                           "Corvane Launcher", "Quillon 1 Installer", "Corvane CV1 Launcher"};
    name_prefetch(names, 7);
    EXPECT_EQ(runs(), helper +
                          " 6 Corvane Saga Corvane 1 Corvane 2 Corvane 3 Mutex Corvane Launcher Quillon 1 Installer\n" +
                          helper + " 1 Corvane CV1 Launcher\n");
    EXPECT_EQ(probe("Corvane Saga", 1), NAME_CREATED);
    EXPECT_EQ(probe("Corvane 1", 1), NAME_EXISTED);
    EXPECT_EQ(probe("Corvane 2", 1), NAME_CREATED);
    EXPECT_EQ(runs().size(),
              (helper + " 6 Corvane Saga Corvane 1 Corvane 2 Corvane 3 Mutex Corvane Launcher Quillon 1 Installer\n" +
               helper + " 1 Corvane CV1 Launcher\n")
                  .size())
        << "no further run";

    stop_server();
    ASSERT_EQ(unlink((root + "/runner.log").c_str()), 0);
    EXPECT_EQ(probe("Corvane 1", 0x41), NAME_CREATED) << "the server has ended";
    EXPECT_EQ(runs(), "");
}

// A server that never answers (stopped, or a runner that never returns) does not hang the guard:
// each run is killed after its time limit, its names count as free, and the debug output says so
// once; the rest of a prefetch is not asked.
TEST_F(WineServerTest, AProbeThatNeverAnswersEndsAndLeavesTheNamesFree)
{
    start_server();
    write(root + "/hung", "#!/bin/sh\necho \"$*\" >>\"" + root + "/runner.log\"\nexec sleep 60\n");
    ASSERT_EQ(chmod((root + "/hung").c_str(), 0755), 0);
    setenv("CORVANE_RUNNER", (root + "/hung").c_str(), 1);
    // The time-out is said once per process: the probes run in a fresh one (the test program
    // again, as a death test runs), whatever ran before them in this one.
    auto probe_in_a_fresh_process = [&] {
        std::string out = capture_debug_output(
            [](void*) {
                auto create = [](const char* name) {
                    NameHandle h = NAME_NONE;
                    NameResult r = name_create(name, &h);
                    name_close(h);
                    return r;
                };
                const char* names[] = {"Corvane Saga",        "Corvane 1",        "Corvane 2",
                                       "Corvane 3 Mutex",     "Corvane Launcher", "Quillon 1 Installer",
                                       "Corvane CV1 Launcher"};
                name_prefetch(names, 7);
                EXPECT_EQ(create("Corvane 1"), NAME_CREATED);
                EXPECT_EQ(create("Other name"), NAME_CREATED) << "not prefetched: a run of its own";
            },
            nullptr);
        EXPECT_EQ(runs(), helper +
                              " 6 Corvane Saga Corvane 1 Corvane 2 Corvane 3 Mutex Corvane Launcher Quillon 1 "
                              "Installer\n" +
                              helper + " 1 Other name\n");
        EXPECT_EQ(out, "named objects: the Wine server did not answer the name probe within 2 s; its names count as "
                       "free\n");
        stop_server();
        exit(testing::Test::HasFailure() ? 1 : 0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(probe_in_a_fresh_process(), testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Counts the lines of text that hold what.
size_t lines_with(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

}  // namespace

// A drive table, a registry export or a prefix's system.reg that is there but cannot be read (a
// bad sector, a dropped mount: the faulty mirror): one clear line each, and the defaults.
TEST_F(WinePrefixTest, SettingsFilesThatCannotBeReadGiveOneLineAndTheDefaults)
{
    // system.reg's first 4 KiB read, so that the prefix is found; the rest does not.
    std::string padding;
    while (padding.size() < 8192)
        padding += ";; padding of a large prefix\n";
    write(prefix + "/system.reg", std::string(SYSTEM_REG) + "\n" + padding);
    write(root + "/drives", "[q]\npath = /tmp\n");
    write(root + "/explicit.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Brenlow\\CV: Mivosa Saga]\n"
                                  "\"Installed To:\"=\"D:\\\\EXPLICIT\\\\\"\n");
    std::string mount = make_temp_dir("mirror") + "/disc", rules = root + "/rules", reason;
    write(rules, "prefix/system.reg 4096\ndrives\nexplicit.reg\n");
    if (!mirror_mount(root, mount, rules, &reason))
        GTEST_SKIP() << reason;
    struct Unmount {
        std::string mount;
        ~Unmount()
        {
            mirror_unmount(mount);
        }
    } unmount{mount};

    struct Step {
        const char* what;
        std::function<void()> set;
        std::string expect;  // installed_to()
        const char* line;
    };
    const Step steps[] = {
        {"system.reg", [&] { setenv("WINEPREFIX", (mount + "/prefix").c_str(), 1); }, "<none>",
         "Wine prefix: cannot read "},
        {"drive table", [&] { setenv("CORVANE_DRIVES", (mount + "/drives").c_str(), 1); }, "<none>",
         "drive table: cannot read "},
        {"registry export", [&] { setenv("CORVANE_REGISTRY", (mount + "/explicit.reg").c_str(), 1); }, "<none>",
         "registry: cannot read "},
    };
    // Some lines are said once per process: the steps run in a fresh one (the test program again,
    // as a death test runs), whatever ran before them in this one.
    auto steps_in_a_fresh_process = [&] {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.set();
            static std::string got;
            std::string printed = capture_debug_output(
                [](void*) {
                    drive_reload();
                    got = installed_to();
                    got += "|" + installed_to();
                },
                nullptr);
            EXPECT_EQ(got, step.expect + "|" + step.expect);
            EXPECT_EQ(lines_with(printed, step.line), 1u) << printed;
        }
        char host[256];
        EXPECT_FALSE(drive_to_host("q:\\", host, sizeof host)) << "no letter of a table read in part";
        EXPECT_EQ(drive_type("d:\\"), DRIVE_FIXED) << "no types from an unreadable system.reg";
        mirror_unmount(mount);
        exit(testing::Test::HasFailure() ? 1 : 0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(steps_in_a_fresh_process(), testing::ExitedWithCode(0), "");
}
