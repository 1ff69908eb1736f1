// test_cfg.cpp -- the settings folder: one rule for XDG_CONFIG_HOME and HOME, which the drive
// table, the registry record and the settings files share
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/cfg.h"

TEST(Cfg, TheSettingsFolderTakesOnlyAbsoluteValues)
{
    struct Case {
        const char* config;  // XDG_CONFIG_HOME; null: unset
        const char* home;    // HOME; null: unset
        const char* folder;  // null: none
    } cases[] = {
        {"/x/config", "/home/u", "/x/config/corvane"},
        {"", "/home/u", "/home/u/.config/corvane"},
        {nullptr, "/home/u", "/home/u/.config/corvane"},
        {"relative/config", "/home/u", "/home/u/.config/corvane"},  // a relative value is ignored
        {"relative/config", "relative/home", nullptr},
        {nullptr, nullptr, nullptr},
    };
    std::string saved_config = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    for (const Case& c : cases) {
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        std::string folder = "(none)";
        cfg_folder(&folder);
        EXPECT_EQ(c.folder ? c.folder : "(none)", folder) << (c.config ? c.config : "(unset)");
    }
    saved_config.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    setenv("HOME", saved_home.c_str(), 1);
}
