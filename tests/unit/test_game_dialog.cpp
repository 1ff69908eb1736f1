// test_game_dialog.cpp -- the game dialog: centring arithmetic, result codes, greyed buttons
#include "launchpad/game_dialog.h"
#include "platform/drive.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(CenterPlacementTest, SizesGrowByOneAndOffsetsHalveDownwards)
{
    struct Case {
        UiRect desktop, window;
        CenterPlacement expected;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, {0, 0, 280, 150}, {180, 165, 281, 151}},
        {{0, 0, 640, 480}, {10, 20, 290, 170}, {180, 165, 281, 151}},  // only the size counts
        {{0, 0, 100, 100}, {0, 0, 201, 101}, {-51, -1, 202, 102}},     // larger than the desktop
    };
    for (const Case& c : cases) {
        CenterPlacement p = center_placement(c.desktop, c.window);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.w, c.expected.w);
        EXPECT_EQ(p.h, c.expected.h);
    }
}

// The real dialog on the display: the test's procedure passes everything to the launcher's, and
// once the dialog is set up delivers one scripted message. A dialog the message did not end is
// ended by the test with NOTHING.
constexpr intptr_t NOTHING = 77;

struct Script {
    unsigned message;
    UiWParam wparam;
    bool enabled[4];  // IDC_GAME, IDC_PACK1, IDC_PACK2, IDC_CANCEL_BUTTON after the file checks
    UiRect window, desktop;
};
Script script;

UiResult scripted_proc(UiWindow dialog, unsigned message, UiWParam wparam, UiLParam lparam)
{
    UiResult result = game_dialog_proc(dialog, message, wparam, lparam);
    if (message == WM_INITDIALOG) {
        const int ids[] = {IDC_GAME, IDC_PACK1, IDC_PACK2, IDC_CANCEL_BUTTON};
        for (int i = 0; i < 4; i++)
            script.enabled[i] = ui_is_window_enabled(ui_dialog_item(dialog, ids[i]));
        ui_get_window_rect(dialog, &script.window);
        ui_get_window_rect(ui_desktop_window(), &script.desktop);
        if (script.message)
            game_dialog_proc(dialog, script.message, script.wparam, 0);
        ui_end_dialog(dialog, NOTHING);  // no effect when the message ended it
    }
    return result;
}

class GameDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY") || !ui_open_display())
            GTEST_SKIP() << "no display";
        root_ = canonical(make_temp_dir("game_dialog"));
        ASSERT_FALSE(root_.empty());
        // No drive table of the user's: only z:, the host's root. Windows has its own drives.
        if (!drive_table_unavailable()) {
            ASSERT_TRUE(use_drive_table(root_, ""));
        }
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
    void TearDown() override
    {
        if (root_.empty())
            return;
        drop_drive_table();
    }
    intptr_t run(unsigned message, UiWParam wparam)
    {
        script = Script{message, wparam, {}, {}, {}};
        return ui_dialog_box(&game_dialog_template, nullptr, scripted_proc, 0);
    }
    SavedWorkingFolder saved_;
    std::string root_;
};

TEST_F(GameDialogTest, MessagesEndTheDialogWithTheirCodes)
{
    struct Case {
        unsigned message;
        UiWParam wparam;
        intptr_t code;
    };
    const Case cases[] = {
        {WM_COMMAND, IDC_GAME, 0},
        {WM_COMMAND, IDC_PACK1, 2},
        {WM_COMMAND, IDC_PACK2, 3},
        {WM_COMMAND, IDC_CANCEL_BUTTON, 4},
        {WM_COMMAND, IDCANCEL, 4},               // Escape
        {WM_COMMAND, IDC_GAME | (1u << 16), 0},  // the notification code is not read
        {WM_COMMAND, IDOK, NOTHING},
        {WM_COMMAND, 1003, NOTHING},
        {WM_CLOSE, 0, 4},  // the close box
        {WM_DESTROY, 0, 4},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, 9},
        {WM_LBUTTONDOWN, MK_SHIFT | MK_CONTROL, 9},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, NOTHING},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, NOTHING},
        {WM_LBUTTONDOWN, MK_LBUTTON, NOTHING},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT | MK_CONTROL, NOTHING},
        {WM_ACTIVATE, WA_ACTIVE, NOTHING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.message, c.wparam), c.code) << "message " << c.message << " " << c.wparam;
}

TEST_F(GameDialogTest, ButtonsOfMissingProgramsAreGreyedAndTheDialogIsCentred)
{
    struct Case {
        std::vector<const char*> files;
        bool enabled[4];
    };
    const Case cases[] = {
        {{}, {false, false, false, true}},
        {{"ts2.exe"}, {false, false, true, true}},
        {{"corv2.exe", "ts1.exe"}, {true, true, false, true}},
        {{"corv2.exe", "ts1.exe", "ts2.exe"}, {true, true, true, true}},
        {{"corv2.exe/", "ts1.exe"}, {false, true, false, true}},  // a folder is no program
    };
    for (const Case& c : cases) {
        for (const char* name : {"corv2.exe", "ts1.exe", "ts2.exe"})
            unlink(name), rmdir(name);
        for (std::string name : c.files) {
            if (name.back() == '/')
                ASSERT_TRUE(make_folder(root_ + "/" + name));
            else
                ASSERT_TRUE(write_file(root_ + "/" + name, "MZ", 2));
        }
        ASSERT_EQ(run(0, 0), NOTHING);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(script.enabled[i], c.enabled[i]) << c.files.size() << " " << i;
    }
    // Centred as the arithmetic says, measured on the real window.
    UiRect measured = {0, 0, script.window.right - script.window.left - 1,
                       script.window.bottom - script.window.top - 1};
    CenterPlacement p = center_placement(script.desktop, measured);
    EXPECT_EQ(script.window.left, p.x);
    EXPECT_EQ(script.window.top, p.y);
}

}  // namespace
