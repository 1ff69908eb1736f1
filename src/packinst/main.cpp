// main.cpp -- packinst's process entry
#include "packinst/installer.h"

int main()
{
    // No command line: the installer takes everything from its record and its folder.
    return WinMain(nullptr, nullptr, "", SW_SHOWNORMAL);
}
