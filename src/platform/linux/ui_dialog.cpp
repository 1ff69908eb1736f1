// ui_dialog.cpp -- modal dialogs built from templates, their controls and the dialog loop
#define FL_INTERNALS  // the window's back buffer, for copying what changed
#include "platform/common/ui_scale.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <strings.h>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Dialog units: x pixels = units × base width ÷ 4, y pixels = units × base height ÷ 8, with the
// base units measured on the dialog font the way the dialog manager measures them at 96 dpi; the
// result is then scaled for the screen, so that the layout is the same at every scale.

struct UiBaseUnits {
    int x, y;
};

static UiBaseUnits base_units(int font_px)
{
    // Measured once: every dialog of a program uses the one dialog font.
    static int measured_px = 0;
    static UiBaseUnits measured;
    if (font_px == measured_px)
        return measured;
    fl_font(FL_HELVETICA, font_px);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int width = static_cast<int>(std::lround(fl_width(alphabet)));
    UiBaseUnits units = {(width / 26 + 1) / 2, fl_height()};
    if (units.x < 4)
        units.x = 4;
    if (units.y < 8)
        units.y = 8;
    measured_px = font_px;
    measured = units;
    return units;
}

static int dlu_x(int units, UiBaseUnits base)
{
    return ui_dialog_units_px(units, base.x, 4, ui_scale());
}
static int dlu_y(int units, UiBaseUnits base)
{
    return ui_dialog_units_px(units, base.y, 8, ui_scale());
}

// ---------------------------------------------------------------------------------------------
// Widgets

static UiWindowRec* dialog_of(UiWindowRec* control)
{
    if (!control)
        return nullptr;
    auto it = ui_state.windows.find(control->parent);
    return it == ui_state.windows.end() ? nullptr : it->second.get();
}

static void send_command(UiWindowRec* dialog, int id, UiWindow control)
{
    if (!dialog || dialog->ended)
        return;
    ui_call(dialog, WM_COMMAND, static_cast<UiWParam>(id & 0xFFFF) | (BN_CLICKED << 16),
            reinterpret_cast<UiLParam>(control));
}

// Runs a control's WM_PAINT through its procedure, so that a replaced procedure draws it.
static void paint_control(Fl_Widget* widget, int border)
{
    UiWindowRec* rec = ui_rec_of_widget(widget);
    if (!rec)
        return;
    rec->painting = true;
    rec->paint_x = widget->x() + border;
    rec->paint_y = widget->y() + border;
    rec->paint_w = widget->w() - 2 * border;
    rec->paint_h = widget->h() - 2 * border;
    fl_push_clip(rec->paint_x, rec->paint_y, rec->paint_w, rec->paint_h);
    ui_call(rec, WM_PAINT, 0, 0);
    fl_pop_clip();
    rec = ui_rec_of_widget(widget);  // the procedure may have destroyed it
    if (rec)
        rec->painting = false;
}

class UiButtonWidget : public Fl_Button {
public:
    UiButtonWidget(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    void draw() override
    {
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (rec && rec->proc != ui_control_proc)
            paint_control(this, 0);
        else
            draw_default();
    }
    void draw_default()
    {
        Fl_Button::draw();
        ui_draw_wide_focus(this);
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (rec && (rec->style & 0xF) == BS_DEFPUSHBUTTON) {
            // The default button carries a dark outline, as the dialog manager draws it.
            fl_color(active_r() ? FL_BLACK : fl_inactive(FL_BLACK));
            for (int i = 0, line = ui_scale_line(); i < line; i++)
                fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
        }
    }
    int handle(int event) override
    {
        // Only the left button presses a push button; the others are taken and do nothing.
        if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) && Fl::event_button() != FL_LEFT_MOUSE)
            return 1;
        return Fl_Button::handle(event);
    }
};

int ui_control_border_px(const UiWindowRec* rec)
{
    return (((rec->style & WS_BORDER) ? 1 : 0) + ((rec->style & SS_SUNKEN) ? 1 : 0)) * ui_scale_line();
}

