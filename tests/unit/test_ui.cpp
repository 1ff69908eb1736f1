// test_ui.cpp -- the user-interface service: classes, plain windows and their queue, controls,
// the window scale
#include "platform/ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/common/ui_scale.h"

namespace {

// Shared by every window test: the fixture empties it after creating the window, so only messages
// that reach recording_proc afterwards are compared, in order, with each test's expected list.
std::vector<unsigned> received;  // messages the test window's procedure saw

// Logs each message before handling it, so a message counts even when the default procedure acts
// on it. WM_PAINT is answered with a begin and end paint pair, which validates the window; without
// it the paint would be offered again on every peek. Everything else goes to the default
// procedure, which for WM_CLOSE destroys the window, so WM_DESTROY arrives here too.
UiResult recording_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    received.push_back(message);
    if (message == WM_PAINT) {
        UiPaint paint;
        ui_begin_paint(window, &paint);
        ui_end_paint(window, &paint);
        return 0;
    }
    return ui_def_window_proc(window, message, wparam, lparam);
}

// ---- The window scale ----

TEST(UiScaleTest, TheSettingWinsThenXftDpiThenGdkScaleClampedToOneToFour)
{
    // A null string stands for a source that is not set; the failure message prints it as "-".
    struct Case {
        const char* setting;  // CORVANE_SCALE
        const char* dpi;      // Xft.dpi
        const char* gdk;      // GDK_SCALE
        double scale;
    };
    // Worked cases: with no setting, Xft.dpi "144" gives 144 / 96 = 1.5, and "960" gives 10,
    // clamped to 4. A setting of "0.5" is a number, so it is clamped up to 1 rather than passed
    // over for the dpi. "", "abc", "2x" and "-2" are passed over, and the next source decides.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 1.0},  // nothing given
        {"2", "96", "3", 2.0},             // the setting before everything
        {"1.5", nullptr, nullptr, 1.5},
        {nullptr, "192", "3", 2.0},  // the resource before the hint
        {nullptr, "144", nullptr, 1.5},
        {nullptr, "96", "2", 1.0},  // a classic screen's resource is not overridden by the hint
        {nullptr, nullptr, "2", 2.0},
        {"0.5", "192", nullptr, 1.0},  // clamped, not passed over
        {"10", nullptr, nullptr, 4.0},
        {nullptr, "72", nullptr, 1.0},
        {nullptr, "960", nullptr, 4.0},
        {"", "192", nullptr, 2.0},  // not a number: the next source
        {"abc", "192", nullptr, 2.0},
        {"2x", nullptr, "3", 3.0},
        {"-2", "192", nullptr, 2.0},
        {"nan", nullptr, nullptr, 1.0},
        {"inf", nullptr, nullptr, 1.0},
        {nullptr, "1,5", nullptr, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ui_scale_rule(c.setting, c.dpi, c.gdk), c.scale)
            << (c.setting ? c.setting : "-") << " " << (c.dpi ? c.dpi : "-") << " " << (c.gdk ? c.gdk : "-");
}

