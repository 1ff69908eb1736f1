// test_win32_host.cpp -- the Windows host of the platform services against the real system (run
// under Wine): named objects, programs, the text editor, the registry's 32-bit view, drives,
// folders named by host paths, files and settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cfg.h"
#include "platform/drive.h"
#include "platform/fs.h"
#include "platform/fs_copy.h"
#include "platform/host_folder.h"
#include "platform/name.h"
#include "platform/proc.h"
#include "platform/reg.h"
#include "platform/sync.h"
#include "support/support.h"

#include <windows.h>

// A name is held until its handle is closed. A second create of it reports NAME_EXISTED and leaves
// its handle NAME_NONE, and after name_close the name can be created again.
TEST(Win32Name, HeldUntilClosedAndSharedWithMutexes)
{
    const char* name = "Corvane host test name";
    NameHandle first = NAME_NONE, second = NAME_NONE;
    ASSERT_EQ(name_create(name, &first), NAME_CREATED);
    EXPECT_EQ(name_create(name, &second), NAME_EXISTED);
    EXPECT_EQ(second, NAME_NONE);
    name_close(first);
    ASSERT_EQ(name_create(name, &second), NAME_CREATED);
    name_close(second);

    // A game of the collection may hold its name as a mutex.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Corvane host test mutex");
    ASSERT_NE(mutex, nullptr);
    // A mutex made directly through the Windows API also holds the name, and closing its only
    // handle frees it.
    EXPECT_EQ(name_create("Corvane host test mutex", &first), NAME_EXISTED);
    CloseHandle(mutex);
    EXPECT_EQ(name_create("Corvane host test mutex", &first), NAME_CREATED);
    name_close(first);

    // A name of the mutex kind is a mutex, and either kind sees the other.
    const char* mutex_name = "Corvane host test own mutex";
    // NAME_MUTEX makes a real Windows mutex, which OpenMutexA can open under the same name.
    ASSERT_EQ(name_create(mutex_name, &first, NAME_MUTEX), NAME_CREATED);
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, mutex_name);
    EXPECT_NE(opened, nullptr) << "created as a mutex";
    if (opened)
        CloseHandle(opened);
    EXPECT_EQ(name_create(mutex_name, &second, NAME_MUTEX), NAME_EXISTED);
    // Named kernel objects share one namespace, so a create of either kind reports a name held by
    // the other kind as existing.
    EXPECT_EQ(name_create(mutex_name, &second), NAME_EXISTED);
    name_close(first);
    ASSERT_EQ(name_create(name, &first), NAME_CREATED);
    EXPECT_EQ(name_create(name, &second, NAME_MUTEX), NAME_EXISTED) << "a semaphore of the name";
    name_close(first);

    EXPECT_EQ(name_create("", &first), NAME_FAILED);
    EXPECT_EQ(name_create("Global\\x", &first), NAME_FAILED);
    // Closing NAME_NONE is allowed, so a handle left empty by NAME_EXISTED can be closed without a
    // check.
    name_close(NAME_NONE);
}

// cmd runs cd with its output sent into a file whose name has a space, then exits with 7. The
// file's text proves the working folder, and the exit code proves the status.
TEST(Win32Proc, ExitCodeArgumentsAndFolder)
{
    std::string dir = make_temp_dir("proc");
    char cmd[MAX_PATH];
    ASSERT_TRUE(proc_find_program("cmd", cmd, sizeof cmd));
    // The arguments arrive as given (one with a space), in the folder given.
    const char* args[] = {"/c", "cd", ">", "out file.txt", "&", "exit", "7", nullptr};
    ProcId proc = 0;
    ASSERT_TRUE(proc_start(cmd, args, dir.c_str(), &proc));
    int code = -1;
    ASSERT_TRUE(proc_wait(proc, &code));
    EXPECT_EQ(code, 7);
    // A successful wait reaps the program, so its id no longer names one.
    EXPECT_FALSE(proc_wait(proc, &code)) << "a reaped program is not waited for twice";
    FsFile* out = fs_open((dir + "\\out file.txt").c_str(), "rb");
    ASSERT_NE(out, nullptr);
    // Zeroed and read to one byte short of its size, so the text stays terminated.
    char text[MAX_PATH] = {};
    fs_read(out, text, sizeof text - 1);
    fs_close(out);
    // Compared without case and only over the folder's length, since cd writes a line end after
    // the path.
    EXPECT_EQ(_strnicmp(text, dir.c_str(), dir.size()), 0) << text;

    EXPECT_FALSE(proc_start((dir + "\\missing.exe").c_str(), nullptr, nullptr, &proc));
    EXPECT_FALSE(proc_wait(0, &code));
}

