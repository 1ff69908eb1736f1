// command_line.h -- launchpad's options: where it works, or a word about itself
#pragma once

enum LaunchpadStart {
    LAUNCHPAD_HERE,    // no option: the working folder it was started in
    LAUNCHPAD_FOLDER,  // --folder DIR
    LAUNCHPAD_MENU,    // --menu: the folder the user chose once, from the desktop's menu
    LAUNCHPAD_CHOOSE,  // --choose-folder: as --menu, but the folder is asked for again
};

struct LaunchpadOptions {
    LaunchpadStart start;
    const char* folder;    // for LAUNCHPAD_FOLDER
    const char* cd_image;  // --cd IMAGE: the first CD-ROM drive for this run (null: none given)
    bool forget_cd_image;  // --no-cd, with --menu: the remembered image is forgotten
};

// Reads the arguments. -1 when the launcher is to run, with the options filled in; otherwise the
// exit status, after the usage on standard output (--help: 0), the version (--version: 0) or the
// usage on standard error after the argument it did not take (anything else: 2).
int command_line_read(int argc, char** argv, LaunchpadOptions* options);
