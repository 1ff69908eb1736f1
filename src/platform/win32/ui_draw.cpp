// ui_draw.cpp -- drawing through GDI: device contexts, painting, text, palettes and pictures, at
// the system's own coordinates scaled
#include <vector>

#include "platform/common/ui_scale.h"
#include "platform/ui.h"
#include "platform/win32/ui_host.h"
#include "platform/win32/windows_host.h"

// Both records must have the system's own layouts so that pointers to them can be handed to GDI by
// reinterpret_cast, as ui_stretch_dib_bits does with the picture's header; if a layout drifts, the
// build stops here.
static_assert(sizeof(UiBitmapInfoHeader) == sizeof(BITMAPINFOHEADER), "a picture's header is a BITMAPINFOHEADER");
static_assert(sizeof(UiPaletteEntry) == sizeof(PALETTEENTRY), "a palette entry is a PALETTEENTRY");

namespace {

HWND hwnd(UiWindow window)
{
    return reinterpret_cast<HWND>(window);
}

HDC hdc(UiDc dc)
{
    return reinterpret_cast<HDC>(dc);
}

// The text font where CORVANE_SCALE asks for another scale than the monitor's DPI gives: the
// system's font (which follows the DPI) grown or shrunk by the rest. Null where none is needed.
HFONT ui_text_font()
{
    // The font is made once, on the first call, and then kept for the life of the program and
    // shared by every ui_text_out. It stays null when the scale beyond the DPI is exactly 1.0, or
    // when the stock font's LOGFONT cannot be read; in that case ui_text_out leaves the dc's own
    // font in place.
    static const HFONT font = [] {
        double beyond = ui_scale_beyond_dpi();
        LOGFONTA system{};
        if (beyond == 1.0 || !GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system))
            return HFONT(nullptr);
        system.lfHeight = ui_scale_by(system.lfHeight, beyond);
        system.lfWidth = ui_scale_by(system.lfWidth, beyond);
        return CreateFontIndirectA(&system);
    }();
    return font;
}

}  // namespace

UiDc ui_get_dc(UiWindow window)
{
    return reinterpret_cast<UiDc>(GetDC(hwnd(window)));
}

bool ui_release_dc(UiWindow window, UiDc dc)
{
    return ReleaseDC(hwnd(window), hdc(dc)) != 0;
}

// Only the dc, the erase flag and the paint rectangle are kept, and rc_paint stays in device
// pixels, not unscaled. ui_end_paint rebuilds its PAINTSTRUCT from these three, so the same
// UiPaint must be passed to it.
UiDc ui_begin_paint(UiWindow window, UiPaint* paint)
{
    PAINTSTRUCT host;
    HDC dc = BeginPaint(hwnd(window), &host);
    paint->dc = reinterpret_cast<UiDc>(dc);
    paint->erase = host.fErase;
    paint->rc_paint = UiRect{host.rcPaint.left, host.rcPaint.top, host.rcPaint.right, host.rcPaint.bottom};
    return paint->dc;
}

bool ui_end_paint(UiWindow window, const UiPaint* paint)
{
    // The other PAINTSTRUCT fields are zero, since UiPaint does not carry them.
    PAINTSTRUCT host{};
    host.hdc = hdc(paint->dc);
    host.fErase = paint->erase;
    host.rcPaint = RECT{paint->rc_paint.left, paint->rc_paint.top, paint->rc_paint.right, paint->rc_paint.bottom};
    return EndPaint(hwnd(window), &host) != 0;
}

UiColor ui_get_sys_color(int index)
{
    return GetSysColor(index);
}

UiColor ui_set_text_color(UiDc dc, UiColor color)
{
    return SetTextColor(hdc(dc), color);
}

UiColor ui_set_bk_color(UiDc dc, UiColor color)
{
    return SetBkColor(hdc(dc), color);
}

bool ui_text_out(UiDc dc, int x, int y, const char* text, int length)
{
    // OPAQUE fills the box behind each glyph with the colour last given to ui_set_bk_color. The
    // scaled font is selected again on every call, and the font it replaces is not restored.
    SetBkMode(hdc(dc), OPAQUE);
    if (HFONT font = ui_text_font())
        SelectObject(hdc(dc), font);
    // Only the position is scaled here; the glyphs' size comes from the selected font.
    return TextOutA(hdc(dc), ui_scale_px(x), ui_scale_px(y), text, length) != 0;
}

UiPalette ui_create_palette(const UiPaletteEntry* entries, int count)
{
    // A count of zero or less, or above 256, returns null without calling CreatePalette.
    if (count <= 0 || count > 256)
        return nullptr;
    // LOGPALETTE already declares one entry of its own, so this buffer has room for one entry more
    // than count. The buffer only has to live through the CreatePalette call.
    std::vector<uint8_t> memory(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(memory.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    PALETTEENTRY* to = palette->palPalEntry;
    for (int i = 0; i < count; i++)
        to[i] = PALETTEENTRY{entries[i].red, entries[i].green, entries[i].blue, entries[i].flags};
    return reinterpret_cast<UiPalette>(CreatePalette(palette));
}

UiPalette ui_select_palette(UiDc dc, UiPalette palette, bool force_background)
{
    return reinterpret_cast<UiPalette>(
        SelectPalette(hdc(dc), reinterpret_cast<HPALETTE>(palette), force_background ? TRUE : FALSE));
}

unsigned ui_realize_palette(UiDc dc)
{
    UINT changed = RealizePalette(hdc(dc));
    // GDI_ERROR is folded into 0, so the caller sees a failure as "no entries changed".
    return changed == GDI_ERROR ? 0 : changed;
}

bool ui_update_colors(UiDc dc)
{
    return UpdateColors(hdc(dc)) != 0;
}

// The header is followed by its colour table, as in the resource: together a BITMAPINFO.
int ui_stretch_dib_bits(UiDc dc, int dst_x, int dst_y, int dst_w, int dst_h, int src_x, int src_y, int src_w, int src_h,
                        const void* bits, const UiBitmapInfoHeader* info, unsigned usage, uint32_t rop)
{
    // COLORONCOLOR drops rows and columns instead of blending them, which keeps palette pictures
    // exact. Only the destination is scaled; the source stays in the picture's own pixels. The
    // scan-line count is returned, with GDI_ERROR turned into 0.
    SetStretchBltMode(hdc(dc), COLORONCOLOR);
    int rows = StretchDIBits(hdc(dc), ui_scale_px(dst_x), ui_scale_px(dst_y), ui_scale_px(dst_w), ui_scale_px(dst_h),
                             src_x, src_y, src_w, src_h, bits, reinterpret_cast<const BITMAPINFO*>(info), usage, rop);
    return rows == static_cast<int>(GDI_ERROR) ? 0 : rows;
}
