// programs.cpp -- the launcher's program table and the start of a game
#include "launchpad/programs.h"

#include "platform/proc.h"

const char program_files[PROGRAM_COUNT][PROGRAM_TEXT] = {"corv2.exe", "handover.exe", "ts1.exe", "ts2.exe"};
const char program_folders[PROGRAM_COUNT][PROGRAM_TEXT] = {".\\", ".\\", ".\\", ".\\"};

void launch_game(int row)
{
    if (row < 0 || row >= PROGRAM_COUNT)
        return;
    ProcId proc;
    if (!proc_start(program_files[row], nullptr, program_folders[row], &proc))
        return;
    int exit_code;
    proc_wait(proc, &exit_code);  // the game's exit code means nothing to the launcher
}