class UiStaticWidget : public Fl_Box {
public:
    UiStaticWidget(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void draw() override
    {
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (!rec)
            return;
        int border = ui_control_border_px(rec);
        draw_border(rec);
        if (rec->proc != ui_control_proc)
            paint_control(this, border);
        else
            ui_draw_control_default(rec);
    }
    void draw_border(const UiWindowRec* rec)
    {
        int x0 = x(), y0 = y(), w0 = w(), h0 = h();
        // Each frame line is drawn as many times as the scale makes it wide, one pixel further in.
        int line = ui_scale_line();
        if (rec->style & WS_BORDER) {
            fl_color(FL_BLACK);
            for (int i = 0; i < line; i++, x0++, y0++, w0 -= 2, h0 -= 2)
                fl_rect(x0, y0, w0, h0);
        }
        if (rec->style & SS_SUNKEN) {
            for (int i = 0; i < line; i++, x0++, y0++, w0 -= 2, h0 -= 2) {
                fl_color(fl_rgb_color(128, 128, 128));
                fl_xyline(x0, y0, x0 + w0 - 1);
                fl_yxline(x0, y0, y0 + h0 - 1);
                fl_color(FL_WHITE);
                fl_xyline(x0, y0 + h0 - 1, x0 + w0 - 1);
                fl_yxline(x0 + w0 - 1, y0, y0 + h0 - 1);
            }
        }
    }
    void draw_client(const UiWindowRec* rec)
    {
        int b = ui_control_border_px(rec);
        int cx = x() + b, cy = y() + b, cw = w() - 2 * b, ch = h() - 2 * b;
        if (cw <= 0 || ch <= 0)
            return;
        fl_color(color());
        fl_rectf(cx, cy, cw, ch);
        if ((rec->style & 0x1F) == SS_BLACKFRAME) {
            fl_color(FL_BLACK);
            for (int i = 0, line = ui_scale_line(); i < line; i++)
                fl_rect(cx + i, cy + i, cw - 2 * i, ch - 2 * i);
        } else if (!rec->text.empty()) {
            fl_font(labelfont(), labelsize());
            fl_color(active_r() ? FL_BLACK : fl_inactive(FL_BLACK));
            Fl_Align align = FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP;
            align |= (rec->style & 0x1F) == SS_CENTER ? FL_ALIGN_CENTER : FL_ALIGN_LEFT;
            fl_draw(label(), cx, cy, cw, ch, align);
        }
    }
};

class UiProgressWidget : public Fl_Progress {
public:
    UiProgressWidget(int x, int y, int w, int h) : Fl_Progress(x, y, w, h) {}
    void draw() override
    {
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (rec && rec->proc != ui_control_proc)
            paint_control(this, 0);
        else
            Fl_Progress::draw();
    }
    void draw_default()
    {
        Fl_Progress::draw();
    }
};

void ui_draw_control_default(UiWindowRec* rec)
{
    switch (rec->kind) {
    case UI_KIND_BUTTON:
        static_cast<UiButtonWidget*>(rec->widget)->draw_default();
        break;
    case UI_KIND_STATIC:
        static_cast<UiStaticWidget*>(rec->widget)->draw_client(rec);
        break;
    case UI_KIND_PROGRESS:
        static_cast<UiProgressWidget*>(rec->widget)->draw_default();
        break;
    default:
        break;
    }
}

static void show_progress(UiWindowRec* rec)
{
    auto* bar = static_cast<Fl_Progress*>(rec->widget);
    bar->minimum(static_cast<float>(rec->range_min));
    bar->maximum(static_cast<float>(rec->range_max > rec->range_min ? rec->range_max : rec->range_min + 1));
    bar->value(static_cast<float>(rec->pos));
}

static int clamp_position(const UiWindowRec* rec, long pos)
{
    if (pos < rec->range_min)
        return rec->range_min;
    if (pos > rec->range_max)
        return rec->range_max;
    return static_cast<int>(pos);
}

UiResult ui_control_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    UiWindowRec* rec = ui_rec(window);
    if (!rec)
        return 0;
    if (message == WM_PAINT) {
        if (rec->painting)
            ui_draw_control_default(rec);
        else if (rec->widget)
            rec->widget->redraw();
        return 0;
    }
    if (rec->kind != UI_KIND_PROGRESS)
        return 0;
    UiResult previous = rec->pos;
    switch (message) {
    case PBM_SETRANGE: {
        UiResult old_range = ui_makelparam(rec->range_min, rec->range_max);
        rec->range_min = static_cast<int>(ui_loword(static_cast<uintptr_t>(lparam)));
        rec->range_max = static_cast<int>(ui_hiword(static_cast<uintptr_t>(lparam)));
        rec->pos = clamp_position(rec, rec->pos);
        show_progress(rec);
        return old_range;
    }
    case PBM_SETPOS:
        rec->pos = clamp_position(rec, static_cast<long>(wparam));
        break;
    case PBM_DELTAPOS:
        rec->pos = clamp_position(rec, rec->pos + static_cast<long>(wparam));
        break;
    case PBM_SETSTEP:
        previous = rec->step;
        rec->step = static_cast<int>(wparam);
        return previous;
    case PBM_STEPIT: {
        long pos = static_cast<long>(rec->pos) + rec->step;
        long span = rec->range_max - rec->range_min;
        // Past the maximum the bar starts over from the beginning.
        if (pos > rec->range_max)
            pos = span > 0 ? rec->range_min + (pos - rec->range_max) % span : rec->range_min;
        rec->pos = clamp_position(rec, pos);
        break;
    }
    case PBM_GETPOS:
        return rec->pos;
    default:
        return 0;
    }
    show_progress(rec);
    return previous;
}

