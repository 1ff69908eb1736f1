// guard.h -- the launcher's instance guard over the collection's named objects
#pragma once

// Names by which the launcher, the installer and the games see one another.
constexpr const char* GUARD_SAGA = "Corvane Saga";
constexpr const char* GUARD_OWN = "Corvane CV1 Launcher";
constexpr const char* GUARD_GAME1 = "Corvane 1";
constexpr const char* GUARD_GAME2 = "Corvane 2";
constexpr const char* GUARD_GAME3 = "Corvane 3 Mutex";

// Probes and takes the names in their fixed order. True when no sibling or game runs: the
// launcher's own name is then held until guard_leave. False at the first name that exists, with
// nothing left held, after one line on the terminal that names it; when it is another
// launcher's, that launcher's window is raised. A name that cannot be tested counts as free.
bool guard_enter();

// Releases the launcher's own name.
void guard_leave();
