// ui_queue.cpp -- window classes, plain windows and their message queue
//
// Input of plain windows is posted to one queue that the program peeks and pumps; WM_PAINT is
// made up when the queue holds nothing else, as the system's code expects of a paint.
#include "platform/ui_internal.h"
#include "platform/ui_scale.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <strings.h>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Events to messages

unsigned ui_mouse_flags()
{
    // Held buttons and Shift and Ctrl map to the MK_ bits of mouse messages; Alt has no bit here.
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
    // Both coordinates pass through ui_unscale_px and are cut to 16 bits each, so a negative one
    // becomes a large unsigned word.
    return ui_makelparam(static_cast<unsigned>(ui_unscale_px(Fl::event_x())),
                         static_cast<unsigned>(ui_unscale_px(Fl::event_y())));
}

unsigned ui_key_code(int key)
{
    // Lower-case letters become upper-case, so 'k' gives 'K' (0x4B), as the key codes expect.
    if (key >= 'a' && key <= 'z')
        return static_cast<unsigned>(key - 'a' + 'A');
    if (key >= '0' && key <= '9')
        return static_cast<unsigned>(key);
    // F1 to F12 map to 0x70 to 0x7B: FL_F + 5 gives 0x74, the key F5.
    if (key >= FL_F + 1 && key <= FL_F + 12)
        return static_cast<unsigned>(0x70 + key - FL_F - 1);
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
        return 0x10;
    case FL_Control_L:
    case FL_Control_R:
        return 0x11;
    case FL_Alt_L:
    case FL_Alt_R:
        return 0x12;
    case FL_Left:
        return 0x25;
    case FL_Up:
        return 0x26;
    case FL_Right:
        return 0x27;
    case FL_Down:
        return 0x28;
    default:
        // Keys without a code give 0, and handle() then leaves them unhandled.
        return 0;
    }
}

bool ui_post_message(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    // A null window posts a thread message; a non-null handle must name a live window.
    if (window && !ui_rec(window))
        return false;
    ui_state.queue.push_back({window, message, wparam, lparam, ui_now_ms()});
    return true;
}

void ui_post_quit_message(int exit_code)
{
    // WM_QUIT carries no window, and matches() lets it through any window filter, so a loop
    // reading only one window still sees it.
    ui_state.queue.push_back({nullptr, WM_QUIT, static_cast<UiWParam>(exit_code), 0, ui_now_ms()});
}

