// installer.h -- packinst, the add-on installer: its one state and the functions its files share
#pragma once

#include "platform/name.h"
#include "platform/ui.h"

#include <cstdint>

// ---- Resources --------------------------------------------------------------------------------
constexpr int IDD_MAIN = 101;
constexpr int IDB_PICTURE = 112;
constexpr int IDC_INSTALL = 1000;
constexpr int IDC_INSTALL_TITLE = 1011;
constexpr int IDC_INSTALL_FRAME = 1012;
constexpr int IDC_INSTALL_FILE = 1014;
constexpr int IDC_INSTALL_BAR = 1022;
constexpr int IDC_PICTURE = 1025;
constexpr int IDC_VIEW_HELP = 1029;
constexpr int IDC_CREDITS = 1030;

extern const UiDialogTemplate mainDialogTemplate;  // IDD_MAIN

// The bitmap resource of that id (header, colour table, pixels), or null.
const void* findBitmapResource(int id);

// ---- State ------------------------------------------------------------------------------------
constexpr int INSTALLER_PATH_SIZE = 1024;
constexpr int INSTALLER_MESSAGE_SIZE = 5120;

typedef int (*InstallerMessageBox)(UiWindow owner, const char* text, const char* caption, unsigned style);

struct InstallerState {
    NameHandle instanceObject;  // "Quillon 1 Installer", held while running
    void* moduleInstance;
    UiWindow ownerWindow;                       // the main dialog, owner of every message
    char sourceFolder[INSTALLER_PATH_SIZE];     // working folder at start + "\"
    char installedFolder[INSTALLER_PATH_SIZE];  // "Installed To:"
    char installedFrom[INSTALLER_PATH_SIZE];    // "Installed From:", read and required only
    uint32_t corv1Installed, corv2Installed, corv3Installed, cheater;
    UiWindow pictureControl;
    const UiBitmapInfoHeader* pictureHeader;  // in the resource, not copied
    const unsigned char* picturePixels;
    UiPalette palette;  // never deleted
    UiWindowProc previousPictureProc;
    bool realizePending;
    InstallerMessageBox messageBox;  // the platform's box; tests put a recorder here
};

extern InstallerState installerState;

// ---- Entry and dialog -------------------------------------------------------------------------
enum GuardOutcome { GUARD_PASSED, GUARD_SILENT_END, GUARD_NOTICE_END };

// Tests the named objects in their fixed order; on GUARD_PASSED the installer's own name is held
// in installerState.instanceObject.
GuardOutcome runInstanceGuard();
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

UiResult dialogProc(UiWindow dialog, unsigned message, UiWParam wparam, UiLParam lparam);
UiResult pictureWndProc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);
void loadPicture(UiWindow dialog);
void centerWindow(UiWindow window);
int showMessage(const char* text, const char* caption, unsigned style);

// ---- Installation record ----------------------------------------------------------------------
struct RegKey;
bool initInstaller(UiWindow dialog);
bool readInstallRecord();
bool queryRecordValue(RegKey* key, const char* name, void* buffer, unsigned size);
bool isSecondGameInstalled();

// ---- Install ----------------------------------------------------------------------------------
struct CopyEntry {
    const char* name;    // the same at the source and the destination; may carry trailing blanks
    const char* folder;  // below the installed folder, ending with "\"
};

constexpr int ADDON_COPY_COUNT = 125;
extern const CopyEntry addonCopyList[ADDON_COPY_COUNT + 1];  // ended by an empty entry

bool installPack();
bool copyFiles(const CopyEntry* list, const char* title);

void beginInstallDisplay();
void endInstallDisplay();
void setProgressRange(int low, int high);
void stepProgress();
void resetProgress();

bool checkDiskSpace(char drive, int requiredMb);
// The decision and message of checkDiskSpace for a known (or unreadable) free space.
bool judgeDiskSpace(char drive, int requiredMb, bool readable, uint64_t freeBytes);

// ---- Documents --------------------------------------------------------------------------------
void viewDocument(const char* name);
// Starts the host program with its arguments (null-terminated list) in a DOS folder (null: the
// working folder), hides the window while it runs; returns its exit code or -1.
int runAndWait(const char* currentDirectory, const char* program, const char* const* args, UiWindow window);
