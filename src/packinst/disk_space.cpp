// disk_space.cpp -- is there room on the installed folder's drive?
#include "packinst/installer.h"

#include "platform/fs_copy.h"

#include <cstdio>

bool judgeDiskSpace(char drive, int requiredMb, bool readable, uint64_t freeBytes)
{
    // Free space that cannot be read counts as none, which keeps the install from starting.
    float freeMb = readable ? (float)freeBytes * (1.0f / 1048576.0f) : 0.0f;
    if ((float)requiredMb <= freeMb)
        return true;
    char text[INSTALLER_MESSAGE_SIZE];
    snprintf(text, sizeof text,
             "Drive %c: only has %3.3f MB of available hard drive space.\n"
             "The game you are trying to install requires %d MB of hard drive space.\n"
             "Please free up the required disk space and try again.",
             drive, (double)freeMb, requiredMb);
    showMessage(text, "Not enough disk space for installation", MB_ICONEXCLAMATION);
    return false;
}

bool checkDiskSpace(char drive, int requiredMb)
{
    char root[4] = {drive, ':', '\\', '\0'};
    uint64_t freeBytes = 0;
    bool readable = fs_free_space(root, &freeBytes);
    return judgeDiskSpace(drive, requiredMb, readable, freeBytes);
}