// ---------------------------------------------------------------------------------------------
// The dialog window

static UiWindowRec* tab_stop(UiWindowRec* dialog, bool last);

static bool focus_in_control(UiWindowRec* dialog)
{
    Fl_Widget* focus = Fl::focus();
    return focus && focus != dialog->widget && dialog->widget->as_group()->contains(focus);
}

static UiWindowRec* focused_button(UiWindowRec* dialog)
{
    UiWindowRec* rec = ui_rec_of_widget(Fl::focus());
    if (rec && rec->kind == UI_KIND_BUTTON && rec->parent == dialog->handle)
        return rec;
    return nullptr;
}

static int default_button_id(UiWindowRec* dialog)
{
    for (auto& entry : ui_state.windows) {
        UiWindowRec* rec = entry.second.get();
        if (rec->parent == dialog->handle && rec->kind == UI_KIND_BUTTON && (rec->style & 0xF) == BS_DEFPUSHBUTTON)
            return rec->id;
    }
    return IDOK;
}

class UiDialogWindow : public Fl_Double_Window {
public:
    UiDialogWindow(int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h) {}
    void draw() override
    {
        // Only a repaint of the dialog's own surface is its WM_PAINT; a control that redraws itself
        // (a button taking the focus, a bar stepping) repaints nothing else.
        bool own_surface = (damage() & ~FL_DAMAGE_CHILD) != 0;
        Fl_Double_Window::draw();
        UiWindowRec* rec = ui_rec_of_widget(this);
        if (rec && own_surface)
            rec->paint_pending = true;
    }
    void flush() override
    {
        // Controls that changed alone (a bar's step, a new file line) are drawn into the back
        // buffer and only their rectangles are copied to the screen; the whole buffer goes up
        // only when the surface itself was damaged.
        Fl_X* x = Fl_X::i(this);
        if (damage() != FL_DAMAGE_CHILD || !x || !x->other_xid || x->backbuffer_bad) {
            Fl_Double_Window::flush();
            return;
        }
        XRectangle changed[16];
        int count = 0;
        for (int i = 0; i < children(); i++) {
            Fl_Widget* c = child(i);
            if (!c->damage() || !c->visible() || c->type() >= FL_WINDOW)
                continue;
            if (count == 16) {
                Fl_Double_Window::flush();
                return;
            }
            changed[count++] = {static_cast<short>(c->x()), static_cast<short>(c->y()),
                                static_cast<unsigned short>(c->w()), static_cast<unsigned short>(c->h())};
        }
        make_current();
        fl_clip_region(x->region);  // the changed controls' union, now the clip's to free
        x->region = nullptr;
        fl_window = x->other_xid;
        draw();
        fl_window = x->xid;
        // The buffer is whole, so a copy from it leaves nothing to expose: no event comes back.
        XSetGraphicsExposures(fl_display, fl_gc, False);
        for (int i = 0; i < count; i++)
            XCopyArea(fl_display, x->other_xid, x->xid, fl_gc, changed[i].x, changed[i].y, changed[i].width,
                      changed[i].height, changed[i].x, changed[i].y);
        XSetGraphicsExposures(fl_display, fl_gc, True);
    }
    int handle(int event) override
    {
        UiWindowRec* rec = ui_rec_of_widget(this);
        // Return presses a button here; FLTK's group would only move the focus to the next control.
        int key = Fl::event_key();
        if (event == FL_SHORTCUT && rec && !rec->ended && (key == FL_Enter || key == FL_KP_Enter))
            return handle_key(rec);
        int used = Fl_Double_Window::handle(event);
        rec = ui_rec_of_widget(this);
        if (!rec || rec->ended)
            return used;
        if (event == FL_SHORTCUT && !used)
            return handle_key(rec);
        if (event == FL_PUSH && !used) {
            // A press that no enabled control took falls on the dialog's own surface.
            unsigned message = Fl::event_button() == FL_LEFT_MOUSE    ? WM_LBUTTONDOWN
                               : Fl::event_button() == FL_RIGHT_MOUSE ? WM_RBUTTONDOWN
                                                                      : 0;
            if (message)
                ui_call(rec, message, ui_mouse_flags(), ui_mouse_position());
            return 1;
        }
        if (event == FL_RELEASE && !used) {
            unsigned message = Fl::event_button() == FL_LEFT_MOUSE    ? WM_LBUTTONUP
                               : Fl::event_button() == FL_RIGHT_MOUSE ? WM_RBUTTONUP
                                                                      : 0;
            if (message)
                ui_call(rec, message, ui_mouse_flags(), ui_mouse_position());
            return 1;
        }
        return used;
    }
    int handle_key(UiWindowRec* rec)
    {
        int key = Fl::event_key();
        if (key == FL_Tab && !Fl::event_state(FL_CTRL | FL_ALT | FL_META) && !focus_in_control(rec)) {
            // The dialog holds the focus itself: Tab goes to the first control with a tab stop,
            // Shift+Tab to the last; between controls FLTK's own navigation moves it.
            UiWindowRec* target = tab_stop(rec, Fl::event_state(FL_SHIFT) != 0);
            if (target)
                target->widget->take_focus();
            return 1;
        }
        if (key == FL_Escape) {
            send_command(rec, IDCANCEL, nullptr);
            return 1;
        }
        if (key == FL_Enter || key == FL_KP_Enter) {
            // Return presses the focused push button, else the default one.
            UiWindowRec* button = focused_button(rec);
            int id = button ? button->id : default_button_id(rec);
            UiWindowRec* target = button;
            if (!target)
                target = ui_rec(ui_dialog_item(ui_handle(rec), id));
            if (target && target->widget && !target->widget->active_r())
                return 1;
            send_command(rec, id, ui_handle(target));
            return 1;
        }
        return 0;
    }
};