namespace {

// Erases what ui_text_out left on a window (all of it, or what lies in rect).
void erase_texts(UiWindowRec* rec, const UiRect* rect)
{
    // A null rectangle erases every text.
    if (!rect) {
        rec->texts.clear();
        return;
    }
    auto& texts = rec->texts;
    for (size_t i = 0; i < texts.size();) {
        const UiTextItem& t = texts[i];
        // A text survives only when it lies wholly outside rect; any overlap erases it, so a text
        // at x 90 and 20 wide goes for a rect with left 0 and right 100.
        bool outside = t.x >= rect->right || t.x + t.w <= rect->left || t.y >= rect->bottom || t.y + t.h <= rect->top;
        if (outside)
            i++;
        else
            texts.erase(texts.begin() + static_cast<long>(i));
    }
}

// The text font of plain windows: 13 pixels at 96 dpi.
int text_font_px()
{
    // The size goes through ui_scale_px, as positions do in ui_text_out.
    return ui_scale_px(13);
}

Fl_Color fl_color_of(UiColor c)
{
    // Splits 0x00BBGGRR into its red, green and blue bytes.
    return fl_rgb_color(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

class UiPlainWindow : public Fl_Double_Window {
public:
    UiPlainWindow(int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h) {}
    void draw() override
    {
        // The background is filled first and the kept texts follow in order, so a later text
        // overdraws an earlier one.
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (!rec)
            return;
        fl_color(fl_color_of(rec->background));
        fl_rectf(0, 0, w(), h());
        for (const UiTextItem& t : rec->texts) {
            fl_color(fl_color_of(t.bg));
            fl_rectf(t.x, t.y, t.w, t.h);
            fl_color(fl_color_of(t.fg));
            fl_font(FL_HELVETICA_BOLD, text_font_px());
            fl_draw(t.text.c_str(), static_cast<int>(t.text.size()), t.x, t.y + fl_height() - fl_descent());
        }
        // An expose, such as the window being uncovered, marks a paint so that pending_paint will
        // make a WM_PAINT for the program.
        if (damage() & FL_DAMAGE_EXPOSE)
            rec->paint_pending = true;
    }
    int handle(int event) override
    {
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (!rec)
            return Fl_Double_Window::handle(event);
        UiWindow self = ui_handle(rec);
        switch (event) {
        // Taking focus lets the key events reach this window.
        case FL_FOCUS:
        case FL_UNFOCUS:
            return 1;
        case FL_KEYDOWN:
        case FL_SHORTCUT:
        case FL_KEYUP: {
            unsigned key = ui_key_code(Fl::event_key());
            // Unmapped keys stay unhandled, so FLTK can pass them elsewhere.
            if (!key)
                return 0;
            bool alt = (Fl::event_state() & FL_ALT) != 0;
            bool up = event == FL_KEYUP;
            // Alt turns a key into a system key; bit 29 tells that Alt is down, bit 31 a release.
            unsigned message = alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
            // The low bits hold a repeat count of 1; a release sets both bits 30 and 31.
            UiLParam lparam = 1 | (alt ? UI_KEY_ALT_BIT : 0) | (up ? static_cast<UiLParam>(0xC0000000u) : 0);
            ui_post_message(self, message, key, lparam);
            return 1;
        }
        case FL_PUSH:
        case FL_RELEASE: {
            // Only left and right buttons become messages, but every press and release is
            // consumed.
            int button = Fl::event_button();
            unsigned message = 0;
            if (button == FL_LEFT_MOUSE)
                message = event == FL_PUSH ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            if (button == FL_RIGHT_MOUSE)
                message = event == FL_PUSH ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            if (message)
                ui_post_message(self, message, ui_mouse_flags(), ui_mouse_position());
            return 1;
        }
        default:
            return Fl_Double_Window::handle(event);
        }
    }
};

// The close box asks the window to close; the window procedure decides.
void plain_close_box(Fl_Widget* widget, void*)
{
    // WM_CLOSE is posted, not called; the window procedure, or ui_def_window_proc by default,
    // decides whether to destroy.
    UiWindowRec* rec = ui_rec_of_widget(widget);
    if (rec)
        ui_post_message(ui_handle(rec), WM_CLOSE, 0, 0);
}

UiClassRec* find_class(const char* name)
{
    if (!name)
        return nullptr;
    // Class names compare without regard to case, so "Main" and "MAIN" are one class.
    for (UiClassRec& c : ui_state.classes)
        if (strcasecmp(c.name.c_str(), name) == 0)
            return &c;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Classes and windows

UiIcon ui_load_icon(int id)
{
    // Only IDI_APPLICATION loads; the handle is the id value itself and names no resource.
    return id == IDI_APPLICATION ? reinterpret_cast<UiIcon>(static_cast<uintptr_t>(id)) : nullptr;
}

UiCursor ui_load_cursor(int id)
{
    return id == IDC_ARROW ? reinterpret_cast<UiCursor>(static_cast<uintptr_t>(id)) : nullptr;
}

UiCursor ui_set_cursor(UiCursor cursor)
{
    UiCursor previous = ui_state.cursor;
    ui_state.cursor = cursor;
    // Only the first FLTK window changes, and always to the default cursor; the handle passed is
    // only remembered.
    if (Fl_Window* window = Fl::first_window())
        window->cursor(FL_CURSOR_DEFAULT);
    return previous;
}

unsigned ui_register_class(const UiWindowClass* window_class)
{
    if (!window_class || !window_class->class_name || !window_class->class_name[0] || !window_class->proc) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A duplicate name, in any case, is refused with the class-exists error.
    if (find_class(window_class->class_name)) {
        ui_set_error(UI_ERROR_CLASS_EXISTS);
        return 0;
    }
    UiClassRec rec;
    rec.name = window_class->class_name;
    rec.wc = *window_class;
    // The name now lives in rec.name and the menu name is dropped, so no pointer into the caller's
    // record is kept.
    rec.wc.class_name = nullptr;  // the copy in name is the one kept
    rec.wc.menu_name = nullptr;
    ui_state.classes.push_back(rec);
    // An atom above the range of the controls' built-in classes.
    return 0xC000u + static_cast<unsigned>(ui_state.classes.size());
}

bool ui_unregister_class(const char* class_name)
{
    for (auto it = ui_state.classes.begin(); it != ui_state.classes.end(); ++it) {
        // A null name compares as empty, which no class can have, since registration refuses an
        // empty name.
        if (strcasecmp(it->name.c_str(), class_name ? class_name : "") == 0) {
            ui_state.classes.erase(it);
            return true;
        }
    }
    ui_set_error(UI_ERROR_CLASS_MISSING);
    return false;
}

// The extended style, parent, instance and creation parameter are ignored.
UiWindow ui_create_window(uint32_t, const char* class_name, const char* title, uint32_t style, int x, int y, int cx,
                          int cy, UiWindow, void*, void*)
{
    UiClassRec* cls = find_class(class_name);
    if (!cls) {
        ui_set_error(UI_ERROR_CLASS_MISSING);
        return nullptr;
    }
    if (!ui_open_display())
        return nullptr;
    // A default x places the window at 0, 0, overriding whatever y was given.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    // Default and non-positive sizes fall back to 320 by 200 before scaling.
    if (cx == CW_USEDEFAULT || cx < 1)
        cx = 320;
    if (cy == CW_USEDEFAULT || cy < 1)
        cy = 200;
    x = ui_scale_px(x), y = ui_scale_px(y), cx = ui_scale_px(cx), cy = ui_scale_px(cy);
    // The window manager draws its frame around this rectangle.
    auto* window = new UiPlainWindow(x, y, cx, cy);
    window->end();
    UiWindowRec* rec = ui_new_rec(UI_KIND_PLAIN);
    rec->widget = window;
    rec->style = style;
    rec->proc = cls->wc.proc;
    // The class background is a colour index plus one; 0 leaves the record's background as
    // ui_new_rec set it.
    if (cls->wc.background > 0)
        rec->background = ui_get_sys_color(cls->wc.background - 1);
    // The widget carries the handle value, not the record pointer.
    window->user_data(reinterpret_cast<void*>(rec->handle));
    window->callback(plain_close_box);
    // Without WS_THICKFRAME the window cannot be resized.
    if (!(style & WS_THICKFRAME))
        window->resizable(nullptr);
    ui_set_window_text(ui_handle(rec), title ? title : "");
    if (style & WS_VISIBLE)
        ui_show_window(ui_handle(rec), SW_SHOW);
    return ui_handle(rec);
}

bool ui_destroy_window(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec || rec->kind != UI_KIND_PLAIN) {
        ui_set_error(UI_ERROR_INVALID_WINDOW);
        return false;
    }
    // A second call, for instance from the WM_DESTROY handler itself, returns true without
    // repeating the work.
    if (rec->destroying)
        return true;
    rec->destroying = true;
    // The window is hidden first, WM_DESTROY is sent while its handle still resolves, and the
    // record is forgotten before FLTK deletes the widget later; the flush pushes the hide out at
    // once.
    rec->widget->hide();
    ui_call(rec, WM_DESTROY, 0, 0);
    Fl_Widget* widget = rec->widget;
    ui_forget(rec);
    Fl::delete_widget(widget);
    Fl::flush();
    return true;
}

UiResult ui_def_window_proc(UiWindow window, unsigned message, UiWParam, UiLParam)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec)
        return 0;
    switch (message) {
    case WM_CLOSE:
        ui_destroy_window(window);
        return 0;
    // Leaving WM_PAINT to the default clears both flags, so pending_paint stops making paints for
    // this window.
    case WM_PAINT:
        // Painting that was left to the default validates the window.
        if (rec->erase_pending)
            erase_texts(rec, nullptr);
        rec->erase_pending = false;
        rec->paint_pending = false;
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The queue

static bool matches(const UiMsg& msg, UiWindow window)
{
    // A null filter takes any message, and WM_QUIT passes every filter.
    return !window || msg.window == window || msg.message == WM_QUIT;
}

// A WM_PAINT for a window that needs painting, made up when nothing else waits.
static bool pending_paint(UiMsg* msg, UiWindow window)
{
    // The first shown plain window with a pending paint wins, in the order of ui_state.windows.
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

static bool take_message(UiMsg* msg, UiWindow window, bool remove)
{
    // The oldest matching message is taken first; without remove it stays queued for the next
    // call.
    for (auto it = ui_state.queue.begin(); it != ui_state.queue.end(); ++it) {
        if (!matches(*it, window))
            continue;
        *msg = *it;
        if (remove)
            ui_state.queue.erase(it);
        return true;
    }
    // A made-up WM_PAINT comes only when no matching message is queued, so input is served before
    // painting.
    return pending_paint(msg, window);
}

bool ui_peek_message(UiMsg* msg, UiWindow window, bool remove)
{
    if (!msg)
        return false;
    // Pending FLTK events are handled without waiting, which posts their messages before the queue
    // is read.
    if (ui_state.display_open)
        Fl::check();
    ui_deliver_dialog_paints();
    return take_message(msg, window, remove);
}

bool ui_get_message(UiMsg* msg, UiWindow window)
{
    if (!msg)
        return false;
    // Each pass waits up to a second for events before peeking again.
    while (!ui_peek_message(msg, window, true)) {
        if (ui_state.display_open)
            Fl::wait(1.0);
        else
            return false;  // nothing can ever arrive
    }
    // WM_QUIT is still removed and copied into msg; only the result tells it apart.
    return msg->message != WM_QUIT;
}

bool ui_wait_message(unsigned timeout_ms)
{
    uint32_t start = ui_now_ms();
    UiMsg msg;
    while (!ui_peek_message(&msg, nullptr, false)) {
        // Unsigned difference survives the clock's wrap: started at 0xFFFFFFF0 and now 0x10,
        // waited is 0x20.
        uint32_t waited = ui_now_ms() - start;
        if (waited >= timeout_ms || !ui_state.display_open)
            return false;
        // The remaining milliseconds become seconds for Fl::wait.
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
    // Thread messages such as WM_QUIT have no window and return 0 without a call.
    if (!msg || !msg->window)
        return 0;
    UiWindowRec* rec = ui_rec(msg->window);
    if (!rec)
        return 0;
    return ui_call(rec, msg->message, msg->wparam, msg->lparam);
}

// ---------------------------------------------------------------------------------------------
// Painting and text of plain windows

UiDc ui_begin_paint(UiWindow window, UiPaint* paint)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec)
        return nullptr;
    // A null paint record is filled into a local one, so the caller still gets the context.
    UiPaint local;
    if (!paint)
        paint = &local;
    paint->dc = reinterpret_cast<UiDc>(rec->handle);
    paint->erase = 0;
    ui_get_client_rect(window, &paint->rc_paint);
    if (rec->kind == UI_KIND_PLAIN) {
        // A pending erase drops every kept text, redraws and reports erase = 1.
        if (rec->erase_pending) {
            erase_texts(rec, nullptr);
            rec->widget->redraw();
            paint->erase = 1;
        }
        // Both flags clear, so no more paints are made up until an expose or an invalidation sets
        // them again.
        rec->erase_pending = false;
        rec->paint_pending = false;
    }
    return paint->dc;
}

// Ending a paint does nothing beyond checking that the window is live.
bool ui_end_paint(UiWindow window, const UiPaint*)
{
    return ui_rec(window) != nullptr;
}

bool ui_text_out(UiDc dc, int x, int y, const char* text, int length)
{
    UiWindowRec* rec = ui_rec_of_dc(dc);
    if (!rec || !text || length < 0)
        return false;
    // Positions, and the extents kept with each text, are in the screen's pixels.
    x = ui_scale_px(x), y = ui_scale_px(y);
    // The font is the one draw() uses, so the measured box matches what is drawn.
    fl_font(FL_HELVETICA_BOLD, text_font_px());
    int w = static_cast<int>(std::lround(fl_width(text, length)));
    int h = fl_height();
    // Inside a control's paint the text is drawn straight away and not kept.
    if (rec->painting) {  // inside a control's paint: draw at once
        fl_color(fl_color_of(rec->dc.bk_color));
        fl_rectf(rec->paint_x + x, rec->paint_y + y, w, h);
        fl_color(fl_color_of(rec->dc.text_color));
        fl_draw(text, length, rec->paint_x + x, rec->paint_y + y + h - fl_descent());
        return true;
    }
    // Outside a paint only plain windows keep texts.
    if (rec->kind != UI_KIND_PLAIN)
        return false;
    UiTextItem item = {
        x, y, w, h, std::string(text, static_cast<size_t>(length)), rec->dc.text_color, rec->dc.bk_color};
    auto& texts = rec->texts;
    // The same text, colours and position, with nothing written over it later, is already shown,
    // so the call returns without a redraw.
    for (size_t i = 0; i < texts.size(); i++) {
        const UiTextItem& t = texts[i];
        if (t.x != x || t.y != y || t.fg != item.fg || t.bg != item.bg || t.text != item.text)
            continue;
        bool overdrawn = false;
        for (size_t j = i + 1; j < texts.size(); j++) {
            const UiTextItem& o = texts[j];
            // Boxes that merely touch at an edge do not count as overlapping.
            overdrawn |= o.x < x + w && o.x + o.w > x && o.y < y + h && o.y + o.h > y;
        }
        if (!overdrawn)
            return true;  // already on the window as it stands: nothing to redraw
    }
    // What the new text covers, or what was written at the same place, is gone.
    for (size_t i = 0; i < texts.size();) {
        const UiTextItem& t = texts[i];
        // A kept text goes when the new box holds it wholly or when it starts at the same point.
        bool covered = t.x >= x && t.y >= y && t.x + t.w <= x + w && t.y + t.h <= y + h;
        bool same_place = t.x == x && t.y == y;
        if (covered || same_place)
            texts.erase(texts.begin() + static_cast<long>(i));
        else
            i++;
    }
    // A window written to without ever being erased keeps a bounded history.
    if (texts.size() >= 256)
        texts.erase(texts.begin());
    // Dropping the oldest at 256 before adding keeps the list at no more than 256 entries.
    texts.push_back(item);
    // The redraw makes draw() repaint the background and every kept text.
    rec->widget->redraw();
    return true;
}
