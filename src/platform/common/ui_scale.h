// ui_scale.h -- one scale for every window on high-density screens, and the conversions between
// the system's own (96-dpi) coordinates and the screen's pixels
//
// The system's code keeps seeing the coordinates it was written for; the user-interface service
// multiplies them on the way to the screen and divides what comes back (window rectangles, mouse
// positions), so that at scale 1 every pixel is as it always was.
#pragma once

constexpr double UI_SCALE_MIN = 1.0;
constexpr double UI_SCALE_MAX = 4.0;
// The density the system's coordinates were written for.
constexpr double UI_SCALE_BASE_DPI = 96.0;

// A positive finite number written as the whole text ("2", "1.5"), whatever the locale; value
// may be null.
bool ui_scale_read(const char* text, double* value);

// The scale from its sources, each null when not given: the CORVANE_SCALE setting, the X resource
// Xft.dpi (divided by 96; on Windows, the monitor's DPI) and GDK_SCALE (a hint where neither of
// the others is given). The first that reads as a positive number wins and is clamped to 1..4;
// with none, 1.
double ui_scale_rule(const char* scale_setting, const char* xft_dpi, const char* gdk_scale);

// The scale lowered, where needed, so that the 640 x 480 screen the windows were laid out for
// fits a work area of this size (so that every window does): two decimals, never below 1.
double ui_scale_fit(double scale, int work_width, int work_height);

// Reads the scale once, from the environment and the resources of the display FLTK opened, and
// lowers it so that the 640 x 480 screen the windows were laid out for fits the screen's work
// area (so every window does), with one warning naming the scale asked for and the one used. A
// source that is consulted and is not a usable number is reported.
void ui_scale_init();
// The scale in force (1 until the display opens).
double ui_scale();

// A length or position of the system's coordinates in pixels of the screen, and back.
int ui_scale_by(int value, double scale);
int ui_scale_px(int value);
int ui_unscale_px(int px);
// Width of frame and focus lines: they grow with the scale and stay at least one pixel.
int ui_scale_line();
// Dialog units to pixels: units × base unit ÷ units per base unit, as the dialog manager computes
// them at 96 dpi, then scaled.
int ui_dialog_units_px(int units, int base_unit, int units_per_base, double scale);
