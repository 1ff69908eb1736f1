// test_guard.cpp -- the launcher's instance guard against names held by others
#include "launchpad/guard.h"
#include "platform/name.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

NameResult probe(const char* name)
{
    NameHandle h;
    NameResult r = name_create(name, &h);
    name_close(h);
    return r;
}

TEST(GuardTest, RefusesAtTheFirstHeldNameAndLeavesNothingHeld)
{
    std::string runtime = make_temp_dir("guard");
    set_env("XDG_RUNTIME_DIR", runtime.c_str());
    const char* all[] = {GUARD_SAGA, GUARD_OWN, GUARD_GAME1, GUARD_GAME2, GUARD_GAME3};
    struct Case {
        const char* held;  // null: nothing held by others
        bool enters;
    } cases[] = {
        {nullptr, true},      {GUARD_SAGA, false},  {GUARD_OWN, false},
        {GUARD_GAME1, false}, {GUARD_GAME2, false}, {GUARD_GAME3, false},
    };
    for (const Case& c : cases) {
        // Another descriptor's flock stands for another program, even in this process.
        NameHandle other = NAME_NONE;
        if (c.held) {
            ASSERT_EQ(name_create(c.held, &other), NAME_CREATED);
        }
        std::string own_file = runtime + "/corvane/" + GUARD_OWN;
        if (c.held == GUARD_SAGA)
            unlink(own_file.c_str());
        EXPECT_EQ(guard_enter(), c.enters) << (c.held ? c.held : "none");
        if (c.enters) {
            EXPECT_FALSE(guard_enter());  // a second launcher
            EXPECT_EQ(probe(GUARD_OWN), NAME_EXISTED);
            guard_leave();
        }
        if (c.held == GUARD_SAGA) {  // refused before the launcher's own name was made
            EXPECT_NE(access(own_file.c_str(), F_OK), 0);
        }
        name_close(other);
        for (const char* name : all)
            EXPECT_EQ(probe(name), NAME_CREATED) << name << " after " << (c.held ? c.held : "none");
    }
    set_env("XDG_RUNTIME_DIR", nullptr);
}

}  // namespace
