// ui_msgbox.cpp -- message boxes: caption, text, an icon and one or two buttons, modal
#include "platform/common/ui_scale.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <string>

namespace {

void button_pressed(Fl_Widget* widget, void* data);

// Shared by the box's window, its close callback and the wait loop in ui_message_box: `finish`
// sets `done` and `result`, and the loop stops once `done` is true.
struct BoxRun {
    bool done = false;
    int result = 0;
    int escape_result = 0;  // what Escape and the close box answer; 0: they do nothing
};

class IconBox : public Fl_Box {
public:
    IconBox(int x, int y, int w, int h, unsigned icon) : Fl_Box(x, y, w, h), icon_(icon) {}
    // Draws a disc in the icon's colour and a black rim of concentric arcs, one per scaled line
    // width, then the mark at two thirds of the box height; any other icon value draws nothing at
    // all.
    void draw() override
    {
        Fl_Color fill;
        const char* mark;
        switch (icon_) {
        case MB_ICONHAND:
            fill = fl_rgb_color(200, 0, 0), mark = "X";
            break;
        case MB_ICONQUESTION:
            fill = fl_rgb_color(0, 0, 160), mark = "?";
            break;
        case MB_ICONEXCLAMATION:
            fill = fl_rgb_color(230, 190, 0), mark = "!";
            break;
        case MB_ICONASTERISK:
            fill = fl_rgb_color(0, 0, 160), mark = "i";
            break;
        default:
            return;
        }
        fl_color(fill);
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_BLACK);
        for (int i = 0, line = ui_scale_line(); i < line; i++)
            fl_arc(x() + i, y() + i, w() - 2 * i, h() - 2 * i, 0, 360);
        fl_color(icon_ == MB_ICONEXCLAMATION ? FL_BLACK : FL_WHITE);
        fl_font(FL_HELVETICA_BOLD, h() * 2 / 3);
        fl_draw(mark, x(), y(), w(), h(), FL_ALIGN_CENTER);
    }

private:
    unsigned icon_;
};

class BoxButton : public Fl_Button {
public:
    BoxButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    void draw() override
    {
        Fl_Button::draw();
        ui_draw_wide_focus(this);
    }
};

class BoxWindow : public Fl_Double_Window {
public:
    BoxWindow(int x, int y, int w, int h, BoxRun* run) : Fl_Double_Window(x, y, w, h), run_(run) {}
    // Only a shortcut that no child used reaches the Escape and Return handling. Escape is taken
    // even when `escape_result` is 0, so a Yes/No box ignores it rather than passing it on.
    int handle(int event) override
    {
        int used = Fl_Double_Window::handle(event);
        if (event != FL_SHORTCUT || used)
            return used;
        if (Fl::event_key() == FL_Escape) {
            if (run_->escape_result)
                finish(run_->escape_result);
            return 1;
        }
        if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
            // Return presses the focused button, else the first.
            Fl_Widget* focus = Fl::focus();
            // The focused widget counts only if it is one of this box's buttons, known by its
            // `button_pressed` callback; otherwise Return goes to the first such child.
            Fl_Widget* target = focus && focus->window() == this && focus->callback() == button_pressed
                                    ? focus
                                    : (children() ? first_button() : nullptr);
            if (target)
                target->do_callback();
            return 1;
        }
        return 0;
    }
    Fl_Widget* first_button()
    {
        for (int i = 0; i < children(); i++)
            if (child(i)->callback() == button_pressed)
                return child(i);
        return nullptr;
    }
    void finish(int result)
    {
        run_->done = true;
        run_->result = result;
    }

private:
    BoxRun* run_;
};

struct ButtonSpec {
    const char* label;
    int result;
};

// The button's result travels as an integer packed into the callback's data pointer.
void button_pressed(Fl_Widget* widget, void* data)
{
    auto* window = static_cast<BoxWindow*>(widget->window());
    window->finish(static_cast<int>(reinterpret_cast<intptr_t>(data)));
}

// Runs as the window's callback when the close box is used; with `escape_result` 0 the window
// stays open and no answer is given.
void close_box(Fl_Widget* widget, void* data)
{
    auto* run = static_cast<BoxRun*>(data);
    if (run->escape_result)
        static_cast<BoxWindow*>(widget)->finish(run->escape_result);
}

}  // namespace

