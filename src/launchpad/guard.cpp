// guard.cpp -- the launcher's instance guard
#include "launchpad/guard.h"

#include "launchpad/game_dialog.h"
#include "launchpad/stream_player.h"
#include "platform/dbg.h"
#include "platform/name.h"
#include "platform/ui.h"

#include <string>

namespace {

NameHandle guard_held = NAME_NONE;  // "Corvane CV1 Launcher", held while the launcher runs

// The guard ends without a window, as it always has; the terminal and the debug log say why.
void guard_tell_held(const char* name, const char* what_to_do)
{
    dbg_tell((std::string("launchpad: not started: \"") + name + "\" is held; " + what_to_do).c_str());
}

// True when the name is taken by another program; a probe never keeps the name.
bool guard_probe(const char* name, const char* what_to_do, NameKind kind = NAME_SEMAPHORE)
{
    NameHandle probe;
    NameResult result = name_create(name, &probe, kind);
    name_close(probe);
    if (result == NAME_EXISTED)
        guard_tell_held(name, what_to_do);
    return result == NAME_EXISTED;
}

const char GAME_RUNS[] = "a game of the collection runs; start launchpad again when it has ended";

}  // namespace

bool guard_enter()
{
    // With a Wine server running, one look at all the names instead of one per name.
    const char* const names[] = {GUARD_SAGA, GUARD_OWN, GUARD_GAME1, GUARD_GAME2, GUARD_GAME3};
    name_prefetch(names, 5);
    if (guard_probe(GUARD_SAGA, "another program of the collection runs; end it, then start launchpad again"))
        return false;
    NameHandle own;
    if (name_create(GUARD_OWN, &own) == NAME_EXISTED) {
        // The first launcher's window comes to the front instead: the dialog, or its player.
        const char* const windows[] = {game_dialog_template.caption, PLAYER_WINDOW_TITLE};
        guard_tell_held(GUARD_OWN, ui_raise_other_window(windows, 2)
                                       ? "a launcher already runs: its window is raised"
                                       : "a launcher already runs, with no window now (a game runs, say)");
        return false;
    }
    guard_held = own;
    if (guard_probe(GUARD_GAME1, GAME_RUNS) || guard_probe(GUARD_GAME2, GAME_RUNS) ||
        guard_probe(GUARD_GAME3, GAME_RUNS, NAME_MUTEX)) {
        guard_leave();
        return false;
    }
    return true;
}

void guard_leave()
{
    name_close(guard_held);
    guard_held = NAME_NONE;
}
