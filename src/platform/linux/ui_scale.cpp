// ui_scale.cpp -- the window scale: where it comes from, and the conversions that use it
#include "platform/linux/ui_scale.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xresource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dbg.h"
#include "platform/linux/ui_internal.h"

namespace {

constexpr double SCALE_MIN = 1.0;
constexpr double SCALE_MAX = 4.0;
constexpr double BASE_DPI = 96.0;
// The screen the system's windows were laid out for: scaled, it still fits the work area, so
// that every window does.
constexpr int DESIGN_SCREEN_WIDTH = 640;
constexpr int DESIGN_SCREEN_HEIGHT = 480;

// A positive finite number written as the whole text ("2", "1.5"), whatever the locale.
bool read_positive(const char* text, double* value)
{
    if (!text || !*text)
        return false;
    const char* end = text + strlen(text);
    double parsed = 0;
    auto [stop, error] = std::from_chars(text, end, parsed);
    if (error != std::errc() || stop != end || !std::isfinite(parsed) || parsed <= 0)
        return false;
    if (value)
        *value = parsed;
    return true;
}

// The value of Xft.dpi in the resources the desktop set on the X server (xrdb), empty when none.
std::string xft_dpi_resource()
{
    const char* resources = XResourceManagerString(fl_display);
    if (!resources)
        return {};
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database)
        return {};
    std::string dpi;
    char* type = nullptr;
    XrmValue value = {0, nullptr};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        dpi.assign(value.addr, strnlen(value.addr, value.size));
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace

double ui_scale_rule(const char* scale_setting, const char* xft_dpi, const char* gdk_scale)
{
    double scale = SCALE_MIN;
    double dpi = 0;
    if (!read_positive(scale_setting, &scale)) {
        if (read_positive(xft_dpi, &dpi))
            scale = dpi / BASE_DPI;
        else if (!read_positive(gdk_scale, &scale))
            scale = SCALE_MIN;
    }
    return scale < SCALE_MIN ? SCALE_MIN : scale > SCALE_MAX ? SCALE_MAX : scale;
}

// Reports a source of the scale that was consulted and is not a usable number.
static void report_unusable(const char* source, const char* value, const char* instead)
{
    if (value && *value && !read_positive(value, nullptr))
        fprintf(stderr, "%s: \"%s\" is not a positive number; %s\n", source, dbg_quote(value).c_str(), instead);
}

void ui_scale_init()
{
    const char* setting = getenv("CORVANE_SCALE");
    std::string dpi = xft_dpi_resource();
    const char* gdk = getenv("GDK_SCALE");
    report_unusable("CORVANE_SCALE", setting, "the desktop's scale is used");
    double asked = 0;
    std::string source;
    if (read_positive(setting, &asked)) {
        source = std::string("CORVANE_SCALE ") + dbg_quote(setting);
    } else {
        report_unusable("Xft.dpi", dpi.c_str(), "GDK_SCALE or 1 is used");
        if (read_positive(dpi.c_str(), &asked)) {
            asked /= BASE_DPI;
            source = "Xft.dpi " + dbg_quote(dpi.c_str());
        } else if (read_positive(gdk, &asked)) {
            source = std::string("GDK_SCALE ") + dbg_quote(gdk);
        } else {
            report_unusable("GDK_SCALE", gdk, "1 is used");
        }
    }
    double scale = ui_scale_rule(setting, dpi.empty() ? nullptr : dpi.c_str(), gdk);
    int x = 0, y = 0, width = 0, height = 0;
    Fl::screen_work_area(x, y, width, height, 0);
    double fits = std::min(double(width) / DESIGN_SCREEN_WIDTH, double(height) / DESIGN_SCREEN_HEIGHT);
    if (scale > fits)
        scale = std::max(SCALE_MIN, std::floor(fits * 100 + 1e-9) / 100);  // two decimals, never above the fit
    if (!source.empty() && scale < asked - 0.005)
        fprintf(stderr, "%s asks for a scale of %g; %g is used, the largest up to %g that fits the screen's %d x %d\n",
                source.c_str(), asked, scale, SCALE_MAX, width, height);
    ui_state.scale = scale;
}

double ui_scale()
{
    return ui_state.scale;
}

int ui_scale_by(int value, double scale)
{
    return static_cast<int>(std::lround(value * scale));
}

int ui_scale_px(int value)
{
    return ui_scale_by(value, ui_state.scale);
}

int ui_unscale_px(int px)
{
    return static_cast<int>(std::lround(px / ui_state.scale));
}

int ui_scale_line()
{
    int width = ui_scale_px(1);
    return width < 1 ? 1 : width;
}

int ui_dialog_units_px(int units, int base_unit, int units_per_base, double scale)
{
    return ui_scale_by(units * base_unit / units_per_base, scale);
}