TEST(Win32Proc, TheEditorIsCorvaneEditorElseNotepad)
{
    char host[MAX_PATH];
    // Starts non-null so that the test sees the Notepad lookup clear it.
    const char* wait_option = "x";
    // "NAME=" with nothing after it removes the variable from the C runtime's environment.
    _putenv("CORVANE_EDITOR=");  // the C runtime's copy, which getenv reads
    ASSERT_TRUE(proc_find_editor(host, sizeof host, &wait_option));
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    EXPECT_EQ(_stricmp(host, (std::string(windows) + "\\notepad.exe").c_str()), 0)
        << host << ": the Windows folder's Notepad, never one found first in the working folder";
    EXPECT_EQ(wait_option, nullptr) << "Notepad stays until its window closes";
    EXPECT_EQ(_stricmp(proc_editor_folder(), windows), 0) << "it runs in the Windows folder";

    _putenv("CORVANE_EDITOR=cmd");
    ASSERT_TRUE(proc_find_editor(host, sizeof host, &wait_option));
    // _strlwr lowers the path in place, so the search ignores case.
    EXPECT_NE(strstr(_strlwr(host), "cmd"), nullptr) << host;
    _putenv("CORVANE_EDITOR=no-such-editor");
    EXPECT_FALSE(proc_find_editor(host, sizeof host, &wait_option));
    // On failure, host holds the name as given, for the message to the user.
    EXPECT_STREQ(host, "no-such-editor") << "the name to show";
    // Removed again so that later tests see no editor setting.
    _putenv("CORVANE_EDITOR=");
}

// The record as the collection's 32-bit installer writes it, in the view a 64-bit program reads.
class Win32Reg : public testing::Test {
protected:
    static constexpr const char* SUBKEY = "Software\\Corvane Host Test\\Record";
    // Writes the record through the 32-bit registry view: a string with its terminator (sizeof
    // text counts it), one of 3 bytes without a terminator, and a DWORD.
    void SetUp() override
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SUBKEY, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const char text[] = "C:\\CORVANE\\";
        RegSetValueExA(key, "Installed To:", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
        // Stored without its terminator: handed out with one.
        RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("D:\\"), 3);
        DWORD one = 1;
        RegSetValueExA(key, "Corv 2 Installed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
    void TearDown() override
    {
        // The leaf goes first, because RegDeleteKeyExA removes only a key with no subkeys.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, SUBKEY, KEY_WOW64_32KEY, 0);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane Host Test", KEY_WOW64_32KEY, 0);
    }
};

TEST_F(Win32Reg, ReadsTheThirtyTwoBitView)
{
    RegKey* key = nullptr;
    ASSERT_TRUE(reg_open_key("HKEY_LOCAL_MACHINE", SUBKEY, &key));
    char text[32];
    // Value names match without regard to case.
    ASSERT_TRUE(reg_query_value(key, "installed to:", text, sizeof text));
    EXPECT_STREQ(text, "C:\\CORVANE\\");
    ASSERT_TRUE(reg_query_value(key, "Bare", text, sizeof text));
    EXPECT_STREQ(text, "D:\\");
    uint32_t flag = 0;
    ASSERT_TRUE(reg_query_value(key, "Corv 2 Installed", &flag, sizeof flag));
    EXPECT_EQ(flag, 1u);

    // Too small a buffer, or an absent value: false, the buffer as it was.
    memset(text, 'x', sizeof text);
    // 5 bytes cannot hold the 12 bytes of the string and its terminator.
    EXPECT_FALSE(reg_query_value(key, "Installed To:", text, 5));
    EXPECT_FALSE(reg_query_value(key, "Absent", text, sizeof text));
    // Neither failure wrote into the buffer.
    EXPECT_EQ(text[0], 'x');
    EXPECT_TRUE(reg_close_key(key));
    // Closing a null key is an error.
    EXPECT_FALSE(reg_close_key(nullptr));

    // The 64-bit view does not have it.
    HKEY native;
    // The key exists only in the 32-bit view, so reg_open_key, which found it, reads that view.
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SUBKEY, 0, KEY_READ | KEY_WOW64_64KEY, &native), ERROR_SUCCESS);
    EXPECT_FALSE(reg_open_key("HKEY_LOCAL_MACHINE", "Software\\Corvane Host Test\\Absent", &key));
    // A failed open leaves the key null.
    EXPECT_EQ(key, nullptr);
    // Only known root names are accepted.
    EXPECT_FALSE(reg_open_key("HKEY_NOWHERE", SUBKEY, &key));
}

