// ui_window.cpp -- window handles and what every window answers: show, enable, text, placement
#include "platform/common/ui_scale.h"
#include "platform/linux/host_env.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>
// Fl_X: whether a window has had its first exposure (FLTK 1.3 keeps that in its window record).
#define FL_INTERNALS
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

UiState ui_state;

// ---------------------------------------------------------------------------------------------
// Handles

void ui_set_error(uint32_t error)
{
    ui_state.last_error = error;
}

uint32_t ui_last_error()
{
    return ui_state.last_error;
}

uint32_t ui_now_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

UiWindowRec* ui_rec(UiWindow window)
{
    auto it = ui_state.windows.find(reinterpret_cast<uintptr_t>(window));
    if (it == ui_state.windows.end()) {
        ui_set_error(UI_ERROR_INVALID_WINDOW);
        return nullptr;
    }
    return it->second.get();
}

UiWindowRec* ui_rec_of_dc(UiDc dc)
{
    return ui_rec(reinterpret_cast<UiWindow>(dc));
}

UiWindowRec* ui_rec_of_widget(const Fl_Widget* widget)
{
    if (!widget)
        return nullptr;
    auto it = ui_state.windows.find(reinterpret_cast<uintptr_t>(widget->user_data()));
    if (it == ui_state.windows.end() || it->second->widget != widget)
        return nullptr;
    return it->second.get();
}

UiWindow ui_handle(const UiWindowRec* rec)
{
    return rec ? reinterpret_cast<UiWindow>(rec->handle) : nullptr;
}

UiWindowRec* ui_new_rec(UiKind kind)
{
    auto rec = std::make_unique<UiWindowRec>();
    rec->handle = ui_state.next_handle++;
    rec->kind = kind;
    UiWindowRec* raw = rec.get();
    ui_state.windows[raw->handle] = std::move(rec);
    return raw;
}

void ui_forget(UiWindowRec* rec)
{
    uintptr_t handle = rec->handle;
    for (auto it = ui_state.windows.begin(); it != ui_state.windows.end();) {
        if (it->second->parent == handle)
            it = ui_state.windows.erase(it);
        else
            ++it;
    }
    for (auto it = ui_state.queue.begin(); it != ui_state.queue.end();) {
        if (reinterpret_cast<uintptr_t>(it->window) == handle)
            it = ui_state.queue.erase(it);
        else
            ++it;
    }
    ui_state.windows.erase(handle);
}

static bool is_top_level(const UiWindowRec* rec)
{
    return rec->kind == UI_KIND_DIALOG || rec->kind == UI_KIND_PLAIN;
}

static UiFrameKind frame_kind(const UiWindowRec* rec)
{
    return rec->kind == UI_KIND_PLAIN ? UI_FRAME_MAIN : UI_FRAME_DIALOG;
}

// ---------------------------------------------------------------------------------------------
// Display

