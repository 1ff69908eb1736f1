// programs.cpp -- the launcher's program table and the start of a game
#include "launchpad/programs.h"

#include "platform/dbg.h"
#include "platform/fs.h"
#include "platform/proc.h"

#include <string>

const char program_files[PROGRAM_COUNT][PROGRAM_TEXT] = {"corv2.exe", "handover.exe", "ts1.exe", "ts2.exe"};
const char program_folders[PROGRAM_COUNT][PROGRAM_TEXT] = {".\\", ".\\", ".\\", ".\\"};

const char PROGRAMS_OFFERED[] = "corv2.exe, ts1.exe or ts2.exe";

// The rows the dialog has a button for.
static const int OFFERED_ROWS[] = {0, 2, 3};

bool program_file_present(const char* file)
{
    FsFile* opened = fs_open(file, "rb");
    if (!opened)
        return false;
    fs_close(opened);
    return true;
}

bool programs_any_present()
{
    for (int row : OFFERED_ROWS)
        if (program_file_present(program_files[row]))
            return true;
    return false;
}

void launch_game(int row)
{
    if (row < 0 || row >= PROGRAM_COUNT)
        return;
    ProcId proc;
    if (!proc_start(program_files[row], nullptr, program_folders[row], &proc)) {
        dbg_tell((std::string("launchpad: cannot start ") + program_files[row] + ": " + proc_start_failure()).c_str());
        return;
    }
    int exit_code;
    proc_wait(proc, &exit_code);  // the game's exit code means nothing to the launcher
}
