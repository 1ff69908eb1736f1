// windows_host.h -- the Win32 API for the Windows host's files
//
// The platform's own headers name the values the system's code knows (drive types, messages,
// styles) as constants of their own, which <windows.h> then defines again as macros of the same
// values: those headers come first, here, so that a file may include this one in any order.
#pragma once

#include "platform/drive.h"
#include "platform/ui.h"

#undef HWND_TOP  // ui.h's spelling of the same null window

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