// FLTK reads its options at its first question about one, from ~/.fltk/ (and /etc/fltk/), and
// writes the file back there: the user's home would get a folder of a library they never chose.
// Asked here once, with HOME naming a place where nothing can be made, the options keep FLTK's
// defaults and nothing is written. Done before the display opens, while the program has one thread.
static void ui_read_toolkit_options()
{
    std::lock_guard<std::mutex> hold(host_env_lock);
    const char* home = getenv("HOME");
    std::string saved = home ? home : "";
    setenv("HOME", "/dev/null", 1);
    Fl::option(Fl::OPTION_VISIBLE_FOCUS);
    if (home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

bool ui_open_display()
{
    if (ui_state.display_open)
        return true;
    // Opened here rather than by FLTK, which ends the process when there is no display.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        ui_set_error(UI_ERROR_NO_DISPLAY);
        return false;
    }
    ui_read_toolkit_options();
    fl_open_display(display);
    ui_identity_init();
    ui_scale_init();
    ui_frame_init();
    ui_state.display_open = true;
    return true;
}

void ui_init_common_controls()
{
    ui_open_display();
}

// The font library keeps its pattern caches, and the desktop bus (opened by the sound library)
// its message buffers, until the process ends; in leak-checked builds those are not leaks of
// ours. The one definition of the program lives here, with the display.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the leak checker looks for
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

int ui_dialog_font_px(int points)
{
    // The dialog fonts were designed for 96 pixels per inch.
    int px = (points * 96 + 36) / 72;
    return px < 8 ? 8 : px;
}

// Gives a shown top-level window the keyboard focus, as a window manager gives it to a new
// window; on a display without one, keys would otherwise go wherever the pointer is.
void ui_take_input_focus(Fl_Window* window)
{
    if (!window->shown())
        return;
    Fl::flush();
    Window xid = fl_xid(window);
    XWindowAttributes attributes;
    for (int i = 0; i < 50; i++) {  // the server maps the window shortly after the request
        if (XGetWindowAttributes(fl_display, xid, &attributes) && attributes.map_state == IsViewable) {
            XSetInputFocus(fl_display, xid, RevertToPointerRoot, CurrentTime);
            XFlush(fl_display);
            return;
        }
        Fl::wait(0.01);
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

UiResult ui_call(UiWindowRec* rec, unsigned message, UiWParam wparam, UiLParam lparam)
{
    UiWindow window = ui_handle(rec);
    if (rec->kind == UI_KIND_DIALOG) {
        if (!rec->dialog_proc)
            return 0;
        return rec->dialog_proc(window, message, wparam, lparam);
    }
    if (rec->proc)
        return rec->proc(window, message, wparam, lparam);
    return 0;
}

UiResult ui_send_message(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec)
        return 0;
    return ui_call(rec, message, wparam, lparam);
}

UiWindowProc ui_get_window_proc(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || rec->kind == UI_KIND_DIALOG || rec->kind == UI_KIND_DESKTOP)
        return nullptr;
    return rec->proc;
}

UiWindowProc ui_set_window_proc(UiWindow window, UiWindowProc proc)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !proc || rec->kind == UI_KIND_DIALOG || rec->kind == UI_KIND_DESKTOP) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    UiWindowProc previous = rec->proc;
    rec->proc = proc;
    if (rec->widget)
        rec->widget->redraw();
    return previous;
}

UiResult ui_call_window_proc(UiWindowProc proc, UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    if (!proc)
        return 0;
    return proc(window, message, wparam, lparam);
}

// ---------------------------------------------------------------------------------------------
// State of any window

bool ui_is_window(UiWindow window)
{
    return ui_state.windows.count(reinterpret_cast<uintptr_t>(window)) != 0;
}

UiWindow ui_desktop_window()
{
    for (auto& entry : ui_state.windows)
        if (entry.second->kind == UI_KIND_DESKTOP)
            return ui_handle(entry.second.get());
    return ui_handle(ui_new_rec(UI_KIND_DESKTOP));
}

bool ui_show_window(UiWindow window, int show_command)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rec->widget)
        return false;
    bool was_visible = ui_widget_shown(rec);
    if (show_command == SW_HIDE) {
        rec->widget->hide();
        if (!is_top_level(rec) && rec->widget->parent())
            rec->widget->parent()->redraw();
    } else {
        if (is_top_level(rec) && !ui_open_display())
            return was_visible;
        int x = rec->widget->x(), y = rec->widget->y();
        if (!is_top_level(rec)) {
            rec->widget->show();
        } else {
            ui_identity_show(static_cast<Fl_Window*>(rec->widget), frame_kind(rec), rec->style, nullptr);
            // FLTK moves a new window so that an assumed frame fits on the screen; the position asked
            // for is the window's own (a main window's frame's, where a window manager frames it).
            XMoveWindow(fl_display, fl_xid(static_cast<Fl_Window*>(rec->widget)), x, y);
            ui_take_input_focus(static_cast<Fl_Window*>(rec->widget));
            rec->paint_pending = true;
            if (rec->kind == UI_KIND_DIALOG)
                ui_call(rec, WM_ACTIVATE, WA_ACTIVE, 0);
        }
    }
    Fl::flush();
    return was_visible;
}

