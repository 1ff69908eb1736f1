// host_env.h -- the lock of the process's environment: held by the code that changes a variable
// for a moment (and puts it back), and by the calls of other libraries that read the environment
// on another thread meanwhile (the session bus's opening)
#pragma once

#include <mutex>

extern std::mutex host_env_lock;