TEST(Win32Drive, TypesLabelsAndWorkingFolder)
{
    EXPECT_EQ(drive_type("c:\\"), DRIVE_FIXED);
    // A drive root may be written with or without its trailing backslash.
    EXPECT_EQ(drive_type("C:"), DRIVE_FIXED);
    char letter[] = "?:";
    // Searches down from y for a letter with no drive behind it. If every letter is in use, the
    // loop stops at c and the check after it fails.
    for (letter[0] = 'y'; letter[0] > 'c' && drive_type(letter) != DRIVE_NO_ROOT_DIR; letter[0]--) {
    }
    EXPECT_EQ(drive_type(letter), DRIVE_NO_ROOT_DIR) << "no unmapped letter found";
    // A folder below a root is not a root.
    EXPECT_EQ(drive_type("c:\\windows"), DRIVE_NO_ROOT_DIR);
    char label[64];
    EXPECT_FALSE(drive_volume_label(letter, label, sizeof label));

    std::string dir = make_temp_dir("drive");
    char before[DRIVE_PATH_SIZE], now[DRIVE_PATH_SIZE];
    ASSERT_TRUE(drive_get_cwd(before, sizeof before));
    ASSERT_TRUE(drive_set_cwd(dir.c_str()));
    ASSERT_TRUE(drive_get_cwd(now, sizeof now));
    EXPECT_EQ(_stricmp(now, dir.c_str()), 0);
    // Three bytes cannot hold the current folder's full path.
    EXPECT_FALSE(drive_get_cwd(now, 3));
    EXPECT_TRUE(drive_folder_exists("."));
    EXPECT_FALSE(drive_exists("missing"));
    ASSERT_TRUE(drive_set_cwd(before));
    EXPECT_FALSE(drive_set_cwd((dir + "\\missing").c_str()));
}

// The name is joined to the folder of the file, keeping both separators as written. A name with a
// drive or a leading backslash is returned as it is, and an empty name stays empty.
TEST(Win32Folder, PathsBesideAFile)
{
    struct Case {
        const char* file;
        const char* name;
        const char* expected;
    } cases[] = {
        {"music.json", "a.wav", "a.wav"},
        {"dir\\music.json", "a.wav", "dir\\a.wav"},
        {"dir/music.json", "sub\\a.wav", "dir/sub\\a.wav"},
        {"C:\\x\\music.json", "..\\a.wav", "C:\\x\\..\\a.wav"},
        {"dir\\music.json", "D:\\abs\\a.wav", "D:\\abs\\a.wav"},
        {"dir\\music.json", "\\root.wav", "\\root.wav"},
        {"dir\\music.json", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, host_path_beside(c.file, c.name)) << c.file << " " << c.name;
}

TEST(Win32Folder, MadeEnteredAndResolved)
{
    std::string dir = make_temp_dir("folder");
    // Both separators are accepted, and every missing level is made.
    EXPECT_TRUE(host_make_folders(dir + "\\a\\b/c"));
    EXPECT_TRUE(host_is_folder((dir + "\\a\\b\\c").c_str()));
    EXPECT_TRUE(host_make_folders(dir + "\\a\\b")) << "one that exists is taken as it is";
    ASSERT_TRUE(write_file(dir + "\\file", "x", 1));
    // A path that passes through a file cannot be made.
    EXPECT_FALSE(host_make_folders(dir + "\\file\\sub"));
    EXPECT_FALSE(host_is_folder((dir + "\\file").c_str()));

    std::string real;
    // host_real_path resolves . and .. to the folder itself, and it fails for a path that does not
    // exist.
    EXPECT_TRUE(host_real_path((dir + "\\a\\b\\..\\.\\b").c_str(), &real));
    EXPECT_EQ(_stricmp(real.c_str(), (dir + "\\a\\b").c_str()), 0) << real;
    EXPECT_FALSE(host_real_path((dir + "\\missing").c_str(), &real));

    char before[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof before, before), 0u);
    const char* reason = nullptr;
    // On failure, reason points at a non-empty explanation.
    EXPECT_FALSE(host_enter_folder((dir + "\\missing").c_str(), &reason));
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(reason[0], '\0');
    EXPECT_TRUE(host_enter_folder((dir + "\\a").c_str(), &reason));
    char now[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof now, now), 0u);
    EXPECT_EQ(_stricmp(now, (dir + "\\a").c_str()), 0) << now;
    // The working folder is put back for later tests.
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}