bool ui_widget_shown(const UiWindowRec* rec)
{
    if (!rec->widget)
        return false;
    // A window that was never shown still carries FLTK's visible flag.
    if (is_top_level(rec)) {
        auto* window = static_cast<Fl_Window*>(rec->widget);
        return window->shown() && window->visible();
    }
    Fl_Window* top = rec->widget->window();
    return rec->widget->visible_r() && top && top->shown();
}

bool ui_is_window_visible(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    return rec && ui_widget_shown(rec);
}

bool ui_enable_window(UiWindow window, bool enable)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rec->widget)
        return false;
    bool was_disabled = rec->widget->active() == 0;
    if (enable)
        rec->widget->activate();
    else
        rec->widget->deactivate();
    return was_disabled;
}

bool ui_is_window_enabled(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    return rec && rec->widget && rec->widget->active_r();
}

// FLTK reads '@' at a label's start as a symbol; a doubled one is shown as itself.
static std::string label_text(const std::string& text)
{
    if (text.empty() || text[0] != '@')
        return text;
    return "@" + text;
}

bool ui_set_window_text(UiWindow window, const char* text)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec)
        return false;
    rec->text = text ? text : "";
    if (!rec->widget)
        return true;
    if (is_top_level(rec)) {
        static_cast<Fl_Window*>(rec->widget)->copy_label(rec->text.c_str());
    } else if (rec->kind != UI_KIND_PROGRESS) {  // a progress bar does not show its text
        // Every control fills its own background, so only it is drawn again.
        rec->widget->copy_label(label_text(rec->text).c_str());
        rec->widget->redraw();
    }
    return true;
}

int ui_get_window_text(UiWindow window, char* text, int size)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !text || size <= 0)
        return 0;
    size_t n = rec->text.size() < static_cast<size_t>(size - 1) ? rec->text.size() : static_cast<size_t>(size - 1);
    memcpy(text, rec->text.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

// Whether the display's keyboard focus is in a window of this program.
static bool ui_program_has_input_focus()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(fl_display, &focus, &revert);
    return focus != None && focus != PointerRoot && fl_find(focus) != nullptr;
}

UiWindow ui_set_focus(UiWindow window)
{
    UiWindow previous = ui_get_focus();
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rec->widget)
        return nullptr;
    if (is_top_level(rec)) {
        // Within the program only: the keyboard of a user who switched to another program stays there.
        if (ui_program_has_input_focus())
            ui_take_input_focus(static_cast<Fl_Window*>(rec->widget));
        Fl::focus(rec->widget);
    } else
        rec->widget->take_focus();
    return previous;
}

UiWindow ui_get_focus()
{
    Fl_Widget* focus = Fl::focus();
    return ui_handle(ui_rec_of_widget(focus));
}

// ---------------------------------------------------------------------------------------------
// Placement

bool ui_window_rect_px(UiWindowRec* rec, UiRect* rect)
{
    if (rec->kind == UI_KIND_DESKTOP) {
        if (!ui_open_display())
            return false;
        int x, y, w, h;
        Fl::screen_xywh(x, y, w, h, 0);
        *rect = {x, y, x + w, y + h};
        return true;
    }
    if (!rec->widget)
        return false;
    Fl_Widget* w = rec->widget;
    int x = w->x(), y = w->y();
    if (!is_top_level(rec) && w->window()) {
        x += w->window()->x();
        y += w->window()->y();
    }
    *rect = {x, y, x + w->w(), y + w->h()};
    return true;
}

bool ui_get_window_rect(UiWindow window, UiRect* rect)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rect)
        return false;
    UiRect px;
    if (!ui_window_rect_px(rec, &px))
        return false;
    *rect = {ui_unscale_px(px.left), ui_unscale_px(px.top), ui_unscale_px(px.right), ui_unscale_px(px.bottom)};
    return true;
}