static void button_pressed(Fl_Widget* widget, void*)
{
    UiWindowRec* rec = ui_rec_of_widget(widget);
    if (rec)
        send_command(dialog_of(rec), rec->id, ui_handle(rec));
}

// The close box: WM_CLOSE, and IDCANCEL when the procedure leaves it to the platform.
static void dialog_close_box(Fl_Widget* widget, void*)
{
    UiWindowRec* rec = ui_rec_of_widget(widget);
    if (!rec || rec->ended)
        return;
    if (!ui_call(rec, WM_CLOSE, 0, 0))
        send_command(rec, IDCANCEL, nullptr);
}

bool ui_deliver_dialog_paints()
{
    std::vector<uintptr_t> pending;
    for (auto& entry : ui_state.windows)
        if (entry.second->kind == UI_KIND_DIALOG && entry.second->paint_pending)
            pending.push_back(entry.first);
    for (uintptr_t handle : pending) {
        UiWindowRec* rec = ui_rec(reinterpret_cast<UiWindow>(handle));
        if (!rec || rec->ended)
            continue;
        rec->paint_pending = false;
        ui_call(rec, WM_PAINT, 0, 0);
    }
    return !pending.empty();
}

void ui_settle_paints()
{
    Fl::flush();
    // A WM_PAINT handler may damage the surface again; a few rounds settle any real one.
    for (int round = 0; round < 3 && ui_deliver_dialog_paints(); round++)
        Fl::flush();
}