// The fitted scale is the largest that keeps a 640 by 480 area on the screen. For 1024 x 768 at
// 2.0, 1024 / 640 = 1.6 and 768 / 480 = 1.6, giving 1.6. For 1920 x 1000 at 3.0, the height gives
// 1000 / 480 = 2.083, cut down to 2.08. A scale that already fits is kept, and the result never
// drops below 1.
TEST(UiScaleTest, TheScaleIsLoweredUntilA640By480ScreenFits)
{
    struct Case {
        double scale;
        int width, height;
        double fitted;
    };
    const Case cases[] = {
        {2.0, 1600, 1200, 2.0},  {2.0, 1280, 960, 2.0},  // fits, at the edge too
        {2.0, 1024, 768, 1.6},   {2.0, 1920, 1000, 2.0},
        {3.0, 1920, 1000, 2.08},  // the smaller side decides, to two decimals down
        {2.0, 600, 400, 1.0},     // never below 1
        {1.0, 320, 240, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ui_scale_fit(c.scale, c.width, c.height), c.fitted)
            << c.scale << " on " << c.width << " x " << c.height;
}

// The 96-dpi pixel count comes first, as units * base / per_base with its fraction dropped, and
// only that count is scaled and rounded. 5 * 6 / 4 gives 7, so scale 2 gives 14 rather than 15.
// 155 * 6 / 4 gives 232, and 232 * 1.5 is exactly 348. 1 * 6 / 4 gives 1, and 1 * 1.5 is 1.5,
// which rounds up to 2.
TEST(UiScaleTest, DialogUnitsArePixelsAt96DpiThenScaled)
{
    struct Case {
        int units, base, per_base;
        double scale;
        int px;
    };
    const Case cases[] = {
        {186, 6, 4, 1.0, 279}, {93, 13, 8, 1.0, 151},  // the game dialog at 96 dpi
        {186, 6, 4, 2.0, 558}, {93, 13, 8, 2.0, 302},  // exactly twice at 192
        {5, 6, 4, 1.0, 7},     {5, 6, 4, 2.0, 14},     // the 96-dpi pixel is what scales: the layout holds
        {155, 6, 4, 1.5, 348}, {1, 6, 4, 1.5, 2},      // a half pixel rounds to the larger
        {0, 6, 4, 4.0, 0},     {-8, 6, 4, 2.0, -24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui_dialog_units_px(c.units, c.base, c.per_base, c.scale), c.px)
            << c.units << " units of " << c.base << "/" << c.per_base << " at " << c.scale;
}

// Class names compare without regard to case. Registering the same name in upper case fails with
// UI_ERROR_CLASS_EXISTS, and unregistering by a lower-case spelling removes the class that the
// first spelling made.
TEST(UiClassTest, NamesAreUniqueWithoutRegardToCase)
{
    UiWindowClass wc = {};
    wc.proc = recording_proc;
    wc.class_name = "Ui Test Class";
    EXPECT_NE(ui_register_class(&wc), 0u);
    wc.class_name = "UI TEST CLASS";
    EXPECT_EQ(ui_register_class(&wc), 0u);
    EXPECT_EQ(ui_last_error(), UI_ERROR_CLASS_EXISTS);
    // A class without a procedure is refused.
    wc.proc = nullptr;
    wc.class_name = "Another";
    EXPECT_EQ(ui_register_class(&wc), 0u);
    EXPECT_TRUE(ui_unregister_class("ui test class"));
    // The class is already gone, so a second removal fails.
    EXPECT_FALSE(ui_unregister_class("Ui Test Class"));
    // Once the class is unregistered, no window of it can be made.
    EXPECT_EQ(ui_create_window(0, "Ui Test Class", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr),
              nullptr);
}

// Each test gets a fresh 320 x 110 overlapped window of a recording class. Tests are skipped when
// DISPLAY is unset or the display does not open.
class UiWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY") || !ui_open_display())
            GTEST_SKIP() << "no display";
        UiWindowClass wc = {};
        wc.proc = recording_proc;
        wc.background = COLOR_INACTIVEBORDER + 1;
        wc.class_name = "Ui Window Test";
        // The result is not checked. From the second test on, the class is already registered,
        // which per the class test makes this call return 0, and the first registration serves.
        ui_register_class(&wc);
        window_ = ui_create_window(0, "Ui Window Test", "Ui Window Test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 110, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        received.clear();
    }
    void TearDown() override
    {
        // window_ is null when a test has already destroyed its window and cleared the field.
        if (window_)
            ui_destroy_window(window_);
        UiMsg msg;
        // Messages left in the queue are removed without being dispatched, so none reach the next
        // test's window or list.
        while (ui_peek_message(&msg, nullptr, true)) {
        }  // nothing leaks into the next test
    }
    UiWindow window_ = nullptr;
};

TEST_F(UiWindowTest, PostedMessagesArriveInOrderAndQuitEndsTheLoop)
{
    ui_post_message(window_, WM_SYSKEYDOWN, 'K', 1 | UI_KEY_ALT_BIT);
    ui_post_message(window_, WM_KEYDOWN, 'J', 1);
    ui_post_quit_message(3);
    UiMsg msg;
    // A false third argument peeks without removing, so the get that follows returns the same
    // message.
    ASSERT_TRUE(ui_peek_message(&msg, nullptr, false));
    EXPECT_EQ(msg.message, WM_SYSKEYDOWN);  // peeking leaves it waiting
    ASSERT_TRUE(ui_get_message(&msg, nullptr));
    EXPECT_EQ(msg.message, WM_SYSKEYDOWN);
    EXPECT_EQ(msg.window, window_);
    EXPECT_EQ(msg.wparam, static_cast<UiWParam>('K'));
    EXPECT_TRUE(msg.lparam & UI_KEY_ALT_BIT);
    // Only this message is dispatched. The WM_KEYDOWN fetched next is never dispatched, which is
    // why received holds WM_SYSKEYDOWN alone.
    ui_dispatch_message(&msg);
    ASSERT_TRUE(ui_get_message(&msg, nullptr));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // ui_get_message returns false for WM_QUIT, and wparam carries the code given to
    // ui_post_quit_message.
    EXPECT_FALSE(ui_get_message(&msg, nullptr));  // WM_QUIT
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wparam, 3u);
    EXPECT_EQ(received, std::vector<unsigned>{WM_SYSKEYDOWN});
}

