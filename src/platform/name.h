// name.h -- system-wide named objects: a name exists while some process holds it
#pragma once

// Opaque handle of a held name; NAME_NONE holds nothing.
using NameHandle = int;
constexpr NameHandle NAME_NONE = -1;

enum NameResult {
    NAME_CREATED,  // the name was free and is now held through *handle
    NAME_EXISTED,  // another holder has the name; nothing is held
    NAME_FAILED,   // the name could not be tested (bad name, unusable runtime folder)
};

// The kind of kernel object a name is created as where the host has kinds (Windows: a mutex and a
// semaphore share one namespace, and a name taken by either kind exists for both). Linux's names
// are all of one kind.
enum NameKind {
    NAME_SEMAPHORE,
    NAME_MUTEX,
};

// Creates the named object of that kind. When a Wine server runs for the user's
// Wine prefix, a name that exists there (a game of the collection running under Wine) exists
// too; the name is still held here only. The name stays held until name_close
// or the end of the process, however it ends; started programs do not inherit it.
NameResult name_create(const char* name, NameHandle* handle, NameKind kind = NAME_SEMAPHORE);

// Releases a held name; NAME_NONE is ignored.
void name_close(NameHandle handle);

// Asks at once whether these names exist in a Wine server running for the user's prefix, so
// that name_create calls for them in the next moments need not each start a Windows program.
// Without such a server it does nothing.
void name_prefetch(const char* const* names, int count);