TEST(Win32Files, CopyReplacesReadOnlyAndLeavesNothingBehind)
{
    std::string dir = make_temp_dir("files");
    std::string src = dir + "\\src.dat", dst = dir + "\\dst.dat";
    ASSERT_TRUE(write_file(src, "new", 3));
    ASSERT_TRUE(write_file(dst, "older", 5));
    // The destination is made read-only before the copy, which still replaces it.
    SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_READONLY);
    bool read_only = false;
    ASSERT_TRUE(fs_is_read_only(dst.c_str(), &read_only));
    EXPECT_TRUE(read_only);

    ASSERT_TRUE(fs_copy_file(src.c_str(), dst.c_str()));
    FsFile* file = fs_open(dst.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(fs_read(file, text, sizeof text), 3u);
    EXPECT_EQ(fs_seek(file, 0, FS_SEEK_END), 0);
    // The file is exactly 3 bytes, so nothing of the longer old content is left.
    EXPECT_EQ(fs_tell(file), 3);
    fs_close(file);
    EXPECT_STREQ(text, "new");
    ASSERT_TRUE(fs_clear_read_only(dst.c_str()));
    ASSERT_TRUE(fs_is_read_only(dst.c_str(), &read_only));
    EXPECT_FALSE(read_only);

    // A failed copy leaves no temporary file beside its destination.
    EXPECT_FALSE(fs_copy_file((dir + "\\missing").c_str(), dst.c_str()));
    // Counts the plain files in the folder; only the source and the destination may be there.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    int files = 0;
    do {
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 2);

    EXPECT_TRUE(fs_exists(src.c_str()));
    // A folder does not count as an existing file.
    EXPECT_FALSE(fs_exists(dir.c_str()));
    EXPECT_EQ(fs_open(dir.c_str(), "rb"), nullptr) << "a folder is not opened as a file";
    uint64_t free_bytes = 0;
    EXPECT_TRUE(fs_free_space("C:\\", &free_bytes));
    EXPECT_GT(free_bytes, 0u);
}

// The line is stored in a file named host-test below APPDATA\corvane, which is deleted at the end.
TEST(Win32Settings, OneLineInAppData)
{
    ASSERT_TRUE(cfg_write_line("host-test", "games folder"));
    char text[64];
    ASSERT_TRUE(cfg_read_line("host-test", text, sizeof text));
    EXPECT_STREQ(text, "games folder");
    // A 5-byte buffer cannot hold the line, so the read fails.
    EXPECT_FALSE(cfg_read_line("host-test", text, 5)) << "a line longer than the buffer";
    // A value with a line break is refused, since a setting is one line.
    EXPECT_FALSE(cfg_write_line("host-test", "two\nlines"));
    char appdata[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("APPDATA", appdata, sizeof appdata), 0u);
    std::string path = std::string(appdata) + "\\corvane\\host-test";
    EXPECT_TRUE(fs_exists(path.c_str()));
    DeleteFileA(path.c_str());
}

// Blocks until the event is set, then returns 42 for sync_thread_join to hand back.
static int thread_routine(void* arg)
{
    sync_event_wait(static_cast<SyncEvent*>(arg), SYNC_INFINITE);
    return 42;
}

TEST(Win32Sync, EventsThreadsAndClock)
{
    SyncEvent* event = sync_event_create(false);
    uint32_t start = sync_time_ms();
    // The event starts unset, so the 50 ms wait times out; at least 40 ms must have passed on the
    // clock.
    EXPECT_FALSE(sync_event_wait(event, 50));
    EXPECT_GE(sync_time_ms() - start, 40u);
    SyncThread* thread = sync_thread_start(thread_routine, event, 64 * 1024);
    ASSERT_NE(thread, nullptr);
    // The thread is still blocked on the unset event, so a 20 ms wait for it fails.
    EXPECT_FALSE(sync_thread_wait(thread, 20));
    sync_event_set(event);
    EXPECT_TRUE(sync_event_wait(event, 0)) << "manual reset: stays signalled";
    // Joining returns the routine's value.
    EXPECT_EQ(sync_thread_join(thread), 42);
    sync_event_reset(event);
    // A reset clears the event again.
    EXPECT_FALSE(sync_event_wait(event, 0));
    sync_event_destroy(event);

    SyncLock* lock = sync_lock_create();
    sync_lock_enter(lock);
    sync_lock_enter(lock);  // recursive
    // Each enter needs its own leave.
    sync_lock_leave(lock);
    sync_lock_leave(lock);
    sync_lock_destroy(lock);
}
