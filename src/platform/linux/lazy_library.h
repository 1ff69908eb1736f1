// lazy_library.h -- a library of the host loaded on its first use rather than at the start: its
// stand-in functions, of the library's own names and types, go on to the real ones, found by name
#pragma once

#include <dlfcn.h>

// The library's handle, or nullptr when it cannot be loaded.
inline void* lazy_library_open(const char* name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

// The library's function of that name, or nullptr when the library or the function is missing.
template <typename Fn>
Fn lazy_function(void* library, const char* name)
{
    return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

// In a stand-in: the real function of the same name in the library that library() gives, looked
// up on the stand-in's first call.
#define LAZY_REAL(library, name) static const auto real = lazy_function<decltype(&(name))>(library(), #name)