// ---------------------------------------------------------------------------------------------
// Building from a template

static UiWindowRec* add_control(UiWindowRec* dialog, const UiDialogItem& item, UiBaseUnits base, int font_px)
{
    int x = dlu_x(item.x, base), y = dlu_y(item.y, base);
    int w = dlu_x(item.cx, base), h = dlu_y(item.cy, base);
    const char* cls = item.class_name ? item.class_name : "";
    UiKind kind;
    Fl_Widget* widget;
    if (strcasecmp(cls, UI_CLASS_BUTTON) == 0) {
        kind = UI_KIND_BUTTON;
        auto* button = new UiButtonWidget(x, y, w, h);
        button->callback(button_pressed);
        if (!(item.style & WS_TABSTOP))
            button->clear_visible_focus();
        widget = button;
    } else if (strcasecmp(cls, UI_CLASS_STATIC) == 0) {
        kind = UI_KIND_STATIC;
        widget = new UiStaticWidget(x, y, w, h);
        // Opaque, as it paints all of its rectangle: a new text redraws the control alone, not
        // the dialog's surface behind it.
        widget->box(FL_FLAT_BOX);
        widget->clear_visible_focus();
    } else if (strcasecmp(cls, UI_CLASS_PROGRESS) == 0) {
        kind = UI_KIND_PROGRESS;
        auto* bar = new UiProgressWidget(x, y, w, h);
        bar->box(FL_DOWN_BOX);
        bar->color(FL_BACKGROUND_COLOR);
        bar->selection_color(fl_rgb_color(0, 0, 128));
        bar->clear_visible_focus();
        widget = bar;
    } else {
        return nullptr;
    }
    UiWindowRec* rec = ui_new_rec(kind);
    rec->widget = widget;
    rec->parent = dialog->handle;
    rec->id = item.id;
    rec->style = item.style;
    rec->proc = ui_control_proc;
    widget->user_data(reinterpret_cast<void*>(rec->handle));
    widget->labelfont(FL_HELVETICA);
    widget->labelsize(ui_scale_px(font_px));
    if (kind == UI_KIND_BUTTON) {
        Fl_Align align = FL_ALIGN_CENTER | FL_ALIGN_CLIP;
        if (item.style & BS_MULTILINE)
            align |= FL_ALIGN_WRAP;
        widget->align(align);
    }
    ui_set_window_text(ui_handle(rec), item.text ? item.text : "");
    if (kind == UI_KIND_PROGRESS)
        show_progress(rec);
    if (item.style & WS_DISABLED)
        widget->deactivate();
    if (!(item.style & WS_VISIBLE))
        widget->hide();
    return rec;
}

static UiWindowRec* create_dialog(const UiDialogTemplate* tpl, UiDialogProc proc)
{
    int font_px = ui_dialog_font_px(tpl->font_points > 0 ? tpl->font_points : 8);
    UiBaseUnits base = base_units(font_px);
    auto* window =
        new UiDialogWindow(dlu_x(tpl->x, base), dlu_y(tpl->y, base), dlu_x(tpl->cx, base), dlu_y(tpl->cy, base));
    UiWindowRec* rec = ui_new_rec(UI_KIND_DIALOG);
    rec->widget = window;
    rec->dialog_proc = proc;
    rec->style = tpl->style;
    window->user_data(reinterpret_cast<void*>(rec->handle));
    window->callback(dialog_close_box);
    window->labelsize(ui_scale_px(font_px));
    ui_set_window_text(ui_handle(rec), tpl->caption ? tpl->caption : "");
    for (int i = 0; i < tpl->item_count; i++)
        add_control(rec, tpl->items[i], base, font_px);
    window->end();
    window->resizable(nullptr);  // controls keep their places when the dialog is resized
    window->set_modal();
    return rec;
}

