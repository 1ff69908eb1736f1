// proc_editor.cpp -- the text editor on Windows: CORVANE_EDITOR, else Notepad, which every
// Windows has and which stays running until its window closes
#include "platform/proc.h"

#include <cstdio>
#include <cstdlib>

bool proc_find_editor(char* host, size_t host_size, const char** wait_option)
{
    *wait_option = nullptr;
    const char* chosen = getenv("CORVANE_EDITOR");
    const char* program = chosen && *chosen ? chosen : "notepad";
    if (proc_find_program(program, host, host_size))
        return true;
    snprintf(host, host_size, "%s", chosen && *chosen ? chosen : "C:\\Windows\\notepad.exe");
    return false;
}
