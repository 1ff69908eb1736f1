// ui_queue.cpp -- input translation and the message queue: the input of plain windows becomes
// messages posted to one queue that the program peeks and pumps; WM_PAINT is made up when the
// queue holds nothing else, as the system's code expects of a paint
#include "platform/common/ui_scale.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>

// ---------------------------------------------------------------------------------------------
// Events to messages

unsigned ui_mouse_flags()
{
    // Each held button and Shift or Ctrl maps to its MK flag; Alt is not reported.
    int state = Fl::event_state();
    unsigned flags = 0;
    if (state & FL_BUTTON1)
        flags |= MK_LBUTTON;
    if (state & FL_BUTTON2)
        flags |= MK_MBUTTON;
    if (state & FL_BUTTON3)
        flags |= MK_RBUTTON;
    if (state & FL_SHIFT)
        flags |= MK_SHIFT;
    if (state & FL_CTRL)
        flags |= MK_CONTROL;
    // The pressing button is not yet in the state during its own press.
    if (Fl::event() == FL_PUSH) {
        if (Fl::event_button() == FL_LEFT_MOUSE)
            flags |= MK_LBUTTON;
        if (Fl::event_button() == FL_RIGHT_MOUSE)
            flags |= MK_RBUTTON;
        if (Fl::event_button() == FL_MIDDLE_MOUSE)
            flags |= MK_MBUTTON;
    }
    return flags;
}

UiLParam ui_mouse_position()
{
    // Positions go back to unscaled units, rounded to nearest: at scale 2, pixel 101 gives
    // lround(50.5), which is 51.
    return ui_makelparam(static_cast<unsigned>(ui_unscale_px(Fl::event_x())),
                         static_cast<unsigned>(ui_unscale_px(Fl::event_y())));
}