// The first (or last) control in template order that has a tab stop and can take the focus.
static UiWindowRec* tab_stop(UiWindowRec* dialog, bool last)
{
    auto* window = static_cast<Fl_Window*>(dialog->widget);
    int n = window->children();
    for (int k = 0; k < n; k++) {
        UiWindowRec* rec = ui_rec_of_widget(window->child(last ? n - 1 - k : k));
        if (rec && (rec->style & WS_TABSTOP) && rec->widget->visible() && rec->widget->active())
            return rec;
    }
    return nullptr;
}

static UiWindowRec* first_tab_stop(UiWindowRec* dialog)
{
    return tab_stop(dialog, false);
}

static void destroy_dialog(UiWindowRec* rec)
{
    rec->destroying = true;
    Fl_Widget* window = rec->widget;
    window->hide();
    ui_call(rec, WM_DESTROY, 0, 0);
    ui_forget(rec);
    // FLTK may still be inside one of the dialog's handlers; delete it when it is safe.
    Fl::delete_widget(window);
    Fl::do_widget_deletion();
    Fl::flush();
}

intptr_t ui_dialog_box(const UiDialogTemplate* tpl, UiWindow, UiDialogProc proc, UiLParam init_param)
{
    if (!tpl || !proc) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!ui_open_display())
        return -1;
    UiWindowRec* rec = create_dialog(tpl, proc);
    UiWindow dialog = ui_handle(rec);
    UiWindowRec* focus = first_tab_stop(rec);
    UiResult set_focus = ui_call(rec, WM_INITDIALOG, reinterpret_cast<UiWParam>(ui_handle(focus)), init_param);
    rec = ui_rec(dialog);
    if (!rec)
        return -1;
    // A modal dialog is shown after its initialisation whatever its template says.
    if (!rec->ended) {
        if (!ui_widget_shown(rec))
            ui_show_window(dialog, SW_SHOW);
        focus = first_tab_stop(rec);
        if (set_focus && focus)
            focus->widget->take_focus();
    }
    // The loop sleeps until the display has something for it: an event, a watched descriptor or a
    // timer. What is damaged is drawn, and the WM_PAINT that calls for delivered, before it sleeps.
    while ((rec = ui_rec(dialog)) && !rec->ended) {
        ui_settle_paints();
        if ((rec = ui_rec(dialog)) && !rec->ended)
            Fl::wait();
    }
    if (!rec)
        return -1;
    intptr_t result = rec->result;
    destroy_dialog(rec);
    return result;
}

bool ui_end_dialog(UiWindow dialog, intptr_t result)
{
    UiWindowRec* rec = ui_rec(dialog);
    if (!rec || rec->kind != UI_KIND_DIALOG) {
        ui_set_error(UI_ERROR_INVALID_WINDOW);
        return false;
    }
    if (rec->ended || rec->destroying)
        return true;
    rec->ended = true;
    rec->result = result;
    rec->widget->hide();
    Fl::flush();
    return true;
}

UiWindow ui_dialog_item(UiWindow dialog, int id)
{
    UiWindowRec* owner = ui_rec(dialog);
    if (!owner)
        return nullptr;
    for (auto& entry : ui_state.windows)
        if (entry.second->parent == owner->handle && entry.second->id == id)
            return ui_handle(entry.second.get());
    ui_set_error(UI_ERROR_INVALID_WINDOW);
    return nullptr;
}

bool ui_set_dialog_item_text(UiWindow dialog, int id, const char* text)
{
    UiWindow item = ui_dialog_item(dialog, id);
    return item && ui_set_window_text(item, text);
}

UiResult ui_send_dialog_item_message(UiWindow dialog, int id, unsigned message, UiWParam wparam, UiLParam lparam)
{
    UiWindow item = ui_dialog_item(dialog, id);
    return item ? ui_send_message(item, message, wparam, lparam) : 0;
}
