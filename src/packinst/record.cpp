// record.cpp -- where the collection was installed, read from its registry record
#include "packinst/installer.h"

#include "platform/dbg.h"
#include "platform/drive.h"
#include "platform/fs_copy.h"
#include "platform/reg.h"

#include <cstdio>
#include <string>

// The key under HKEY_LOCAL_MACHINE whose values readInstallRecord reads.
static const char RECORD_KEY[] = "Software\\Brenlow\\CV: Mivosa Saga";

// On a failed query it reports the value's name and closes the key, so after false the caller must
// neither use nor close the key again.
bool queryRecordValue(RegKey* key, const char* name, void* buffer, unsigned size)
{
    if (reg_query_value(key, name, buffer, size))
        return true;
    char text[INSTALLER_MESSAGE_SIZE];
    snprintf(text, sizeof text, "Key: '%s' not accessible", name);
    showMessage(text, "REGISTRY", MB_OK);
    reg_close_key(key);
    return false;
}

bool readInstallRecord()
{
    InstallerState& s = installerState;
    RegKey* key = nullptr;
    // Opened for reading only: nothing here writes to the record.
    if (!reg_open_key("HKEY_LOCAL_MACHINE", RECORD_KEY, &key)) {
        dbg_tell((std::string("packinst: no installation record: looked for the key HKEY_LOCAL_MACHINE\\") +
                  RECORD_KEY + " in " + reg_where() +
                  "; install the collection there, or name a record file in CORVANE_REGISTRY")
                     .c_str());
        return false;
    }
    // The chain stops at the first value that fails, whose query has already closed the key. The
    // four flags are read as 4-byte numbers.
    if (!queryRecordValue(key, "Installed To:", s.installedFolder, sizeof s.installedFolder) ||
        !queryRecordValue(key, "Installed From:", s.installedFrom, sizeof s.installedFrom) ||
        !queryRecordValue(key, "Corv 1 Installed", &s.corv1Installed, 4) ||
        !queryRecordValue(key, "Corv 2 Installed", &s.corv2Installed, 4) ||
        !queryRecordValue(key, "Corv 3 Installed", &s.corv3Installed, 4) ||
        !queryRecordValue(key, "Cheater", &s.cheater, 4))
        return false;
    // A binary value may fill a text buffer without a terminator.
    s.installedFolder[sizeof s.installedFolder - 1] = '\0';
    s.installedFrom[sizeof s.installedFrom - 1] = '\0';
    if (!reg_close_key(key)) {
        showMessage("!close registry 2", "REGISTRY", MB_OK);
        return false;
    }
    return true;
}

bool isSecondGameInstalled()
{
    InstallerState& s = installerState;
    // A zero flag ends the check before the folder is looked at.
    if (s.corv2Installed == 0) {
        dbg_tell((std::string("packinst: the installation record in ") + reg_where() +
                  " says Corvane 2 is not installed (\"Corv 2 Installed\" is 0); install Corvane 2 first")
                     .c_str());
        return false;
    }
    char path[INSTALLER_PATH_SIZE];
    // The folder is joined without a separator, so the record's folder must end in one:
    // "c:\games\" gives "c:\games\cv2\cv2.exe". A path cut short by the buffer counts as missing.
    int n = snprintf(path, sizeof path, "%scv2\\cv2.exe", s.installedFolder);
    if (n >= 0 && n < (int)sizeof path && fs_exists(path))
        return true;
    dbg_tell((std::string("packinst: Corvane 2 is not where the installation record says: ") + s.installedFolder +
              "cv2\\cv2.exe is missing (\"Installed To:\" in " + reg_where() + ")")
                 .c_str());
    return false;
}

bool initInstaller(UiWindow dialog)
{
    InstallerState& s = installerState;
    // Kept for the document viewer, which hides this window while the editor runs and then
    // restores it.
    s.ownerWindow = dialog;
    // Appended always, also after a root ("c:\" gives "c:\\"); the path mapping reads it as one.
    // A working folder that cannot be named leaves the names relative, which is the same place.
    char cwd[INSTALLER_PATH_SIZE - 1];
    // cwd is one byte shorter than INSTALLER_PATH_SIZE, which leaves room for the separator
    // appended below.
    if (drive_get_cwd(cwd, sizeof cwd))
        snprintf(s.sourceFolder, sizeof s.sourceFolder, "%s\\", cwd);
    else
        s.sourceFolder[0] = '\0';
    // The installation check runs only after the record was read. Either failure ends in the same
    // abort message.
    if (readInstallRecord() && isSecondGameInstalled())
        return true;
    showMessage("Yo, Rookie, this is a Windows 95 version of Tessaline 2!  Please install the "
                "CV: Mivosa Saga version of Corvane 2 to allow Tessaline 2 to be installed.",
                "Tessaline 2 Install Aborted", MB_OK);
    return false;
}