int ui_message_box(UiWindow owner, const char* text, const char* caption, unsigned style)
{
    if (!ui_open_display())
        return 0;
    // Every measure below is in the screen's pixels: the 96-dpi measures, scaled.
    const int font_px = ui_scale_px(ui_dialog_font_px(8) + 1);
    const int margin = ui_scale_px(12), icon_size = ui_scale_px(32), button_w = ui_scale_px(75),
              button_h = ui_scale_px(23), gap = ui_scale_px(8);
    const int text_max_w = ui_scale_px(420), text_inset = ui_scale_px(8), min_w = ui_scale_px(160);

    ButtonSpec buttons[2] = {{"OK", IDOK}, {nullptr, 0}};
    BoxRun run;
    run.escape_result = IDOK;  // an OK-only box answers Escape and the close box with OK
    // The low four bits choose the buttons; any value other than OK/Cancel or Yes/No gives a
    // single OK.
    switch (style & 0xF) {
    case MB_OKCANCEL:
        buttons[1] = {"Cancel", IDCANCEL};
        run.escape_result = IDCANCEL;
        break;
    case MB_YESNO:
        buttons[0] = {"&Yes", IDYES};
        buttons[1] = {"&No", IDNO};
        run.escape_result = 0;
        break;
    default:
        break;
    }
    int button_count = buttons[1].label ? 2 : 1;
    // The next four bits choose the icon; a value other than the four known ones leaves the box
    // without an icon and its column.
    unsigned icon = style & 0xF0;
    bool has_icon =
        icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK;

    // The text as given; '&' and '@' are shown as themselves.
    std::string shown;
    // FLTK labels read '&' and '@' as markup, and a doubled one shows a single character.
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p == '&' || *p == '@')
            shown += *p;
        shown += *p;
    }
    fl_font(FL_HELVETICA, font_px);
    int text_w = text_max_w, text_h = 0;
    // The preset width makes `fl_measure` wrap at `text_max_w`, but a word longer than that can
    // still come back wider, hence the clamp.
    fl_measure(shown.c_str(), text_w, text_h, 0);
    if (text_w > text_max_w)
        text_w = text_max_w;
    text_w += text_inset;  // the label keeps a small inset on each side
    if (text_h < fl_height())
        text_h = fl_height();

    int content_x = margin + (has_icon ? icon_size + margin : 0);
    int content_h = text_h > (has_icon ? icon_size : 0) ? text_h : icon_size;
    int buttons_w = button_count * button_w + (button_count - 1) * gap;
    // Example at scale 1: an OK box with no icon and 100-pixel text gives 12+108+12 = 132; the
    // buttons need 75+24 = 99, and the minimum raises it to 160.
    int w = content_x + text_w + margin;
    if (w < buttons_w + 2 * margin)
        w = buttons_w + 2 * margin;
    if (w < min_w)
        w = min_w;
    // A margin above the content, two between content and buttons, one below: with an icon and
    // short text, 12+32+24+23+12 = 103.
    int h = margin + content_h + 2 * margin + button_h + margin;

    // Centred over a visible owner, else on the desktop.
    UiRect area;
    // An owner that is hidden or has no rectangle falls back to the desktop window's rectangle for
    // centring.
    UiWindowRec* over = owner && ui_is_window_visible(owner) ? ui_rec(owner) : nullptr;
    if (!(over && ui_window_rect_px(over, &area)))
        ui_window_rect_px(ui_rec(ui_desktop_window()), &area);
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;

    auto* window = new BoxWindow(x, y, w, h, &run);
    window->copy_label(caption ? caption : "Error");
    window->callback(close_box, &run);
    if (has_icon)
        new IconBox(margin, margin, icon_size, icon_size, icon);
    auto* label = new Fl_Box(content_x, margin + (content_h - text_h) / 2, text_w, text_h);
    label->copy_label(shown.c_str());
    label->labelfont(FL_HELVETICA);
    label->labelsize(font_px);
    label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    // The buttons are centred as a row, their bottom one margin above the window's edge.
    int bx = (w - buttons_w) / 2, by = h - margin - button_h;
    Fl_Button* first = nullptr;
    for (int i = 0; i < button_count; i++) {
        auto* button = new BoxButton(bx + i * (button_w + gap), by, button_w, button_h);
        button->label(buttons[i].label);
        button->labelsize(font_px);
        button->callback(button_pressed, reinterpret_cast<void*>(static_cast<intptr_t>(buttons[i].result)));
        if (!first)
            first = button;
    }
    window->end();
    window->set_modal();
    Fl_Window* owner_window = over ? over->widget->top_window() : nullptr;
    ui_identity_show(window, UI_FRAME_DIALOG, WS_CAPTION | WS_SYSMENU, owner_window);
    ui_take_input_focus(window);
    // `first` is never null here, since `button_count` is at least 1.
    first->take_focus();
    // The loop ends when a button or Escape finishes the run, or when the window is hidden some
    // other way. Paints are settled before each `Fl::wait`, because that wait can block until the
    // next event.
    while (!run.done && window->shown()) {
        ui_settle_paints();
        Fl::wait();
    }
    window->hide();
    // `delete_widget` only queues the deletion; `do_widget_deletion` carries it out now and
    // `flush` draws what the removal uncovered.
    Fl::delete_widget(window);
    Fl::do_widget_deletion();
    Fl::flush();
    // A box that closed without an answer returns `escape_result`, which is 0 for a Yes/No box.
    return run.done ? run.result : run.escape_result;
}
