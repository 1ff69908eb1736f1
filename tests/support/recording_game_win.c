// recording_game_win.c -- stands in, on Windows, for a game that the launcher waits for: it writes
// its working folder to ran.txt there, and "ended" on a second line only after a pause.
#include <windows.h>

#include <stdio.h>

static int record(const char* mode, const char* line)
{
    FILE* f = fopen("ran.txt", mode);
    if (!f)
        return 0;
    int ok = fprintf(f, "%s\n", line) > 0;
    return fclose(f) == 0 && ok;
}

int main(void)
{
    char folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder || !record("wb", folder))
        return 1;
    Sleep(200);
    return record("ab", "ended") ? 0 : 1;
}
