// stand_in_game_win.c -- a Windows program that stands in for a game of the collection under
// Wine: stand_in_game KIND NAME creates the named semaphore or mutex (KIND "semaphore" or
// "mutex"), says "holding" on standard output and keeps the name until standard input ends.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    HANDLE h =
        wcscmp(argv[1], L"mutex") == 0 ? CreateMutexW(NULL, FALSE, argv[2]) : CreateSemaphoreW(NULL, 0, 1, argv[2]);
    if (!h)
        return 1;
    printf(GetLastError() == ERROR_ALREADY_EXISTS ? "existed\n" : "holding\n");
    fflush(stdout);
    char buffer[256];
    DWORD got;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0) {
    }
    CloseHandle(h);
    return 0;
}
