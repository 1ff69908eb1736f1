// install.cpp -- the add-on install: keep the game's program, copy the list with progress shown
#include "packinst/installer.h"

#include "platform/fs_copy.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstring>

static const char INSTALL_TITLE[] = "Installing CV2: Tessaline 2";
static const char ABORT_CAPTION[] = "Tessaline 2 Installation Aborted";
static const int INSTALL_REQUIRED_MB = 7;

// The progress group, in the order in which it is shown and hidden.
static const int PROGRESS_GROUP[] = {IDC_INSTALL_FRAME, IDC_INSTALL_TITLE, IDC_INSTALL_FILE, IDC_INSTALL_BAR};

// Concatenates the parts into a path buffer. A path that would not fit is not formed (false);
// the buffer then holds as much as fits, for the message that reports it.
static bool joinPath(char* path, const char* a, const char* b, const char* c, size_t cLength)
{
    int n = snprintf(path, INSTALLER_PATH_SIZE, "%s%s%.*s", a, b, (int)cLength, c);
    return n >= 0 && n < INSTALLER_PATH_SIZE;
}

// The list's names may carry trailing blanks that file names never keep.
static size_t nameLength(const char* name)
{
    size_t n = strlen(name);
    while (n > 0 && name[n - 1] == ' ')
        n--;
    return n;
}

static void setGroupShown(bool shown)
{
    UiWindow dialog = installerState.ownerWindow;
    for (int id : PROGRESS_GROUP) {
        UiWindow control = ui_dialog_item(dialog, id);
        ui_show_window(control, shown ? SW_SHOWNORMAL : SW_HIDE);
        ui_enable_window(control, shown);
    }
}

static void clearInstallLines()
{
    ui_set_dialog_item_text(installerState.ownerWindow, IDC_INSTALL_TITLE, "");
    ui_set_dialog_item_text(installerState.ownerWindow, IDC_INSTALL_FILE, "");
}

static void repaintDialog()
{
    ui_invalidate_rect(installerState.ownerWindow, nullptr, false);
    ui_update_window(installerState.ownerWindow);
}

void resetProgress()
{
    ui_send_dialog_item_message(installerState.ownerWindow, IDC_INSTALL_BAR, PBM_SETPOS, 0, 0);
}

void setProgressRange(int low, int high)
{
    UiWindow bar = ui_dialog_item(installerState.ownerWindow, IDC_INSTALL_BAR);
    if (!bar)
        showMessage("!GetDlgItem(IDC_INSTALL_BAR) (range)", "ERROR", MB_OK);
    ui_send_message(bar, PBM_SETRANGE, 0, ui_makelparam((unsigned)low, (unsigned)high));
    ui_send_message(bar, PBM_SETPOS, 0, 0);
    ui_send_message(bar, PBM_SETSTEP, 1, 0);
}

void stepProgress()
{
    ui_send_dialog_item_message(installerState.ownerWindow, IDC_INSTALL_BAR, PBM_STEPIT, 0, 0);
}

void beginInstallDisplay()
{
    clearInstallLines();
    resetProgress();
    setGroupShown(true);
    repaintDialog();
}

void endInstallDisplay()
{
    setGroupShown(false);
    clearInstallLines();
    resetProgress();
    repaintDialog();
}

// Forms an entry's source and destination paths; false when either does not fit.
static bool formEntryPaths(const CopyEntry& entry, char* source, char* destination)
{
    const InstallerState& s = installerState;
    size_t length = nameLength(entry.name);
    // Every file comes from the source folder itself, whatever its destination folder.
    bool formed = joinPath(source, s.sourceFolder, "", entry.name, length);
    return joinPath(destination, s.installedFolder, entry.folder, entry.name, length) && formed;
}

// Whether every path of the list can be formed; on false the paths of the first entry that
// cannot are left in source and destination (as much of them as fits).
static bool listPathsFit(const CopyEntry* list, char* source, char* destination)
{
    for (int i = 0; list[i].name[0] && list[i].folder[0]; i++) {
        if (!formEntryPaths(list[i], source, destination))
            return false;
    }
    return true;
}

bool copyFiles(const CopyEntry* list, const char* title)
{
    InstallerState& s = installerState;
    beginInstallDisplay();
    ui_set_dialog_item_text(s.ownerWindow, IDC_INSTALL_TITLE, title);
    int count = 0;
    while (list[count].name[0] && list[count].folder[0])
        count++;
    setProgressRange(0, count);

    char source[INSTALLER_PATH_SIZE], destination[INSTALLER_PATH_SIZE];
    char text[INSTALLER_MESSAGE_SIZE];
    for (int i = 0; i < count; i++) {
        const CopyEntry& entry = list[i];
        bool formed = formEntryPaths(entry, source, destination);
        ui_set_dialog_item_text(s.ownerWindow, IDC_INSTALL_FILE, entry.name);
        if (!formed || !fs_copy_file(source, destination)) {
            snprintf(text, sizeof text, "Could not copy file '%s' to '%s'", source, destination);
            showMessage(text, "copyFiles", MB_OK);
        }
        stepProgress();
        ui_update_window(s.ownerWindow);
        if (!formed || !fs_clear_read_only(destination))
            showMessage(destination, "File not found to _chmod", MB_OK);
    }
    endInstallDisplay();
    return true;
}

bool installPack()
{
    InstallerState& s = installerState;
    // The leading separator doubles the one the installed folder ends with; it reads as one.
    char program[INSTALLER_PATH_SIZE], kept[INSTALLER_PATH_SIZE];
    bool formed = joinPath(program, s.installedFolder, "\\cv2\\", "cv2.exe", 7);
    formed = joinPath(kept, s.installedFolder, "\\cv2\\", "Corv2.exe", 9) && formed;

    if (!checkDiskSpace(s.installedFolder[0], INSTALL_REQUIRED_MB))
        return false;
    char text[INSTALLER_MESSAGE_SIZE];
    // A path that cannot be formed stops the install once, before anything is written, rather
    // than failing file by file.
    char source[INSTALLER_PATH_SIZE], destination[INSTALLER_PATH_SIZE];
    if (formed && !listPathsFit(addonCopyList, source, destination)) {
        snprintf(text, sizeof text, "Unable to copy file:\nfrom '%s' to '%s'", source, destination);
        showMessage(text, ABORT_CAPTION, MB_OK);
        return false;
    }
    // An earlier install's copy holds the game's own program: the list replaces cv2.exe.
    if (!formed || (!fs_exists(kept) && !fs_copy_file(program, kept))) {
        snprintf(text, sizeof text, "Unable to copy file:\nfrom '%s' to '%s'", program, kept);
        showMessage(text, ABORT_CAPTION, MB_OK);
        return false;
    }
    copyFiles(addonCopyList, INSTALL_TITLE);
    return true;
}
