// test_packinst.cpp -- the installer's guard, record lookup, disk check and install procedure,
// with its message boxes recorded instead of shown and no dialog on screen
#include "packinst/installer.h"
#include "platform/drive.h"
#include "platform/fault.h"
#include "platform/name.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Shown {
    std::string text, caption;
    unsigned style;
};
std::vector<Shown> shown;

int recordMessage(UiWindow, const char* text, const char* caption, unsigned style)
{
    shown.push_back(Shown{text, caption, style});
    return IDOK;
}

// Messages other than the missing progress bar's, which every install without a dialog shows.
std::vector<std::string> messages()
{
    std::vector<std::string> out;
    for (const Shown& m : shown)
        if (m.caption != "ERROR")
            out.push_back(m.caption + ": " + m.text);
    return out;
}

const char REFUSAL[] = "Tessaline 2 Install Aborted: Yo, Rookie, this is a Windows 95 version of Tessaline 2!  Please "
                       "install the CV: Mivosa Saga version of Corvane 2 to allow Tessaline 2 to be installed.";

int entries(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    return n;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The installer's state and the message boxes it showed, fresh for each test, with a runtime
// folder of its own for the names it holds.
class PackinstStateTest : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override
    {
        root = make_temp_dir("packinst");
        ASSERT_FALSE(root.empty());
        ASSERT_TRUE(make_folder(root + "/run"));
        set_env("XDG_RUNTIME_DIR", (root + "/run").c_str());
        memset(&installerState, 0, sizeof installerState);
        installerState.instanceObject = NAME_NONE;
        installerState.messageBox = recordMessage;
        shown.clear();
    }
};

// c: is a temporary folder holding the installed collection in c:\CV\ and the add-on's files in
// c:\addon\ (read-only, as on a disc).
class PackinstTest : public PackinstStateTest {
protected:
    void SetUp() override
    {
        if (const char* why = drive_table_unavailable())
            GTEST_SKIP() << why;
        PackinstStateTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* dir : {"/CV", "/CV/cv2", "/CV/cv2/gamedat", "/addon"})
            ASSERT_TRUE(make_folder(root + dir));
        std::string table = "[c]\ntype = fixed\npath = " + root + "\n";
        ASSERT_TRUE(use_drive_table(root, table));
        set_env("CORVANE_REGISTRY", (root + "/registry.reg").c_str());
    }
    void TearDown() override
    {
        drop_drive_table();
    }
    void put(const std::string& relative, const std::string& text, mode_t mode = 0644)
    {
        ASSERT_TRUE(write_file(root + "/" + relative, text.data(), text.size()));
        ASSERT_EQ(0, chmod((root + "/" + relative).c_str(), mode));
    }
    void useFolders(const char* installed = "c:\\CV\\")
    {
        strcpy(installerState.installedFolder, installed);
        strcpy(installerState.sourceFolder, "C:\\addon\\");
    }
};

// ---- Instance guard ---------------------------------------------------------------------------

TEST_F(PackinstStateTest, GuardTestsTheNamesInItsOrder)
{
    struct Case {
        std::vector<const char*> held;
        GuardOutcome outcome;
    } cases[] = {
        {{}, GUARD_PASSED},
        {{"Corvane CV1 Launcher"}, GUARD_PASSED},  // a running launchpad does not stop it
        {{"Quillon 1 Installer", "Corvane Launcher"}, GUARD_SILENT_END},
        {{"Corvane Launcher", "Corvane 2"}, GUARD_NOTICE_END},
        {{"Corvane 1"}, GUARD_SILENT_END},
        {{"Corvane 2"}, GUARD_SILENT_END},
        {{"Corvane 3 Mutex"}, GUARD_SILENT_END},
        {{"Corvane Saga", "Corvane 3 Mutex"}, GUARD_SILENT_END},
        {{"Corvane Saga"}, GUARD_NOTICE_END},
    };
    const char* probed[] = {"Corvane Launcher", "Corvane 1", "Corvane 2", "Corvane 3 Mutex", "Corvane Saga"};
    for (const Case& c : cases) {
        std::vector<NameHandle> handles;
        for (const char* name : c.held) {
            NameHandle h;
            ASSERT_EQ(NAME_CREATED, name_create(name, &h)) << name;
            handles.push_back(h);
        }
        installerState.instanceObject = NAME_NONE;
        EXPECT_EQ(c.outcome, runInstanceGuard()) << (c.held.empty() ? "none" : c.held[0]);
        for (NameHandle h : handles)
            name_close(h);
        // The guard keeps only its own name; every probe released what it made.
        for (const char* name : probed) {
            NameHandle h;
            EXPECT_EQ(NAME_CREATED, name_create(name, &h)) << name;
            name_close(h);
        }
        NameHandle own;
        bool held = c.held.empty() || strcmp(c.held[0], "Quillon 1 Installer") != 0;
        EXPECT_EQ(held ? NAME_EXISTED : NAME_CREATED, name_create("Quillon 1 Installer", &own));
        name_close(own);
        name_close(installerState.instanceObject);
    }
    EXPECT_TRUE(shown.empty());  // the guard itself shows nothing; WinMain shows the notice
}

