// ui_plain.cpp -- window classes and plain windows: made, destroyed, painted and written on
#include "platform/common/ui_scale.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <strings.h>

#include <cmath>

namespace {

// Erases what ui_text_out left on a window (all of it, or what lies in rect).
void erase_texts(UiWindowRec* rec, const UiRect* rect)
{
    // With no rectangle every text goes. Otherwise a text goes when its box overlaps rect at all.
    // The index moves on only past a text that is kept, so erasing one does not skip the next.
    if (!rect) {
        rec->texts.clear();
        return;
    }
    auto& texts = rec->texts;
    for (size_t i = 0; i < texts.size();) {
        const UiTextItem& t = texts[i];
        // Edges are half-open: a text at x 10 with width 20 covers 10 up to 30, so it is outside a
        // rect whose left is 30.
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
    // Scaled by the window scale, so plain-window text grows with it.
    return ui_scale_px(13);
}

Fl_Color fl_color_of(UiColor c)
{
    // UiColor holds red in its low byte, then green, then blue: 0x00FF8000 gives red 0x00, green
    // 0x80 and blue 0xFF.
    return fl_rgb_color(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A double-buffered FLTK window. It paints its background and the texts recorded by ui_text_out,
// and hands keys and mouse buttons to ui_translate_input.
class UiPlainWindow : public Fl_Double_Window {
public:
    UiPlainWindow(int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h) {}
    void draw() override
    {
        UiWindowRec* rec = ui_rec_of_widget(this);
        // When no record is found for the widget, nothing is drawn.
        if (!rec)
            return;
        fl_color(fl_color_of(rec->background));
        fl_rectf(0, 0, w(), h());
        // Texts are drawn in list order, each over its own background box, so a later text
        // overdraws an earlier one where they overlap.
        for (const UiTextItem& t : rec->texts) {
            fl_color(fl_color_of(t.bg));
            fl_rectf(t.x, t.y, t.w, t.h);
            fl_color(fl_color_of(t.fg));
            fl_font(FL_HELVETICA_BOLD, text_font_px());
            // The baseline is the height minus the descent below t.y, so the drawn text fills the
            // box of fl_height() pixels that ui_text_out measured.
            fl_draw(t.text.c_str(), static_cast<int>(t.text.size()), t.x, t.y + fl_height() - fl_descent());
        }
        // An expose marks the window as needing a paint, and the queue then makes up a WM_PAINT
        // for it. The redraw() calls in this file set only FL_DAMAGE_ALL, so they do not.
        if (damage() & FL_DAMAGE_EXPOSE)
            rec->paint_pending = true;
    }
    int handle(int event) override
    {
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (!rec)
            return Fl_Double_Window::handle(event);
        // Taking focus is what lets FLTK send this window its keyboard events.
        if (event == FL_FOCUS || event == FL_UNFOCUS)
            return 1;
        // A result of -1 means the event was not translated and goes to FLTK's own handling; 0 or
        // 1 is returned as it is.
        int handled = ui_translate_input(ui_handle(rec), event);
        return handled >= 0 ? handled : Fl_Double_Window::handle(event);
    }
};

// The close box asks the window to close; the window procedure decides.
void plain_close_box(Fl_Widget* widget, void*)
{
    // Posting instead of destroying lets the program's window procedure see WM_CLOSE. The default
    // procedure destroys the window on it.
    UiWindowRec* rec = ui_rec_of_widget(widget);
    if (rec)
        ui_post_message(ui_handle(rec), WM_CLOSE, 0, 0);
}

UiClassRec* find_class(const char* name)
{
    if (!name)
        return nullptr;
    // Names compare without case, so "Main" and "MAIN" find the same class. A null name finds
    // none.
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
    // Only the application icon is known. Its id serves as the handle, and any other id gives
    // null.
    return id == IDI_APPLICATION ? reinterpret_cast<UiIcon>(static_cast<uintptr_t>(id)) : nullptr;
}

UiCursor ui_load_cursor(int id)
{
    // As with icons, only the arrow is known, and its id is the handle.
    return id == IDC_ARROW ? reinterpret_cast<UiCursor>(static_cast<uintptr_t>(id)) : nullptr;
}

UiCursor ui_set_cursor(UiCursor cursor)
{
    UiCursor previous = ui_state.cursor;
    ui_state.cursor = cursor;
    // Whatever handle is passed, the first FLTK window shows the default cursor. The handle is
    // stored and the previous one returned.
    if (Fl_Window* window = Fl::first_window())
        window->cursor(FL_CURSOR_DEFAULT);
    return previous;
}

unsigned ui_register_class(const UiWindowClass* window_class)
{
    // A class needs a nonempty name and a window procedure.
    if (!window_class || !window_class->class_name || !window_class->class_name[0] || !window_class->proc) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A name already registered, in any case, is refused.
    if (find_class(window_class->class_name)) {
        ui_set_error(UI_ERROR_CLASS_EXISTS);
        return 0;
    }
    UiClassRec rec;
    rec.name = window_class->class_name;
    // The caller's struct is copied whole. Its two string pointers are then cleared so that none
    // of the caller's strings are held past the call.
    rec.wc = *window_class;
    rec.wc.class_name = nullptr;  // the copy in name is the one kept
    rec.wc.menu_name = nullptr;
    // The atom is the class count after the push, so the first class gets 0xC001.
    ui_state.classes.push_back(rec);
    // An atom above the range of the controls' built-in classes.
    return 0xC000u + static_cast<unsigned>(ui_state.classes.size());
}

bool ui_unregister_class(const char* class_name)
{
    for (auto it = ui_state.classes.begin(); it != ui_state.classes.end(); ++it) {
        // A null name compares as empty, which no class has, since registration refuses empty
        // names.
        if (strcasecmp(it->name.c_str(), class_name ? class_name : "") == 0) {
            ui_state.classes.erase(it);
            return true;
        }
    }
    ui_set_error(UI_ERROR_CLASS_MISSING);
    return false;
}

// The unnamed parameters (extended style, parent and the last two pointers) are ignored.
UiWindow ui_create_window(uint32_t, const char* class_name, const char* title, uint32_t style, int x, int y, int cx,
                          int cy, UiWindow, void*, void*)
{
    UiClassRec* cls = find_class(class_name);
    if (!cls) {
        ui_set_error(UI_ERROR_CLASS_MISSING);
        return nullptr;
    }
    // FLTK windows need the display, so creation fails if it cannot be opened.
    if (!ui_open_display())
        return nullptr;
    // A default x puts the window at 0,0, and y is then ignored.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    // A default or nonpositive size becomes 320 by 200 before scaling.
    if (cx == CW_USEDEFAULT || cx < 1)
        cx = 320;
    if (cy == CW_USEDEFAULT || cy < 1)
        cy = 200;
    // Positions and sizes arrive unscaled: at scale 2 the default 320 by 200 becomes 640 by 400.
    x = ui_scale_px(x), y = ui_scale_px(y), cx = ui_scale_px(cx), cy = ui_scale_px(cy);
    // The window manager draws its frame around this rectangle.
    auto* window = new UiPlainWindow(x, y, cx, cy);
    // Closing the group keeps widgets made later from landing inside this window.
    window->end();
    UiWindowRec* rec = ui_new_rec(UI_KIND_PLAIN);
    rec->widget = window;
    rec->style = style;
    rec->proc = cls->wc.proc;
    // The class background is a system colour index plus one. Zero keeps the record's default, and
    // 6 picks system colour 5.
    if (cls->wc.background > 0)
        rec->background = ui_get_sys_color(cls->wc.background - 1);
    // The handle, not the record pointer, is stored as user data. The callback replaces FLTK's
    // hide on the close box.
    window->user_data(reinterpret_cast<void*>(rec->handle));
    window->callback(plain_close_box);
    // A sizing border lets the user resize it; the texts keep their places at the top left.
    window->resizable(style & WS_THICKFRAME ? window : nullptr);
    ui_set_window_text(ui_handle(rec), title ? title : "");
    // Without WS_VISIBLE the window stays hidden until ui_show_window.
    if (style & WS_VISIBLE)
        ui_show_window(ui_handle(rec), SW_SHOW);
    return ui_handle(rec);
}

bool ui_destroy_window(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    // Only plain windows are destroyed here; any other kind of record is refused.
    if (!rec || rec->kind != UI_KIND_PLAIN) {
        ui_set_error(UI_ERROR_INVALID_WINDOW);
        return false;
    }
    // If WM_DESTROY leads the procedure to destroy the window again, that call returns true and
    // does nothing.
    if (rec->destroying)
        return true;
    rec->destroying = true;
    // The window is hidden before WM_DESTROY, and the record is still found while the procedure
    // handles it. It is forgotten only afterwards.
    rec->widget->hide();
    ui_call(rec, WM_DESTROY, 0, 0);
    // The widget is read before the record is forgotten.
    Fl_Widget* widget = rec->widget;
    ui_forget(rec);
    // delete_widget defers the deletion to FLTK's next safe point, and flush sends the hide to the
    // display now.
    Fl::delete_widget(widget);
    Fl::flush();
    return true;
}

UiResult ui_def_window_proc(UiWindow window, unsigned message, UiWParam, UiLParam)
{
    UiWindowRec* rec = ui_rec(window);
    // An unknown handle gets 0.
    if (!rec)
        return 0;
    switch (message) {
    case WM_CLOSE:
        ui_destroy_window(window);
        return 0;
    case WM_PAINT:
        // Painting that was left to the default validates the window.
        if (rec->erase_pending)
            erase_texts(rec, nullptr);
        // Clearing both flags stops pending_paint from making up WM_PAINT for this window.
        // Otherwise a procedure that leaves paints to the default would get them without end.
        rec->erase_pending = false;
        rec->paint_pending = false;
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Painting and text of plain windows

UiDc ui_begin_paint(UiWindow window, UiPaint* paint)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec)
        return nullptr;
    UiPaint local;
    // A null paint struct still gets a full begin, written to a local copy.
    if (!paint)
        paint = &local;
    // The device context is the window's handle as a pointer.
    paint->dc = reinterpret_cast<UiDc>(rec->handle);
    paint->erase = 0;
    // The paint rectangle is always the whole client area.
    ui_get_client_rect(window, &paint->rc_paint);
    if (rec->kind == UI_KIND_PLAIN) {
        // An erase request wipes every recorded text. Setting erase tells the caller the
        // background is already clear.
        if (rec->erase_pending) {
            erase_texts(rec, nullptr);
            rec->widget->redraw();
            paint->erase = 1;
        }
        // Clearing both flags validates the window, as the default procedure does.
        rec->erase_pending = false;
        rec->paint_pending = false;
    }
    return paint->dc;
}

bool ui_end_paint(UiWindow window, const UiPaint*)
{
    // Ending a paint only checks that the handle names a window.
    return ui_rec(window) != nullptr;
}

bool ui_text_out(UiDc dc, int x, int y, const char* text, int length)
{
    UiWindowRec* rec = ui_rec_of_dc(dc);
    // A negative length is refused; zero is accepted and records an empty text.
    if (!rec || !text || length < 0)
        return false;
    // Positions, and the extents kept with each text, are in the screen's pixels.
    x = ui_scale_px(x), y = ui_scale_px(y);
    // The font must be set before measuring, and it is the same font draw() uses, so the box fits
    // what is drawn.
    fl_font(FL_HELVETICA_BOLD, text_font_px());
    int w = static_cast<int>(std::lround(fl_width(text, length)));
    int h = fl_height();
    if (rec->painting) {  // inside a control's paint: draw at once
        fl_color(fl_color_of(rec->dc.bk_color));
        // paint_x and paint_y shift the text into the control's place.
        fl_rectf(rec->paint_x + x, rec->paint_y + y, w, h);
        fl_color(fl_color_of(rec->dc.text_color));
        fl_draw(text, length, rec->paint_x + x, rec->paint_y + y + h - fl_descent());
        return true;
    }
    // Outside a control's paint, only plain windows keep texts.
    if (rec->kind != UI_KIND_PLAIN)
        return false;
    UiTextItem item = {
        x, y, w, h, std::string(text, static_cast<size_t>(length)), rec->dc.text_color, rec->dc.bk_color};
    auto& texts = rec->texts;
    // A text already there at the same place with the same colours and string is skipped when no
    // later text overlaps it. A text written again on every update then costs no redraw.
    for (size_t i = 0; i < texts.size(); i++) {
        const UiTextItem& t = texts[i];
        if (t.x != x || t.y != y || t.fg != item.fg || t.bg != item.bg || t.text != item.text)
            continue;
        bool overdrawn = false;
        for (size_t j = i + 1; j < texts.size(); j++) {
            const UiTextItem& o = texts[j];
            // Only later texts are checked, since earlier ones are drawn beneath this one.
            overdrawn |= o.x < x + w && o.x + o.w > x && o.y < y + h && o.y + o.h > y;
        }
        if (!overdrawn)
            return true;  // already on the window as it stands: nothing to redraw
    }
    // What the new text covers, or what was written at the same place, is gone.
    for (size_t i = 0; i < texts.size();) {
        const UiTextItem& t = texts[i];
        // Only texts wholly inside the new box are dropped. A new text at 0,0 of 40 by 16 drops
        // one at 10,0 of 20 by 16, but keeps one at 30,0 of 20 by 16, which is drawn beneath.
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
    // After the trim the list holds at most 256 texts, and the oldest, drawn lowest, goes first.
    texts.push_back(item);
    // The window repaints at FLTK's next check or wait.
    rec->widget->redraw();
    return true;
}
