// command_line.cpp -- launchpad's options
#include "launchpad/command_line.h"

#include "corvane_version.h"

#include <cstdio>
#include <cstring>

// Printed whole on standard output for --help, and on standard error after the name of a refused
// argument.
static const char USAGE[] =
    "usage: launchpad [--folder DIR | --menu | --choose-folder] [--cd IMAGE]\n"
    "       launchpad --menu --no-cd\n"
    "       launchpad --help | --version\n"
    "Starts the second Corvane game or one of its add-on packs from the folder that holds them:\n"
    "the working folder, DIR, or (--menu) the folder chosen the first time and remembered;\n"
    "--choose-folder asks for that folder again.\n"
    "--cd IMAGE makes a disc image (.iso, .cue/.bin, .nrg) the first CD-ROM drive; with --menu\n"
    "it is remembered for the next starts from the menu, until another is given or --no-cd.\n";

// Names the argument that made the command line wrong, before the usage.
static void command_line_name_refused(char** argv)
{
    // An argument that spells a known option exactly was refused for where or how it stood, such
    // as --folder with no DIR, or --help with more after it.
    static const char* const options[] = {"--folder", "--menu", "--choose-folder", "--cd",
                                          "--no-cd",  "--help", "--version"};
    for (const char* option : options) {
        if (strcmp(argv[1], option) == 0) {
            fprintf(stderr, "launchpad: wrong use of %s\n", option);
            return;
        }
    }
    // Anything else: a leading dash reads as an option, so launchpad foo gives unexpected argument
    // foo and launchpad -x gives unknown option -x.
    fprintf(stderr, "launchpad: %s %s\n", argv[1][0] == '-' ? "unknown option" : "unexpected argument", argv[1]);
}

int command_line_read(int argc, char** argv, LaunchpadOptions* options)
{
    // Defaults come first, so options is filled in on every return, including --help and
    // --version.
    options->start = LAUNCHPAD_HERE;
    options->folder = nullptr;
    options->cd_image = nullptr;
    options->forget_cd_image = false;
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("launchpad %s\n", CORVANE_VERSION);
        return 0;
    }
    // The disc options come last: --cd IMAGE, or --no-cd after --menu.
    if (argc >= 3 && strcmp(argv[argc - 2], "--cd") == 0 && argv[argc - 1][0] != '\0') {
        // The image comes off the end and argc shrinks, so the checks below see only what came
        // before it: --folder D --cd x.iso goes from five arguments to three and reads as --folder
        // D. An empty image is not taken and falls through to a refusal.
        options->cd_image = argv[argc - 1];
        argc -= 2;
    } else if (argc == 3 && strcmp(argv[1], "--menu") == 0 && strcmp(argv[2], "--no-cd") == 0) {
        // Taken only as exactly --menu --no-cd; dropping one leaves argc 2, so the --menu check
        // below sets the start.
        options->forget_cd_image = true;
        argc -= 1;
    }
    if (argc == 1)
        return -1;
    if (argc == 2 && strcmp(argv[1], "--menu") == 0) {
        options->start = LAUNCHPAD_MENU;
        return -1;
    }
    if (argc == 2 && strcmp(argv[1], "--choose-folder") == 0) {
        options->start = LAUNCHPAD_CHOOSE;
        return -1;
    }
    if (argc == 3 && strcmp(argv[1], "--folder") == 0 && argv[2][0] != '\0') {
        options->start = LAUNCHPAD_FOLDER;
        options->folder = argv[2];
        return -1;
    }
    command_line_name_refused(argv);
    fputs(USAGE, stderr);
    return 2;
}