TEST_F(UiWindowTest, PaintComesAfterOtherMessagesAndOnlyWhileInvalid)
{
    ui_show_window(window_, SW_SHOWNORMAL);
    ui_update_window(window_);
    UiMsg msg;
    // Showing and updating can leave messages behind; these are dispatched so that only what
    // follows is checked.
    while (ui_peek_message(&msg, nullptr, true))
        ui_dispatch_message(&msg);
    received.clear();

    // The window is invalidated before the key is posted, yet the key comes out first: WM_PAINT is
    // given only when no other message waits.
    ui_invalidate_rect(window_, nullptr, true);
    ui_post_message(window_, WM_KEYDOWN, 'A', 1);
    ASSERT_TRUE(ui_peek_message(&msg, nullptr, true));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    ASSERT_TRUE(ui_peek_message(&msg, nullptr, true));
    EXPECT_EQ(msg.message, WM_PAINT);
    ui_dispatch_message(&msg);  // begin and end painting validate the window
    // Dispatching the paint ran begin and end painting, which validated the window, so no second
    // WM_PAINT is made.
    EXPECT_FALSE(ui_peek_message(&msg, nullptr, true));
}

TEST_F(UiWindowTest, WaitingReturnsWhenTheTimeIsUpOrAMessageWaits)
{
    UiMsg msg;
    // The queue is emptied first so that nothing ends the 30 ms wait, which then runs out and
    // returns false.
    while (ui_peek_message(&msg, nullptr, true))
        ui_dispatch_message(&msg);
    EXPECT_FALSE(ui_wait_message(30));
    ui_post_message(window_, WM_KEYDOWN, 'X', 1);
    EXPECT_TRUE(ui_wait_message(1000));
}

TEST_F(UiWindowTest, CloseDestroysOnceAndTheHandleIsRefusedAfterwards)
{
    UiWindow window = window_;
    ui_post_message(window, WM_CLOSE, 0, 0);
    UiMsg msg;
    ASSERT_TRUE(ui_get_message(&msg, nullptr));
    ui_dispatch_message(&msg);  // the default procedure destroys the window
    // The procedure saw WM_CLOSE and then WM_DESTROY from the default procedure's destruction,
    // each once.
    EXPECT_EQ(received, (std::vector<unsigned>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(ui_is_window(window));
    // The stale handle is refused: destroying it fails and sets UI_ERROR_INVALID_WINDOW, posting
    // to it fails, and the procedure sees nothing more.
    EXPECT_FALSE(ui_destroy_window(window));
    EXPECT_EQ(ui_last_error(), UI_ERROR_INVALID_WINDOW);
    EXPECT_FALSE(ui_post_message(window, WM_PAINT, 0, 0));
    EXPECT_EQ(received.size(), 2u);
    // Cleared so that TearDown does not destroy the window a second time.
    window_ = nullptr;
}

TEST_F(UiWindowTest, TextIsDrawnWithTheContextsColoursAndPlacement)
{
    UiDc dc = ui_get_dc(window_);
    ASSERT_NE(dc, nullptr);
    // The class used this system colour for its background; it is light grey.
    EXPECT_EQ(ui_get_sys_color(COLOR_INACTIVEBORDER), ui_rgb(192, 192, 192));
    ui_set_text_color(dc, ui_rgb(0, 0, 0));
    // ui_set_bk_color returns the previous colour, which for a new context is white.
    EXPECT_EQ(ui_set_bk_color(dc, ui_get_sys_color(COLOR_INACTIVEBORDER)), ui_rgb(255, 255, 255));
    EXPECT_TRUE(ui_text_out(dc, 0, 20, "Name: Corvane Title", 19));
    // A null string is refused even with a nonzero length.
    EXPECT_FALSE(ui_text_out(dc, 0, 0, nullptr, 1));
    UiRect rect;
    ASSERT_TRUE(ui_get_window_rect(window_, &rect));
    // The window rectangle keeps the outer size given at creation, 320 x 110.
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 110);
    ASSERT_TRUE(ui_get_client_rect(window_, &rect));
    // The client rectangle starts at 0 and here is as wide as the window.
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 320);
}