// ---- Record lookup ----------------------------------------------------------------------------

TEST_F(PackinstTest, RecordLookupShowsItsMessagesInOrder)
{
    const char* values[] = {
        "\"Installed To:\"=\"C:\\\\CV\\\\\"",  "\"Installed From:\"=\"D:\\\\\"",
        "\"Corv 1 Installed\"=dword:00000001", "\"Corv 2 Installed\"=dword:00000001",
        "\"Corv 3 Installed\"=dword:00000000", "\"Cheater\"=dword:00000000",
    };
    const char* names[] = {"Installed To:",    "Installed From:",  "Corv 1 Installed",
                           "Corv 2 Installed", "Corv 3 Installed", "Cheater"};
    auto record = [&](int skip, const char* replaced) {
        std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Brenlow\\CV: Mivosa Saga]\n";
        for (int i = 0; i < 6; i++)
            text += i != skip ? std::string(values[i]) + "\n" : replaced ? std::string(replaced) + "\n" : "";
        return text;
    };
    put("CV/cv2/cv2.exe", "MZ game");

    struct Case {
        std::string what, record;
        bool passes;
        std::string first;  // the message before the refusal, if any
    };
    std::vector<Case> cases = {
        {"complete", record(-1, nullptr), true, ""},
        {"no key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Brenlow]\n", false, ""},
        {"too long", record(0, ("\"Installed To:\"=\"" + std::string(1024, 'x') + "\"").c_str()), false,
         "REGISTRY: Key: 'Installed To:' not accessible"},
        {"no game flag", record(3, "\"Corv 2 Installed\"=dword:0"), false, ""},
        {"folder without separator", record(0, "\"Installed To:\"=\"C:\\\\CV\""), false, ""},
    };
    for (int i = 0; i < 6; i++)
        cases.push_back({std::string("missing ") + names[i], record(i, nullptr), false,
                         std::string("REGISTRY: Key: '") + names[i] + "' not accessible"});
    for (const Case& c : cases) {
        put("registry.reg", c.record);
        shown.clear();
        memset(installerState.installedFolder, 0, sizeof installerState.installedFolder);
        installerState.corv2Installed = 0;
        EXPECT_EQ(c.passes, initInstaller(nullptr)) << c.what;
        std::vector<std::string> expected;
        if (!c.first.empty())
            expected.push_back(c.first);
        if (!c.passes)
            expected.emplace_back(REFUSAL);
        EXPECT_EQ(expected, messages()) << c.what;
    }
    // Values before the missing one were read; the source folder is the working folder + "\".
    EXPECT_STREQ("C:\\CV\\", installerState.installedFolder);
    EXPECT_EQ(1u, installerState.corv2Installed);
    char cwd[1024];
    ASSERT_TRUE(drive_get_cwd(cwd, sizeof cwd));
    EXPECT_EQ(std::string(cwd) + "\\", installerState.sourceFolder);

    // The flag set but the program absent refuses like a zero flag.
    put("registry.reg", record(-1, nullptr));
    ASSERT_EQ(0, unlink((root + "/CV/cv2/cv2.exe").c_str()));
    shown.clear();
    EXPECT_FALSE(initInstaller(nullptr));
    EXPECT_EQ(std::vector<std::string>{REFUSAL}, messages());
}

// ---- Disk space -------------------------------------------------------------------------------

