// ui_frame.cpp -- bevelled frames and focus marks as wide as the window scale makes a line
//
// At scale 1 FLTK's own frames are drawn; enlarged, the same two-line bevels are drawn with each
// line repeated, so that a frame keeps its look and its share of the control.
#include "platform/common/ui_scale.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <string>

namespace {

// The classic raised and sunken bevels: grey-ramp letters, one per line in bottom, right, top,
// left order, from the outside in.
constexpr const char* UP_BEVEL = "AAWWMMTT";
constexpr const char* DOWN_BEVEL = "WWMMPPAA";
constexpr int BEVEL_LINES = 2;

void draw_bevel(const char* bevel, int x, int y, int w, int h)
{
    const int line = ui_scale_line();
    std::string lines;
    for (const char* group = bevel; *group; group += 4)
        for (int i = 0; i < line; i++)
            lines.append(group, 4);
    fl_frame2(lines.c_str(), x, y, w, h);
}

void fill_inside(int x, int y, int w, int h, Fl_Color color)
{
    const int inset = BEVEL_LINES * ui_scale_line();
    fl_color(Fl::draw_box_active() ? color : fl_inactive(color));
    fl_rectf(x + inset, y + inset, w - 2 * inset, h - 2 * inset);
}

void up_frame(int x, int y, int w, int h, Fl_Color)
{
    draw_bevel(UP_BEVEL, x, y, w, h);
}

void down_frame(int x, int y, int w, int h, Fl_Color)
{
    draw_bevel(DOWN_BEVEL, x, y, w, h);
}

void up_box(int x, int y, int w, int h, Fl_Color color)
{
    draw_bevel(UP_BEVEL, x, y, w, h);
    fill_inside(x, y, w, h, color);
}

void down_box(int x, int y, int w, int h, Fl_Color color)
{
    draw_bevel(DOWN_BEVEL, x, y, w, h);
    fill_inside(x, y, w, h, color);
}

}  // namespace

void ui_frame_init()
{
    const int line = ui_scale_line();
    if (line == 1)
        return;
    const auto inset = static_cast<uchar>(BEVEL_LINES * line);
    Fl::set_boxtype(FL_UP_BOX, up_box, inset, inset, 2 * inset, 2 * inset);
    Fl::set_boxtype(FL_DOWN_BOX, down_box, inset, inset, 2 * inset, 2 * inset);
    Fl::set_boxtype(FL_UP_FRAME, up_frame, inset, inset, 2 * inset, 2 * inset);
    Fl::set_boxtype(FL_DOWN_FRAME, down_frame, inset, inset, 2 * inset, 2 * inset);
}

void ui_draw_wide_focus(Fl_Widget* widget)
{
    const int line = ui_scale_line();
    if (line == 1 || Fl::focus() != widget || !Fl::visible_focus() || !widget->visible_focus())
        return;
    // FLTK drew the mark's first line just inside the frame; the others follow it inwards.
    const Fl_Boxtype box = widget->box();
    const int x = widget->x() + Fl::box_dx(box), y = widget->y() + Fl::box_dy(box);
    const int w = widget->w() - Fl::box_dw(box) - 1, h = widget->h() - Fl::box_dh(box) - 1;
    fl_color(fl_contrast(FL_BLACK, widget->color()));
    fl_line_style(FL_DOT);
    for (int i = 1; i < line; i++)
        fl_rect(x + i, y + i, w - 2 * i, h - 2 * i);
    fl_line_style(FL_SOLID);
}
