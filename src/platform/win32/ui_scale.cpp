// ui_scale.cpp -- the window scale on Windows: the monitor's DPI, or CORVANE_SCALE above it, by
// the same rule as Linux's. The programs declare themselves DPI-aware, so Windows does not stretch
// their windows as bitmaps: the service multiplies the system's own coordinates itself.
#include "platform/common/ui_scale.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/win32/ui_host.h"
#include "platform/win32/windows_host.h"

namespace {

struct UiScaleState {
    unsigned dpi;  // the monitor's, which the system's fonts and dialogs already follow
    double scale;
};

unsigned ui_monitor_dpi()
{
    // GetDpiForWindow is there from Windows 10 on: looked up, so that older systems still start.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto get_dpi =
        user32 ? reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
               : nullptr;
    unsigned dpi = get_dpi ? get_dpi(GetDesktopWindow()) : 0;
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = screen ? static_cast<unsigned>(GetDeviceCaps(screen, LOGPIXELSX)) : 0;
        if (screen)
            ReleaseDC(nullptr, screen);
    }
    return dpi ? dpi : static_cast<unsigned>(UI_SCALE_BASE_DPI);
}

UiScaleState ui_scale_read_once()
{
    UiScaleState state;
    state.dpi = ui_monitor_dpi();
    std::string dpi = std::to_string(state.dpi);
    RECT work{0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    state.scale = ui_scale_fit(ui_scale_rule(getenv("CORVANE_SCALE"), dpi.c_str(), nullptr), work.right - work.left,
                               work.bottom - work.top);
    return state;
}

const UiScaleState& ui_scale_state()
{
    static const UiScaleState state = ui_scale_read_once();
    return state;
}

}  // namespace

double ui_scale()
{
    return ui_scale_state().scale;
}

unsigned ui_scale_dpi()
{
    return ui_scale_state().dpi;
}

int ui_scale_px(int value)
{
    return ui_scale_by(value, ui_scale());
}

int ui_unscale_px(int px)
{
    return static_cast<int>(std::lround(px / ui_scale()));
}

double ui_scale_beyond_dpi()
{
    return ui_scale() * UI_SCALE_BASE_DPI / ui_scale_dpi();
}