// A dialog with a progress bar and a static: the bar answers its messages as the install expects.
const UiDialogItem progress_items[] = {
    {UI_CLASS_PROGRESS, "Progress1", 1022, 5, 5, 100, 10, WS_VISIBLE | WS_BORDER},
    {UI_CLASS_STATIC, "", 1014, 5, 20, 100, 8, SS_LEFT},
};
// The items carry the ids that progress_proc addresses, 1022 for the bar and 1014 for the static,
// and the 2 after progress_items matches its two entries.
const UiDialogTemplate progress_dialog = {"Progress",     0, 0, 120, 40, "MS Sans Serif", 8, WS_POPUP | WS_CAPTION,
                                          progress_items, 2};

// Every reply that progress_proc collects, in order, for the test to compare with its expected
// list.
std::vector<UiResult> progress_answers;

// Does all its work in WM_INITDIALOG and ends the dialog there, so ui_dialog_box returns 5 without
// any input; every other message gets UI_FALSE. Each bar message's reply is recorded: the setters
// return the previous value, and PBM_GETPOS returns the current one.
UiResult progress_proc(UiWindow dialog, unsigned message, UiWParam, UiLParam)
{
    if (message != WM_INITDIALOG)
        return UI_FALSE;
    ui_show_window(dialog, SW_SHOWNORMAL);
    auto send = [&](unsigned m, UiWParam w, UiLParam l) {
        progress_answers.push_back(ui_send_dialog_item_message(dialog, 1022, m, w, l));
    };
    // The previous range comes back packed the same way, as ui_makelparam(0, 100).
    send(PBM_SETRANGE, 0, ui_makelparam(0, 5));  // previous range: 0 to 100
    send(PBM_SETPOS, 9, 0);                      // previous 0; clamped to 5
    send(PBM_SETPOS, 1, 0);                      // previous 5
    send(PBM_SETSTEP, 2, 0);                     // previous step 10
    send(PBM_STEPIT, 0, 0);                      // previous 1, now 3
    send(PBM_STEPIT, 0, 0);                      // previous 3, now 5
    send(PBM_STEPIT, 0, 0);                      // previous 5; past the end it starts over: 2
    send(PBM_GETPOS, 0, 0);
    UiWindow file_line = ui_dialog_item(dialog, 1014);
    // The static was made without WS_VISIBLE, so it reads as hidden (0) until it is shown, and
    // visible (1) after.
    progress_answers.push_back(ui_is_window_visible(file_line));
    ui_set_dialog_item_text(dialog, 1014, "Copying TEMPGLOB.000");
    ui_show_window(file_line, SW_SHOWNORMAL);
    progress_answers.push_back(ui_is_window_visible(file_line));
    // Eight bytes hold "Copying" and its terminator, so ui_get_window_text cuts the longer text
    // and returns 7.
    char text[8];
    progress_answers.push_back(ui_get_window_text(file_line, text, sizeof text));
    progress_answers.push_back(std::string(text) == "Copying");
    ui_end_dialog(dialog, 5);
    return UI_TRUE;
}

