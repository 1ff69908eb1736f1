// ui_scale.cpp -- the window scale: where it comes from, and the conversions that use it
#include "platform/common/ui_scale.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dbg.h"
#include "platform/linux/ui_internal.h"

namespace {

// The value of Xft.dpi in the resources the desktop set on the X server (xrdb), empty when none.
std::string xft_dpi_resource()
{
    // The string comes from FLTK's display connection, so it must already be open.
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
    // The value need not end in a null, so strnlen stops at its size.
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        dpi.assign(value.addr, strnlen(value.addr, value.size));
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace

// Reports a source of the scale that was consulted and is not a usable number.
static void report_unusable(const char* source, const char* value, const char* instead)
{
    // Unset or empty sources are silent; only one that is set and unreadable is reported.
    if (value && *value && !ui_scale_read(value, nullptr))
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
    // The order here, CORVANE_SCALE, then Xft.dpi, then GDK_SCALE, names the source and the scale
    // it asked for, both used only in the message.
    if (ui_scale_read(setting, &asked)) {
        source = std::string("CORVANE_SCALE ") + dbg_quote(setting);
    } else {
        report_unusable("Xft.dpi", dpi.c_str(), "GDK_SCALE or 1 is used");
        if (ui_scale_read(dpi.c_str(), &asked)) {
            // Dividing by the base dpi turns a dpi into a scale factor.
            asked /= UI_SCALE_BASE_DPI;
            source = "Xft.dpi " + dbg_quote(dpi.c_str());
        } else if (ui_scale_read(gdk, &asked)) {
            source = std::string("GDK_SCALE ") + dbg_quote(gdk);
        } else {
            report_unusable("GDK_SCALE", gdk, "1 is used");
        }
    }
    // The scale itself comes from ui_scale_rule.
    double scale = ui_scale_rule(setting, dpi.empty() ? nullptr : dpi.c_str(), gdk);
    int x = 0, y = 0, width = 0, height = 0;
    Fl::screen_work_area(x, y, width, height, 0);
    // The scale is fitted to the work area of screen 0.
    scale = ui_scale_fit(scale, width, height);
    // The 0.005 margin keeps rounding from reporting a cut that did not happen.
    if (!source.empty() && scale < asked - 0.005)
        fprintf(stderr, "%s asks for a scale of %g; %g is used, the largest up to %g that fits the screen's %d x %d\n",
                source.c_str(), asked, scale, UI_SCALE_MAX, width, height);
    ui_state.scale = scale;
}

double ui_scale()
{
    return ui_state.scale;
}

int ui_scale_px(int value)
{
    return ui_scale_by(value, ui_state.scale);
}

int ui_unscale_px(int px)
{
    // The result is rounded to nearest, so it undoes ui_scale_px only up to rounding.
    return static_cast<int>(std::lround(px / ui_state.scale));
}

int ui_scale_line()
{
    // A line stays at least one pixel wide even when a scale below 1 rounds it to 0.
    int width = ui_scale_px(1);
    return width < 1 ? 1 : width;
}