TEST_F(PackinstStateTest, DiskSpaceArithmetic)
{
    struct Case {
        char drive;
        bool readable;
        uint64_t freeBytes;
        bool passes;
        const char* shownMb;
    } cases[] = {
        {'C', true, 7340032, true, nullptr},              // exactly 7 MB
        {'c', true, 7340031, false, "7.000"},             // one byte short, in the folder's case
        {'C', true, (1ull << 32) + 1000, true, nullptr},  // would wrap to 1000 in 32 bits
        {'C', false, 0, false, "0.000"},                  // unreadable: refused
    };
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_EQ(c.passes, judgeDiskSpace(c.drive, 7, c.readable, c.freeBytes)) << c.freeBytes;
        if (c.passes) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(std::string("Drive ") + c.drive + ": only has " + c.shownMb +
                      " MB of available hard drive space.\nThe game you are trying to install "
                      "requires 7 MB of hard drive space.\nPlease free up the required disk "
                      "space and try again.",
                  shown[0].text);
        EXPECT_EQ("Not enough disk space for installation", shown[0].caption);
        EXPECT_EQ(0x30u, shown[0].style);
    }
    shown.clear();
    EXPECT_FALSE(checkDiskSpace('q', 7));  // a drive that is not there
    EXPECT_EQ(1u, shown.size());
}

// ---- Install procedure ------------------------------------------------------------------------

TEST_F(PackinstTest, CopyFailuresShowTwoMessagesAndDropNoBlanks)
{
    useFolders();
    put("addon/DATA.DAT", "data", 0444);
    const CopyEntry list[] = {
        {"absent.dat  ", "cv2\\gamedat\\"},
        {"DATA.DAT    ", "nofolder\\"},
        {"DATA.DAT    ", "cv2\\gamedat\\"},
        {"", ""},
        {"never.dat", "cv2\\"},  // after the end
    };
    EXPECT_TRUE(copyFiles(list, "Installing"));
    std::vector<std::string> expected = {
        "copyFiles: Could not copy file 'C:\\addon\\absent.dat' to 'c:\\CV\\cv2\\gamedat\\absent.dat'",
        "File not found to _chmod: c:\\CV\\cv2\\gamedat\\absent.dat",
        "copyFiles: Could not copy file 'C:\\addon\\DATA.DAT' to 'c:\\CV\\nofolder\\DATA.DAT'",
        "File not found to _chmod: c:\\CV\\nofolder\\DATA.DAT",
    };
    EXPECT_EQ(expected, messages());
    EXPECT_FALSE(exists(root + "/CV/nofolder"));  // folders are never made
    EXPECT_EQ("data", slurp(root + "/CV/cv2/gamedat/DATA.DAT"));
    EXPECT_FALSE(exists(root + "/CV/cv2/gamedat/DATA.DAT    "));
    struct stat st;
    ASSERT_EQ(0, stat((root + "/CV/cv2/gamedat/DATA.DAT").c_str(), &st));
    EXPECT_TRUE(st.st_mode & S_IWUSR);  // the read-only attribute was cleared

    // An empty list copies nothing and shows nothing but the missing bar.
    shown.clear();
    const CopyEntry empty[] = {{"", ""}};
    EXPECT_TRUE(copyFiles(empty, "Installing"));
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("!GetDlgItem(IDC_INSTALL_BAR) (range)", shown[0].text);
}

TEST_F(PackinstTest, APathThatDoesNotFitIsNotFormed)
{
    std::string longFolder = "c:\\" + std::string(1000, 'L') + "\\";
    useFolders(longFolder.c_str());
    put("addon/DATA.DAT", "data");
    const CopyEntry list[] = {{"DATA.DAT    ", "cv2\\gamedat\\"}, {"", ""}};
    copyFiles(list, "Installing");
    std::vector<std::string> got = messages();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0u, got[0].find("copyFiles: Could not copy file 'C:\\addon\\DATA.DAT' to 'c:\\LLL"));
    EXPECT_EQ(0u, got[1].find("File not found to _chmod: c:\\LLL"));
}

// An installed folder of 1000 characters holds the game, but the list's paths below it cannot be
// formed: the install fails once, with the abort message, before anything is written.
TEST_F(PackinstTest, AnInstallWhosePathsCannotBeFormedFailsOnceBeforeWriting)
{
    std::string dos = "c:", host = root;
    while (dos.size() < 1000 - 200) {
        std::string name(199, 'L');
        dos += "\\" + name;
        host += "/" + name;
        ASSERT_TRUE(make_folder(host));
    }
    std::string last(1000 - dos.size() - 2, 'M');
    dos += "\\" + last + "\\";
    host += "/" + last;
    ASSERT_EQ(1000u, dos.size());
    for (const char* dir : {"", "/cv2", "/cv2/gamedat"})
        ASSERT_TRUE(make_folder(host + dir));
    ASSERT_TRUE(write_file(host + "/cv2/cv2.exe", "game", 4));
    useFolders(dos.c_str());
    put("addon/cv2.exe", "add-on");

    EXPECT_FALSE(installPack());
    std::vector<std::string> got = messages();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0u, got[0].find("Tessaline 2 Installation Aborted: Unable to copy file:\nfrom '")) << got[0];
    EXPECT_EQ(2, entries(host + "/cv2"));  // cv2.exe and gamedat: no Corv2.exe, nothing written
    EXPECT_EQ("game", slurp(host + "/cv2/cv2.exe"));
}

