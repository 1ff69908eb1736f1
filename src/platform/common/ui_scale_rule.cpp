// ui_scale_rule.cpp -- the window scale's rule and arithmetic, the same on both hosts
#include "platform/common/ui_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// The screen the system's windows were laid out for.
constexpr int DESIGN_SCREEN_WIDTH = 640;
constexpr int DESIGN_SCREEN_HEIGHT = 480;

}  // namespace

// Parses with std::from_chars, which ignores the locale; *value is left unchanged on any failure.
bool ui_scale_read(const char* text, double* value)
{
    if (!text || !*text)
        return false;
    const char* end = text + strlen(text);
    double parsed = 0;
    auto [stop, error] = std::from_chars(text, end, parsed);
    // A leading space or trailing text ("2x") leaves stop short of end; infinities and NaN are
    // refused too.
    if (error != std::errc() || stop != end || !std::isfinite(parsed) || parsed <= 0)
        return false;
    if (value)
        *value = parsed;
    return true;
}

double ui_scale_rule(const char* scale_setting, const char* xft_dpi, const char* gdk_scale)
{
    double scale = UI_SCALE_MIN;
    double dpi = 0;
    if (!ui_scale_read(scale_setting, &scale)) {
        // Xft.dpi 144 gives 1.5; GDK_SCALE is read only when neither the setting nor Xft.dpi
        // parses.
        if (ui_scale_read(xft_dpi, &dpi))
            scale = dpi / UI_SCALE_BASE_DPI;
        else if (!ui_scale_read(gdk_scale, &scale))
            scale = UI_SCALE_MIN;
    }
    return scale < UI_SCALE_MIN ? UI_SCALE_MIN : scale > UI_SCALE_MAX ? UI_SCALE_MAX : scale;
}

double ui_scale_fit(double scale, int work_width, int work_height)
{
    double fits = std::min(double(work_width) / DESIGN_SCREEN_WIDTH, double(work_height) / DESIGN_SCREEN_HEIGHT);
    // Work area 1366 x 728: fits is min(2.13, 1.52), so scale 2 becomes 1.51; the 1e-9 keeps an
    // exact fit such as 1.5 from flooring to 1.49.
    if (scale > fits)
        scale = std::max(UI_SCALE_MIN, std::floor(fits * 100 + 1e-9) / 100);  // two decimals, never above the fit
    return scale;
}

int ui_scale_by(int value, double scale)
{
    return static_cast<int>(std::lround(value * scale));
}

int ui_dialog_units_px(int units, int base_unit, int units_per_base, double scale)
{
    // Truncates before scaling: 10 units, base 8, 4 per base gives 20 pixels at scale 1.
    return ui_scale_by(units * base_unit / units_per_base, scale);
}