TEST(UiDialogTest, ProgressBarAndStaticsAnswerAsTheInstallExpects)
{
    if (!getenv("DISPLAY") || !ui_open_display())
        GTEST_SKIP() << "no display";
    progress_answers.clear();
    ASSERT_EQ(ui_dialog_box(&progress_dialog, nullptr, progress_proc, 0), 5);
    // One entry per push in progress_proc: eight bar replies, two visibility readings, the text
    // length and the text check.
    const std::vector<UiResult> expected = {ui_makelparam(0, 100), 0, 5, 10, 1, 3, 5, 2, 0, 1, 7, 1};
    EXPECT_EQ(progress_answers, expected);
}

// A picture control whose paint is replaced, as the installer does: the picture is drawn
// stretched into it, and pictures the service cannot draw are refused without being read.
struct Picture {
    UiBitmapInfoHeader header;
    UiRgbQuad colours[256];
    unsigned char pixels[4 * 3];  // 3 x 3 pixels, rows padded to 4 bytes
};
Picture picture;
std::vector<int> rows_drawn;
// The control's procedure before picture_proc replaced it; every message other than WM_PAINT is
// handed on to it.
UiWindowProc previous_picture_proc;

// Paints the control itself, stretching the same pixels over the whole client rectangle three
// times and recording each call's result, the number of rows drawn. A 4-bit header is refused, and
// a source 4 wide goes past the 3-pixel rows; both give 0. Only the last call draws all 3 rows.
UiResult picture_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    if (message != WM_PAINT)
        return ui_call_window_proc(previous_picture_proc, window, message, wparam, lparam);
    UiRect client;
    ui_get_client_rect(window, &client);
    UiPaint paint;
    UiDc dc = ui_begin_paint(window, &paint);
    auto draw = [&](const UiBitmapInfoHeader& header, int src_w) {
        rows_drawn.push_back(ui_stretch_dib_bits(dc, 0, 0, client.right, client.bottom, 0, 0, src_w, 3, picture.pixels,
                                                 &header, DIB_RGB_COLORS, SRCCOPY));
    };
    UiBitmapInfoHeader four_bit = picture.header;
    // Only the bit count differs from the real header, so the refusal comes from the depth alone.
    four_bit.bit_count = 4;
    draw(four_bit, 3);
    draw(picture.header, 4);  // wider than the picture
    draw(picture.header, 3);
    ui_end_paint(window, &paint);
    return 1;
}

const UiDialogItem picture_items[] = {
    {UI_CLASS_STATIC, "", 1025, 5, 5, 60, 60, WS_VISIBLE | WS_BORDER | SS_SUNKEN | SS_BLACKFRAME},
};
const UiDialogTemplate picture_dialog = {"Picture",     0, 0, 70, 70, "MS Sans Serif", 8, WS_POPUP | WS_CAPTION,
                                         picture_items, 1};

// In WM_INITDIALOG, swaps picture_proc in for the picture control and reports success only when a
// previous procedure came back. The dialog ends with 1 at its first WM_PAINT after the control has
// recorded its draws; earlier paints get UI_FALSE.
UiResult picture_dialog_proc(UiWindow dialog, unsigned message, UiWParam, UiLParam)
{
    if (message == WM_INITDIALOG) {
        UiWindow control = ui_dialog_item(dialog, 1025);
        previous_picture_proc = ui_set_window_proc(control, picture_proc);
        return previous_picture_proc != nullptr;
    }
    if (message == WM_PAINT && !rows_drawn.empty())
        ui_end_dialog(dialog, 1);
    return UI_FALSE;
}

TEST(UiDialogTest, PicturesAreDrawnStretchedIntoAReplacedPaint)
{
    if (!getenv("DISPLAY") || !ui_open_display())
        GTEST_SKIP() << "no display";
    picture.header = {40, 3, 3, 1, 8, 0, 0, 0, 0, 0, 0};
    // Each palette entry i holds i in its first component and zero in the others.
    for (int i = 0; i < 256; i++)
        picture.colours[i] = {static_cast<uint8_t>(i), 0, 0, 0};
    ASSERT_EQ(ui_dialog_box(&picture_dialog, nullptr, picture_dialog_proc, 0), 1);
    // The 4-bit and the too-wide draws give 0 rows; the proper one gives all 3.
    EXPECT_EQ(rows_drawn, (std::vector<int>{0, 0, 3}));
}

}  // namespace