TEST_F(PackinstTest, InstallKeepsTheFirstProgramCopyAndCopiesTheWholeList)
{
    useFolders();
    put("CV/cv2/cv2.exe", "original game");
    for (int i = 0; i < ADDON_COPY_COUNT; i++) {
        std::string name = addonCopyList[i].name;
        name.erase(name.find_last_not_of(' ') + 1);
        put("addon/" + name, "add-on " + name, 0444);
    }
    for (int run = 0; run < 2; run++) {
        EXPECT_TRUE(installPack()) << run;
        EXPECT_TRUE(messages().empty()) << (messages().empty() ? "" : messages()[0]);
        EXPECT_EQ("original game", slurp(root + "/CV/cv2/Corv2.exe"));
        EXPECT_EQ("add-on cv2.exe", slurp(root + "/CV/cv2/cv2.exe"));
    }
    EXPECT_EQ("add-on ts2.exe", slurp(root + "/CV/cv2/ts2.exe"));
    EXPECT_EQ("add-on tempglob.000", slurp(root + "/CV/cv2/gamedat/tempglob.000"));
    for (int i = 3; i < ADDON_COPY_COUNT; i++) {
        std::string name = addonCopyList[i].name;
        EXPECT_EQ(12u, name.size()) << name;
        if (i > 3) {
            EXPECT_LT(strcmp(addonCopyList[i - 1].name, name.c_str()), 0) << name;
        }
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_TRUE(exists(root + "/CV/cv2/gamedat/" + name)) << name;
    }
    EXPECT_EQ('\0', addonCopyList[ADDON_COPY_COUNT].name[0]);
}

TEST_F(PackinstTest, ProgramCopyFailureAbortsWithDoubledSeparator)
{
    useFolders();
    EXPECT_FALSE(installPack());  // no cv2.exe to keep
    std::vector<std::string> expected = {
        "Tessaline 2 Installation Aborted: Unable to copy file:\nfrom 'c:\\CV\\\\cv2\\cv2.exe' to "
        "'c:\\CV\\\\cv2\\Corv2.exe'"};
    EXPECT_EQ(expected, messages());
    EXPECT_FALSE(exists(root + "/CV/cv2/ts2.exe"));
}

// ---- Documents --------------------------------------------------------------------------------

TEST_F(PackinstTest, ViewerRunsProgramsAndNamesWhatIsMissing)
{
    const char* args[] = {"-c", "exit 3", nullptr};
    EXPECT_EQ(3, runAndWait(nullptr, "/bin/sh", args, nullptr));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(-1, runAndWait(nullptr, "/nonexistent/editor", nullptr, nullptr));

    useFolders();
    viewDocument("credits.txt");  // taken from the source folder only
    std::vector<std::string> expected = {"Cannot execute file:: /nonexistent/editor, 2",
                                         "Could not find file:: C:\\addon\\credits.txt"};
    EXPECT_EQ(expected, messages());
}

// Editors that hand the file to a running instance get the option that makes them wait, found
// by the search or named in CORVANE_EDITOR, by name or by path; an unknown editor gets none.
TEST_F(PackinstTest, KnownEditorsGetTheirWaitingOptionHoweverChosen)
{
    useFolders();
    put("addon/credits.txt", "thanks");
    std::string bin = root + "/bin";
    ASSERT_TRUE(make_folder(bin));
    for (const char* name : {"gedit", "kate", "mousepad", "myeditor"}) {
        std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >" + root + "/args\n";
        put(std::string("bin/") + name, script, 0755);
    }
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    struct Case {
        const char* path;    // PATH while the editor is looked for
        std::string chosen;  // CORVANE_EDITOR; empty: the search
        std::string args;
    } cases[] = {
        {"/nowhere", bin + "/gedit", "--wait|"},
        {bin.c_str(), "kate", "--block|"},
        {bin.c_str(), "", "--wait|"},  // gedit comes first in the search
        {bin.c_str(), bin + "/myeditor", ""},
    };
    for (const Case& c : cases) {
        set_env("PATH", c.path);
        if (c.chosen.empty())
            set_env("CORVANE_EDITOR", nullptr);
        else
            set_env("CORVANE_EDITOR", c.chosen.c_str());
        unlink((root + "/args").c_str());
        viewDocument("credits.txt");
        EXPECT_EQ(c.args + root + "/addon/credits.txt|", slurp(root + "/args")) << c.chosen;
    }
    set_env("PATH", savedPath.c_str());
    set_env("CORVANE_EDITOR", nullptr);
    EXPECT_TRUE(messages().empty());
}

