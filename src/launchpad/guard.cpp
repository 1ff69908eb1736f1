// guard.cpp -- the launcher's instance guard
#include "launchpad/guard.h"

#include "platform/name.h"

namespace {

NameHandle guard_held = NAME_NONE;  // "Corvane CV1 Launcher", held while the launcher runs

// True when the name is taken by another program; a probe never keeps the name.
bool guard_probe(const char* name)
{
    NameHandle probe;
    NameResult result = name_create(name, &probe);
    name_close(probe);
    return result == NAME_EXISTED;
}

}  // namespace

bool guard_enter()
{
    // With a Wine server running, one look at all the names instead of one per name.
    const char* const names[] = {GUARD_SAGA, GUARD_OWN, GUARD_GAME1, GUARD_GAME2, GUARD_GAME3};
    name_prefetch(names, 5);
    if (guard_probe(GUARD_SAGA))
        return false;
    NameHandle own;
    if (name_create(GUARD_OWN, &own) == NAME_EXISTED)
        return false;
    guard_held = own;
    if (guard_probe(GUARD_GAME1) || guard_probe(GUARD_GAME2) || guard_probe(GUARD_GAME3)) {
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