unsigned ui_key_code(int key)
{
    // Letters become their capital, so 'a' gives 65; digits keep their own code.
    if (key >= 'a' && key <= 'z')
        return static_cast<unsigned>(key - 'a' + 'A');
    if (key >= '0' && key <= '9')
        return static_cast<unsigned>(key);
    // F1 to F12 map in order to VK_F1 onward. F13 and any key not listed give 0.
    if (key >= FL_F + 1 && key <= FL_F + 12)
        return VK_F1 + static_cast<unsigned>(key - FL_F - 1);
    switch (key) {
    case ' ':
        return VK_SPACE;
    case FL_BackSpace:
        return VK_BACK;
    case FL_Tab:
        return VK_TAB;
    case FL_Enter:
    case FL_KP_Enter:
        return VK_RETURN;
    case FL_Escape:
        return VK_ESCAPE;
    case FL_Shift_L:
    case FL_Shift_R:
        return VK_SHIFT;
    case FL_Control_L:
    case FL_Control_R:
        return VK_CONTROL;
    case FL_Alt_L:
    case FL_Alt_R:
        return VK_MENU;
    case FL_Left:
        return VK_LEFT;
    case FL_Up:
        return VK_UP;
    case FL_Right:
        return VK_RIGHT;
    case FL_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

int ui_translate_input(UiWindow window, int event)
{
    switch (event) {
    case FL_KEYDOWN:
    case FL_SHORTCUT:
    case FL_KEYUP: {
        // A key with no code posts nothing and returns 0, which handle gives FLTK as not used
        // instead of calling FLTK's default handling.
        unsigned key = ui_key_code(Fl::event_key());
        if (!key)
            return 0;
        // FL_SHORTCUT, which FLTK sends for a key no widget took, is treated as a key press.
        bool alt = (Fl::event_state() & FL_ALT) != 0;
        bool up = event == FL_KEYUP;
        // Alt turns a key into a system key; bit 29 tells that Alt is down, bit 31 a release.
        unsigned message = alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
        // The repeat count is always 1. A release sets bits 30 and 31, so it reads as a key that
        // was down and is now going up.
        UiLParam lparam = 1 | (alt ? UI_KEY_ALT_BIT : 0) | (up ? static_cast<UiLParam>(0xC0000000u) : 0);
        ui_post_message(window, message, key, lparam);
        return 1;
    }
    case FL_PUSH:
    case FL_RELEASE: {
        // Only the left and right buttons post a message. The middle button is still claimed, so
        // FLTK does not act on it.
        int button = Fl::event_button();
        unsigned message = 0;
        if (button == FL_LEFT_MOUSE)
            message = event == FL_PUSH ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (button == FL_RIGHT_MOUSE)
            message = event == FL_PUSH ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (message)
            ui_post_message(window, message, ui_mouse_flags(), ui_mouse_position());
        return 1;
    }
    default:
        // -1 sends every other event to FLTK's own handling.
        return -1;
    }
}

bool ui_post_message(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    // A null window is allowed, for a message to no window; a handle that names no window is
    // refused.
    if (window && !ui_rec(window))
        return false;
    // Messages queue in posting order, each with its time.
    ui_state.queue.push_back({window, message, wparam, lparam, ui_now_ms()});
    return true;
}

void ui_post_quit_message(int exit_code)
{
    ui_state.queue.push_back({nullptr, WM_QUIT, static_cast<UiWParam>(exit_code), 0, ui_now_ms()});
}

// ---------------------------------------------------------------------------------------------
// The queue

static bool matches(const UiMsg& msg, UiWindow window)
{
    // WM_QUIT passes any window filter, so a loop reading one window still sees it.
    return !window || msg.window == window || msg.message == WM_QUIT;
}

// A WM_PAINT for a window that needs painting, made up when nothing else waits.
static bool pending_paint(UiMsg* msg, UiWindow window)
{
    // A paint is made up only after every queued message, for the first plain, shown window
    // needing one. It is not queued, so each peek returns it again until the window is validated.
    for (auto& entry : ui_state.windows) {
        UiWindowRec* rec = entry.second.get();
        if (rec->kind != UI_KIND_PLAIN || !rec->paint_pending || !ui_widget_shown(rec))
            continue;
        if (window && ui_handle(rec) != window)
            continue;
        *msg = {ui_handle(rec), WM_PAINT, 0, 0, ui_now_ms()};
        return true;
    }
    return false;
}

// The first matching message in posting order is taken. With remove false it stays in the queue.
static bool take_message(UiMsg* msg, UiWindow window, bool remove)
{
    for (auto it = ui_state.queue.begin(); it != ui_state.queue.end(); ++it) {
        if (!matches(*it, window))
            continue;
        *msg = *it;
        if (remove)
            ui_state.queue.erase(it);
        return true;
    }
    return pending_paint(msg, window);
}

bool ui_peek_message(UiMsg* msg, UiWindow window, bool remove)
{
    if (!msg)
        return false;
    // Fl::check handles waiting events once without blocking, and plain windows post their input
    // to the queue from there.
    if (ui_state.display_open)
        Fl::check();
    ui_deliver_dialog_paints();
    return take_message(msg, window, remove);
}

bool ui_get_message(UiMsg* msg, UiWindow window)
{
    if (!msg)
        return false;
    // Only a closed display ends the wait with nothing read.
    while (!ui_peek_message(msg, window, true)) {
        if (ui_state.display_open)
            Fl::wait();
        else
            return false;  // nothing can ever arrive
    }
    // On WM_QUIT the message is still written out, but false is returned.
    return msg->message != WM_QUIT;
}

bool ui_wait_message(unsigned timeout_ms)
{
    uint32_t start = ui_now_ms();
    UiMsg msg;
    // A descriptor handler run inside Fl::wait sets this flag, ending the wait even when nothing
    // was queued.
    ui_state.watch_served = false;
    while (!ui_peek_message(&msg, nullptr, false)) {
        uint32_t waited = ui_now_ms() - start;
        if (ui_state.watch_served)
            return true;
        if (waited >= timeout_ms || !ui_state.display_open)
            return false;
        // FLTK waits in seconds: 250 ms left gives 0.25.
        Fl::wait((timeout_ms - waited) / 1000.0);
    }
    return true;
}

bool ui_translate_message(const UiMsg* msg)
{
    // Key codes already arrive as the system's code reads them; there are no character messages.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
}

UiResult ui_dispatch_message(const UiMsg* msg)
{
    // Messages posted to no window, such as WM_QUIT, are not dispatched.
    if (!msg || !msg->window)
        return 0;
    UiWindowRec* rec = ui_rec(msg->window);
    if (!rec)
        return 0;
    return ui_call(rec, msg->message, msg->wparam, msg->lparam);
}
