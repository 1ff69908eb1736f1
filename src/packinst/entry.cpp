// entry.cpp -- packinst's entry: the instance guard, then the main dialog
#include "packinst/installer.h"

#include "platform/dbg.h"
#include "platform/name.h"

#include <string>
#include "platform/ui.h"

InstallerState installerState = {
    NAME_NONE, nullptr, nullptr,        "", "", "", 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
    nullptr,   false,   ui_message_box,
};

static const char NOTICE_TEXT[] = "Please quit the Corvane Launcher before running packinst.exe";

// A silent end shows nothing, as it always has; the terminal and the debug log say why.
static void tellSilentEnd(const char* name, const char* whatToDo)
{
    dbg_tell((std::string("packinst: not started: \"") + name + "\" is held; " + whatToDo).c_str());
}

// A probe leaves nothing behind: a free name is released at once.
static bool nameIsTaken(const char* name, NameKind kind = NAME_SEMAPHORE)
{
    NameHandle handle = NAME_NONE;
    NameResult result = name_create(name, &handle, kind);
    if (result == NAME_CREATED)
        name_close(handle);
    return result == NAME_EXISTED;
}

static bool gameIsRunning(const char* name, NameKind kind = NAME_SEMAPHORE)
{
    if (!nameIsTaken(name, kind))
        return false;
    tellSilentEnd(name, "a game of the collection runs; start packinst again when it has ended");
    return true;
}

GuardOutcome runInstanceGuard()
{
    // With a Wine server running, one look at all the names instead of one per name.
    const char* const names[] = {"Quillon 1 Installer", "Corvane Launcher", "Corvane 1",
                                 "Corvane 2",           "Corvane 3 Mutex",  "Corvane Saga"};
    name_prefetch(names, 6);
    NameHandle own = NAME_NONE;
    if (name_create("Quillon 1 Installer", &own) == NAME_EXISTED) {
        tellSilentEnd("Quillon 1 Installer", "an installer already runs; use its window");
        return GUARD_SILENT_END;
    }
    installerState.instanceObject = own;
    if (nameIsTaken("Corvane Launcher"))
        return GUARD_NOTICE_END;
    if (gameIsRunning("Corvane 1") || gameIsRunning("Corvane 2") || gameIsRunning("Corvane 3 Mutex", NAME_MUTEX))
        return GUARD_SILENT_END;
    if (nameIsTaken("Corvane Saga"))
        return GUARD_NOTICE_END;
    return GUARD_PASSED;
}

int WinMain(void* instance, void*, const char*, int)
{
    switch (runInstanceGuard()) {
    case GUARD_SILENT_END:
        return 0;
    case GUARD_NOTICE_END:
        installerState.messageBox(nullptr, NOTICE_TEXT, "Notice", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    case GUARD_PASSED:
        break;
    }
    installerState.moduleInstance = instance;
    ui_init_common_controls();
    if (ui_dialog_box(&mainDialogTemplate, nullptr, dialogProc, 0) == -1)
        installerState.messageBox(nullptr, "Could not create Main Dialog box", "Error!", MB_OK);
    name_close(installerState.instanceObject);
    installerState.instanceObject = NAME_NONE;
    return 0;
}