// With no editor found, the box keeps its caption and "%s, %d" form with the program path tried,
// and standard error says what to set.
TEST_F(PackinstTest, NoEditorFoundNamesTheProgramTriedAndCorvaneEditor)
{
    const char tried[] = "/usr/bin/gnome-text-editor";
    if (access(tried, X_OK) == 0)
        GTEST_SKIP() << tried << " is installed here";
    useFolders();
    put("addon/credits.txt", "thanks");
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    set_env("PATH", "/nowhere");
    set_env("CORVANE_EDITOR", nullptr);
    testing::internal::CaptureStderr();
    viewDocument("credits.txt");
    std::string err = testing::internal::GetCapturedStderr();
    set_env("PATH", savedPath.c_str());
    EXPECT_EQ(std::vector<std::string>{std::string("Cannot execute file:: ") + tried + ", 2"}, messages());
    EXPECT_EQ(std::string("packinst: cannot start the text editor ") + tried +
                  ": no such program; set CORVANE_EDITOR to the text editor that shows the add-on's documents\n",
              err);
}

// ---- Picture ----------------------------------------------------------------------------------

TEST(PackinstPicture, ResourceHasTheBitmapLayout)
{
    const auto* header = static_cast<const UiBitmapInfoHeader*>(findBitmapResource(IDB_PICTURE));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(nullptr, findBitmapResource(IDB_PICTURE + 1));
    EXPECT_EQ(40u, header->size);
    EXPECT_EQ(230, header->width);
    EXPECT_EQ(320, header->height);  // bottom-up
    EXPECT_EQ(1, header->planes);
    EXPECT_EQ(8, header->bit_count);
    EXPECT_EQ(0u, header->compression + header->size_image + header->clr_used + header->clr_important);
    // A real picture: most of the 256 colours are distinct and most of them are used.
    const auto* table = reinterpret_cast<const UiRgbQuad*>(reinterpret_cast<const char*>(header) + 40);
    const auto* pixels = reinterpret_cast<const unsigned char*>(table + 256);
    std::vector<bool> used(256);
    for (int row = 0; row < 320; row++)
        for (int x = 0; x < 230; x++)
            used[pixels[row * 232 + x]] = true;
    int distinct = 0, usedCount = 0;
    for (int i = 0; i < 256; i++) {
        usedCount += used[i];
        bool seen = false;
        for (int j = 0; j < i && !seen; j++)
            seen = memcmp(&table[i], &table[j], 3) == 0;
        distinct += !seen;
    }
    EXPECT_GT(distinct, 200);
    EXPECT_GT(usedCount, 200);
}

}  // namespace

// ---- Read errors and full disks during the copy ------------------------------------------------

namespace {

// Every entry of a folder, the hidden ones included (a copy's temporary would show here).
std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const char RECORD[] = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Brenlow\\CV: Mivosa Saga]\n\"Path\"=\"c:\\\\CV\"\n";

}  // namespace