bool ui_get_client_rect(UiWindow window, UiRect* rect)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rect)
        return false;
    if (rec->kind == UI_KIND_DESKTOP) {
        if (!ui_get_window_rect(window, rect))
            return false;
        *rect = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
        return true;
    }
    if (!rec->widget)
        return false;
    if (rec->painting) {
        *rect = {0, 0, ui_unscale_px(rec->paint_w), ui_unscale_px(rec->paint_h)};
        return true;
    }
    int border = 0;
    if (rec->kind == UI_KIND_STATIC || rec->kind == UI_KIND_PROGRESS)
        border = ui_control_border_px(rec);
    int w = rec->widget->w() - 2 * border, h = rec->widget->h() - 2 * border;
    *rect = {0, 0, w < 0 ? 0 : ui_unscale_px(w), h < 0 ? 0 : ui_unscale_px(h)};
    return true;
}

bool ui_set_window_pos(UiWindow window, UiWindow, int x, int y, int cx, int cy, unsigned flags)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rec->widget || rec->kind == UI_KIND_DESKTOP)
        return false;
    Fl_Widget* w = rec->widget;
    x = ui_scale_px(x), y = ui_scale_px(y), cx = ui_scale_px(cx), cy = ui_scale_px(cy);
    if (flags & SWP_NOMOVE) {
        x = w->x();
        y = w->y();
    } else if (!is_top_level(rec) && w->window()) {
        x -= w->window()->x();
        y -= w->window()->y();
    }
    if (flags & SWP_NOSIZE) {
        cx = w->w();
        cy = w->h();
    }
    if (cx < 1)
        cx = 1;
    if (cy < 1)
        cy = 1;
    w->resize(x, y, cx, cy);
    if (is_top_level(rec))
        ui_identity_frame_hints(static_cast<Fl_Window*>(w), frame_kind(rec), rec->style);
    else if (w->parent())
        w->parent()->redraw();
    if (flags & SWP_HIDEWINDOW)
        ui_show_window(window, SW_HIDE);
    if ((flags & SWP_SHOWWINDOW) && !ui_widget_shown(rec))
        ui_show_window(window, SW_SHOW);
    Fl::flush();
    return true;
}

bool ui_invalidate_rect(UiWindow window, const UiRect*, bool erase)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rec->widget)
        return false;
    rec->widget->redraw();
    if (is_top_level(rec)) {
        rec->paint_pending = true;
        if (erase)
            rec->erase_pending = true;
    }
    return true;
}

// Handles the exposures of a shown top-level window that wait in the display's queue: what other
// windows uncovered meanwhile. The input stays there for the loop, and so does a new window's
// first exposure, before which nothing of it is drawn: its first paint comes from the loop, after
// the dialog has set its focus, as it always has.
static void take_exposures(UiWindowRec* rec)
{
    auto* window = static_cast<Fl_Window*>(rec->widget);
    // One read of the connection finds out whether anything waits at all.
    if (!window->shown() || Fl_X::i(window)->wait_for_expose || XEventsQueued(fl_display, QueuedAfterReading) == 0)
        return;
    XEvent event;
    while (XCheckTypedWindowEvent(fl_display, fl_xid(window), Expose, &event))
        fl_handle(event);
}

bool ui_update_window(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || !rec->widget)
        return false;
    // Only what was invalidated is painted: the controls that changed, what was marked for
    // repainting, and whatever another window uncovered meanwhile.
    if (is_top_level(rec))
        take_exposures(rec);
    Fl::flush();
    if (rec->kind == UI_KIND_PLAIN && rec->paint_pending && ui_widget_shown(rec)) {
        ui_call(rec, WM_PAINT, 0, 0);
        Fl::flush();
    } else if (rec->kind == UI_KIND_DIALOG) {
        ui_deliver_dialog_paints();
    }
    return true;
}
