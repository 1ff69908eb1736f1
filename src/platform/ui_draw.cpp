// ui_draw.cpp -- drawing contexts, system colours, palettes and stretched 8-bit pictures
#include "platform/ui_internal.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <cstring>
#include <vector>

// The context is the window's own handle value, so nothing is allocated here and a handle that
// names no live window gives null.
UiDc ui_get_dc(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    return rec ? reinterpret_cast<UiDc>(rec->handle) : nullptr;
}

bool ui_release_dc(UiWindow window, UiDc dc)
{
    // Nothing is freed; this only checks that the window is live and that dc is the handle value
    // ui_get_dc gave for it.
    return ui_rec(window) && reinterpret_cast<UiWindow>(dc) == window;
}

// Indices not listed fall to the default light grey (192, 192, 192), as the border and button-face
// ones do; ui_create_window passes a class background minus one here.
UiColor ui_get_sys_color(int index)
{
    // The classic desktop scheme.
    switch (index) {
    case COLOR_WINDOW:
        return ui_rgb(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return ui_rgb(0, 0, 0);
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
    case COLOR_BTNFACE:
    default:
        return ui_rgb(192, 192, 192);
    }
}

UiColor ui_set_text_color(UiDc dc, UiColor color)
{
    // 0xFFFFFFFF marks a context whose window is gone; no stored colour can equal it, since stored
    // colours are masked to 24 bits.
    UiWindowRec* rec = ui_rec_of_dc(dc);
    if (!rec)
        return 0xFFFFFFFF;
    UiColor previous = rec->dc.text_color;
    // Only 0x00BBGGRR is kept, so 0xFF00FF00 is stored as 0x0000FF00.
    rec->dc.text_color = color & 0xFFFFFF;
    return previous;
}

UiColor ui_set_bk_color(UiDc dc, UiColor color)
{
    UiWindowRec* rec = ui_rec_of_dc(dc);
    if (!rec)
        return 0xFFFFFFFF;
    UiColor previous = rec->dc.bk_color;
    rec->dc.bk_color = color & 0xFFFFFF;
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Palettes: kept for the callers' sake; a true-colour display takes colours as they are.

UiPalette ui_create_palette(const UiPaletteEntry* entries, int count)
{
    // The count must fit an 8-bit colour table; zero, negative or over 256 fails with the
    // invalid-parameter error.
    if (!entries || count <= 0 || count > 256) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The block always has 256 zeroed entries, so entries past count read as black;
    // ui_state.palettes owns it and the handle is its raw address.
    std::unique_ptr<UiPaletteEntry[]> copy(new UiPaletteEntry[256]());
    memcpy(copy.get(), entries, sizeof(UiPaletteEntry) * static_cast<size_t>(count));
    auto* palette = reinterpret_cast<UiPalette>(copy.get());
    ui_state.palettes.push_back(std::move(copy));
    return palette;
}

// The palette is only remembered on the context; ui_stretch_dib_bits takes colours from the
// picture's own table, and force_background is ignored.
UiPalette ui_select_palette(UiDc dc, UiPalette palette, bool)
{
    UiWindowRec* rec = ui_rec_of_dc(dc);
    if (!rec)
        return nullptr;
    UiPalette previous = rec->dc.palette;
    rec->dc.palette = palette;
    return previous;
}

// No entry ever changes on realising, so this always reports zero.
unsigned ui_realize_palette(UiDc)
{
    return 0;
}

// True only while the context's window is live.
bool ui_update_colors(UiDc dc)
{
    return ui_rec_of_dc(dc) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Pictures

int ui_stretch_dib_bits(UiDc dc, int dst_x, int dst_y, int dst_w, int dst_h, int src_x, int src_y, int src_w, int src_h,
                        const void* bits, const UiBitmapInfoHeader* info, unsigned usage, uint32_t rop)
{
    UiWindowRec* rec = ui_rec_of_dc(dc);
    // Only a plain copy of a picture carrying its own RGB table is supported.
    if (!rec || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only 8-bit uncompressed pictures of a sane size; nothing is read outside what they declare.
    const int width = info->width;
    // A negative height means rows stored top-down; its magnitude is the row count either way.
    const int height = info->height < 0 ? -info->height : info->height;
    const bool bottom_up = info->height > 0;
    if (info->size < sizeof(UiBitmapInfoHeader) || info->bit_count != 8 || info->compression != 0 || width <= 0 ||
        width > 16384 || height <= 0 || height > 16384 || info->clr_used > 256) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The source rectangle must lie inside the picture; the 8192 cap bounds the RGB buffer below
    // at 8192 * 8192 * 3 bytes.
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0 || src_x < 0 || src_y < 0 || src_x + src_w > width ||
        src_y + src_h > height || dst_w > 8192 || dst_h > 8192) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Drawing happens inside the window's paint; elsewhere there is no surface to draw on.
    if (!rec->painting)
        return 0;

    // clr_used of 0 means a full 256-entry table.
    const unsigned colours = info->clr_used ? info->clr_used : 256;
    // The colour table starts info->size bytes after the header, so a longer header is stepped
    // over.
    const auto* table = reinterpret_cast<const UiRgbQuad*>(reinterpret_cast<const uint8_t*>(info) + info->size);
    const auto* pixels = static_cast<const uint8_t*>(bits);
    // Rows are padded to four bytes: a width of 10 gives a stride of 12.
    const size_t stride = (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);

    // For a bottom-up picture the source origin is its lower left corner.
    const int top = bottom_up ? height - (src_y + src_h) : src_y;
    // top counts from the top row; for a bottom-up picture of height 100 with src_y 10 and src_h
    // 20, top is 100 - 30 = 70.
    std::vector<uint8_t> rgb(static_cast<size_t>(dst_w) * static_cast<size_t>(dst_h) * 3);
    uint8_t* out = rgb.data();
    for (int dy = 0; dy < dst_h; dy++) {
        // Nearest-neighbour sampling: with src_h 20 and dst_h 40, output rows 0 and 1 both take
        // source row top + 0.
        int row = top + static_cast<int>(static_cast<long>(dy) * src_h / dst_h);  // top-down
        // A bottom-up picture stores top row r at line height - 1 - r.
        const uint8_t* line = pixels + stride * static_cast<size_t>(bottom_up ? height - 1 - row : row);
        for (int dx = 0; dx < dst_w; dx++) {
            unsigned index = line[src_x + static_cast<int>(static_cast<long>(dx) * src_w / dst_w)];
            // Indices past the table's colours draw black instead of reading beyond it.
            UiRgbQuad c = index < colours ? table[index] : UiRgbQuad{0, 0, 0, 0};
            *out++ = c.red;
            *out++ = c.green;
            *out++ = c.blue;
        }
    }
    // paint_x and paint_y place the drawing on the control inside the surface being painted; 3 is
    // the bytes per pixel.
    fl_draw_image(rgb.data(), rec->paint_x + dst_x, rec->paint_y + dst_y, dst_w, dst_h, 3);
    // The result is the number of source rows, not destination rows.
    return src_h;
}