// A full target disk: the file that does not fit gets the one "Could not copy" box; the older
// file of that name stays whole, nothing is left behind, and the files that fit are copied.
TEST_F(PackinstTest, AFullTargetDiskFailsThatFileAlone)
{
    std::string disk = root + "/CV/cv2/gamedat";
    std::string reason;
    if (!mount_small_tmpfs(disk, "64k", &reason))
        GTEST_SKIP() << reason;
    struct Unmount {
        std::string folder;
        ~Unmount()
        {
            unmount_folder(folder);
        }
    } unmount{disk};
    useFolders();
    put("registry.reg", RECORD);
    put("CV/cv2/gamedat/BIG.DAT", "older big");
    put("addon/BIG.DAT", std::string(256 * 1024, 'b'));
    put("addon/SMALL.DAT", "small");
    const CopyEntry list[] = {{"BIG.DAT     ", "cv2\\gamedat\\"}, {"SMALL.DAT   ", "cv2\\gamedat\\"}, {"", ""}};
    copyFiles(list, "Installing");
    std::vector<std::string> expected = {
        "copyFiles: Could not copy file 'C:\\addon\\BIG.DAT' to 'c:\\CV\\cv2\\gamedat\\BIG.DAT'"};
    EXPECT_EQ(expected, messages());
    EXPECT_EQ("older big", slurp(disk + "/BIG.DAT"));
    EXPECT_EQ("small", slurp(disk + "/SMALL.DAT"));
    EXPECT_EQ((std::vector<std::string>{"BIG.DAT", "SMALL.DAT"}), folderEntries(disk));
    EXPECT_EQ(RECORD, slurp(root + "/registry.reg"));
}

#ifdef CORVANE_FAULT_POINTS
// Each read and each write of the copy failed in turn (a source that cannot be read, a disk that
// fills): the file it hits gets the per-file box, as before, and keeps its older version or stays
// absent; every other file is copied; no temporary is left; the record is never touched.
TEST_F(PackinstTest, EachFailedCopyCallFailsItsFileAlone)
{
    useFolders();
    put("registry.reg", RECORD);
    const char* names[] = {"ONE.DAT", "TWO.DAT", "THREE.DAT"};
    for (const char* name : names)
        put(std::string("addon/") + name, std::string(70000, name[1]), 0444);
    const CopyEntry list[] = {
        {"ONE.DAT     ", "cv2\\gamedat\\"}, {"TWO.DAT     ", "cv2\\gamedat\\"}, {"THREE.DAT   ", "cv2\\"}, {"", ""}};
    const std::string targets[] = {root + "/CV/cv2/gamedat/ONE.DAT", root + "/CV/cv2/gamedat/TWO.DAT",
                                   root + "/CV/cv2/THREE.DAT"};
    for (FaultKind kind : {FAULT_READ, FAULT_WRITE}) {
        uint64_t k = 1;
        for (;; k++) {
            SCOPED_TRACE(std::string(kind == FAULT_READ ? "read " : "write ") + std::to_string(k));
            for (const std::string& target : targets)
                remove(target.c_str());
            put("CV/cv2/gamedat/TWO.DAT", "older two");
            shown.clear();
            fault_arm(kind, k);
            copyFiles(list, "Installing");
            bool met = fault_fired();
            fault_arm(kind, 0);
            std::vector<std::string> got = messages();
            int failed = -1;
            for (int i = 0; i < 3; i++)
                if (slurp(targets[i]) != std::string(70000, names[i][1]))
                    failed = failed < 0 ? i : 9;
            if (!met) {
                EXPECT_EQ(-1, failed);
                EXPECT_TRUE(got.empty());
                break;
            }
            ASSERT_GE(failed, 0) << "a failed call reported as a copied file";
            ASSERT_LT(failed, 3) << "one failed call failed more than its file";
            EXPECT_EQ(failed == 1 ? "older two" : "", slurp(targets[failed]));
            EXPECT_TRUE(failed == 1 || !exists(targets[failed]));
            ASSERT_GE(got.size(), 1u);
            EXPECT_EQ(0u, got[0].find("copyFiles: Could not copy file 'C:\\addon\\")) << got[0];
            EXPECT_EQ(failed == 1 ? 1u : 2u, got.size()) << "the box, and _chmod's when no older file";
            std::vector<std::string> gamedat = {"TWO.DAT"}, cv2 = {"gamedat"};
            if (failed != 0)
                gamedat.insert(gamedat.begin(), "ONE.DAT");
            if (failed != 2)
                cv2.insert(cv2.begin(), "THREE.DAT");
            EXPECT_EQ(gamedat, folderEntries(root + "/CV/cv2/gamedat")) << "a temporary left behind";
            EXPECT_EQ(cv2, folderEntries(root + "/CV/cv2")) << "a temporary left behind";
        }
        printf("installer copy: %llu %s failed in turn\n", (unsigned long long)(k - 1),
               kind == FAULT_READ ? "reads" : "writes");
        EXPECT_GE(k - 1, 3u);
    }
    EXPECT_EQ(RECORD, slurp(root + "/registry.reg"));
}
#endif
