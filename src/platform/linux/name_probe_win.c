// name_probe_win.c -- a Windows program of ours: which named objects exist in its Wine server
//
// name_probe_win COUNT NAME... (COUNT from 1 to 6) tries to create each name as the collection's
// programs do and ends with status 0x40 plus bit i set when NAME i existed already. Any other
// status means it could not tell. Built with the mingw-w64 cross compiler; run through the runner.
#include <windows.h>

#include <stdlib.h>

int wmain(int argc, wchar_t** argv)
{
    int count = argc > 1 ? _wtoi(argv[1]) : 0;
    if (count < 1 || count > 6 || argc != count + 2)
        return 1;
    int existed = 0;
    for (int i = 0; i < count; i++) {
        // A name that another kind of object holds (the games' mutex) refuses the semaphore with
        // ERROR_INVALID_HANDLE: it exists all the same.
        HANDLE h = CreateSemaphoreW(NULL, 0, 1, argv[i + 2]);
        DWORD error = GetLastError();
        if ((h && error == ERROR_ALREADY_EXISTS) || (!h && error == ERROR_INVALID_HANDLE))
            existed |= 1 << i;
        if (h)
            CloseHandle(h);
    }
    return 0x40 | existed;
}
