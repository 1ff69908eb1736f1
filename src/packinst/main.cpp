// main.cpp -- packinst's process entry: its options, then the installer
#include "packinst/installer.h"

#include "corvane_version.h"
#include "platform/dbg.h"
#include "platform/host_folder.h"

#include <cstdio>
#include <cstring>

static const char USAGE[] = "usage: packinst [--folder DIR]\n"
                            "       packinst --help | --version\n"
                            "Installs the add-on pack whose files are in the working folder (or DIR) into the\n"
                            "installed Corvane 2 that the installation record names.\n";

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("packinst %s\n", CORVANE_VERSION);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "--folder") == 0 && argv[2][0] != '\0') {
        // The add-on's folder: the installer copies from the folder it works in.
        const char* reason;
        if (!host_enter_folder(argv[2], &reason)) {
            fprintf(stderr, "packinst: cannot work in %s: %s\n", dbg_quote(argv[2]).c_str(), reason);
            return 1;
        }
    } else if (argc != 1) {
        fputs(USAGE, stderr);
        return 2;
    }
    // Everything else comes from the installation record and the add-on's folder.
    return WinMain(nullptr, nullptr, "", SW_SHOWNORMAL);
}
