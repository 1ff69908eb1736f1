// ui_draw.cpp -- drawing contexts, system colours, palettes and stretched 8-bit pictures
#include "platform/common/ui_scale.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

UiDc ui_get_dc(UiWindow window)
{
    UiWindowRec* rec = ui_rec(window);
    return rec ? reinterpret_cast<UiDc>(rec->handle) : nullptr;
}

bool ui_release_dc(UiWindow window, UiDc dc)
{
    return ui_rec(window) && reinterpret_cast<UiWindow>(dc) == window;
}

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
    UiWindowRec* rec = ui_rec_of_dc(dc);
    if (!rec)
        return 0xFFFFFFFF;
    UiColor previous = rec->dc.text_color;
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
    if (!entries || count <= 0 || count > 256) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_ptr<UiPaletteEntry[]> copy(new UiPaletteEntry[256]());
    memcpy(copy.get(), entries, sizeof(UiPaletteEntry) * static_cast<size_t>(count));
    auto* palette = reinterpret_cast<UiPalette>(copy.get());
    ui_state.palettes.push_back(std::move(copy));
    return palette;
}

UiPalette ui_select_palette(UiDc dc, UiPalette palette, bool)
{
    UiWindowRec* rec = ui_rec_of_dc(dc);
    if (!rec)
        return nullptr;
    UiPalette previous = rec->dc.palette;
    rec->dc.palette = palette;
    return previous;
}

unsigned ui_realize_palette(UiDc)
{
    return 0;
}

bool ui_update_colors(UiDc dc)
{
    return ui_rec_of_dc(dc) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Pictures

namespace {

// An 8-bit picture with its colour table, rows addressed from the top.
struct DibSource {
    const uint8_t* pixels;
    size_t stride;
    int height;
    bool bottom_up;
    const UiRgbQuad* table;
    unsigned colours;
};

const uint8_t* dib_line(const DibSource& src, int row)
{
    return src.pixels + src.stride * static_cast<size_t>(src.bottom_up ? src.height - 1 - row : row);
}

UiRgbQuad dib_entry(const DibSource& src, unsigned index)
{
    return index < src.colours ? src.table[index] : UiRgbQuad{0, 0, 0, 0};
}

// Where the centre of destination pixel d of n falls among source pixels first..first+count-1:
// its two neighbours and the upper one's weight, in 256ths.
struct Sample {
    int lower, upper, weight;
};

Sample smooth_sample(int d, int n, int first, int count)
{
    double at = std::clamp((d + 0.5) * count / n - 0.5, 0.0, static_cast<double>(count - 1));
    int base = static_cast<int>(at);
    int upper = base < count - 1 ? base + 1 : base;
    return {first + base, first + upper, static_cast<int>(std::lround((at - base) * 256))};
}

uint8_t blend(unsigned a, unsigned b, unsigned c, unsigned d, const Sample& x, const Sample& y)
{
    const unsigned wx = static_cast<unsigned>(x.weight), wy = static_cast<unsigned>(y.weight);
    unsigned top = a * (256 - wx) + b * wx, bottom = c * (256 - wx) + d * wx;
    return static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
}

// What a stretch is asked for: the destination and source rectangles, the destination in the
// screen's pixels (which carries the scale) and the size of the control it lands in.
enum StretchArg {
    DST_X,
    DST_Y,
    DST_W,
    DST_H,
    SRC_X,
    SRC_Y,
    SRC_W,
    SRC_H,
    PX_LEFT,
    PX_TOP,
    PX_W,
    PX_H,
    CLIENT_W,
    CLIENT_H,
    STRETCH_ARGS
};
using StretchKey = std::array<int, STRETCH_ARGS>;

// A stretched picture ready to draw at x, y of the control's client area; empty when none of it shows.
struct StretchImage {
    std::vector<uint8_t> rgb;
    int x = 0, y = 0, w = 0, h = 0;
};

// The last picture stretched, with everything it was made from: painting the same picture at the
// same size and scale again (an exposure, a repaint of the dialog) only draws it.
struct StretchCache {
    StretchKey key{};
    UiBitmapInfoHeader header{};
    std::vector<uint8_t> table, rows;
    StretchImage image;
};
StretchCache stretch_cache;

// At scale 1 the destination is the one asked for, filled by nearest source pixel as the system's
// stretch always was; enlarged for a high-density screen, it is filled smoothly, and only where
// the control shows it.
void stretch(const DibSource& src, int top, const StretchKey& k, StretchImage* image)
{
    const int dst_w = k[DST_W], dst_h = k[DST_H], src_x = k[SRC_X], src_w = k[SRC_W], src_h = k[SRC_H];
    const int px_left = k[PX_LEFT], px_top = k[PX_TOP], px_w = k[PX_W], px_h = k[PX_H];
    image->rgb.clear();
    if (px_w == dst_w && px_h == dst_h) {
        image->rgb.resize(static_cast<size_t>(dst_w) * static_cast<size_t>(dst_h) * 3);
        uint8_t* out = image->rgb.data();
        for (int dy = 0; dy < dst_h; dy++) {
            const uint8_t* line = dib_line(src, top + static_cast<int>(static_cast<long>(dy) * src_h / dst_h));
            for (int dx = 0; dx < dst_w; dx++) {
                UiRgbQuad c = dib_entry(src, line[src_x + static_cast<int>(static_cast<long>(dx) * src_w / dst_w)]);
                *out++ = c.red;
                *out++ = c.green;
                *out++ = c.blue;
            }
        }
        image->x = px_left;
        image->y = px_top;
        image->w = dst_w;
        image->h = dst_h;
        return;
    }

    const int x0 = std::max(px_left, 0), x1 = std::min(px_left + px_w, k[CLIENT_W]);
    const int y0 = std::max(px_top, 0), y1 = std::min(px_top + px_h, k[CLIENT_H]);
    if (x0 >= x1 || y0 >= y1)
        return;
    image->rgb.resize(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0) * 3);
    uint8_t* out = image->rgb.data();
    std::vector<Sample> columns;
    for (int px = x0; px < x1; px++)
        columns.push_back(smooth_sample(px - px_left, px_w, src_x, src_w));
    for (int py = y0; py < y1; py++) {
        const Sample row = smooth_sample(py - px_top, px_h, top, src_h);
        const uint8_t* line_above = dib_line(src, row.lower);
        const uint8_t* line_below = dib_line(src, row.upper);
        for (const Sample& column : columns) {
            UiRgbQuad a = dib_entry(src, line_above[column.lower]), b = dib_entry(src, line_above[column.upper]);
            UiRgbQuad c = dib_entry(src, line_below[column.lower]), d = dib_entry(src, line_below[column.upper]);
            *out++ = blend(a.red, b.red, c.red, d.red, column, row);
            *out++ = blend(a.green, b.green, c.green, d.green, column, row);
            *out++ = blend(a.blue, b.blue, c.blue, d.blue, column, row);
        }
    }
    image->x = x0;
    image->y = y0;
    image->w = x1 - x0;
    image->h = y1 - y0;
}

}  // namespace

int ui_stretch_dib_bits(UiDc dc, int dst_x, int dst_y, int dst_w, int dst_h, int src_x, int src_y, int src_w, int src_h,
                        const void* bits, const UiBitmapInfoHeader* info, unsigned usage, uint32_t rop)
{
    UiWindowRec* rec = ui_rec_of_dc(dc);
    if (!rec || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only 8-bit uncompressed pictures of a sane size; nothing is read outside what they declare.
    const int width = info->width;
    const int height = info->height < 0 ? -info->height : info->height;
    const bool bottom_up = info->height > 0;
    if (info->size < sizeof(UiBitmapInfoHeader) || info->bit_count != 8 || info->compression != 0 || width <= 0 ||
        width > 16384 || height <= 0 || height > 16384 || info->clr_used > 256) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0 || src_x < 0 || src_y < 0 || src_x + src_w > width ||
        src_y + src_h > height || dst_w > 8192 || dst_h > 8192) {
        ui_set_error(UI_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Drawing happens inside the window's paint; elsewhere there is no surface to draw on.
    if (!rec->painting)
        return 0;

    const DibSource src = {
        static_cast<const uint8_t*>(bits),
        (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3),
        height,
        bottom_up,
        reinterpret_cast<const UiRgbQuad*>(reinterpret_cast<const uint8_t*>(info) + info->size),
        info->clr_used ? info->clr_used : 256,
    };
    // For a bottom-up picture the source origin is its lower left corner.
    const int top = bottom_up ? height - (src_y + src_h) : src_y;
    // The destination on the screen, in the screen's pixels.
    const int px_left = ui_scale_px(dst_x), px_top = ui_scale_px(dst_y);
    const int px_w = ui_scale_px(dst_x + dst_w) - px_left, px_h = ui_scale_px(dst_y + dst_h) - px_top;
    const StretchKey key = {dst_x, dst_y,   dst_w,  dst_h, src_x, src_y,        src_w,
                            src_h, px_left, px_top, px_w,  px_h,  rec->paint_w, rec->paint_h};
    const uint8_t* rows = dib_line(src, bottom_up ? top + src_h - 1 : top);
    const size_t rows_size = src.stride * static_cast<size_t>(src_h);
    const size_t table_size = sizeof(UiRgbQuad) * src.colours;

    StretchCache& c = stretch_cache;
    if (c.key != key || memcmp(&c.header, info, sizeof c.header) != 0 || c.table.size() != table_size ||
        memcmp(c.table.data(), src.table, table_size) != 0 || c.rows.size() != rows_size ||
        memcmp(c.rows.data(), rows, rows_size) != 0) {
        c.key = key;
        c.header = *info;
        c.table.assign(reinterpret_cast<const uint8_t*>(src.table),
                       reinterpret_cast<const uint8_t*>(src.table) + table_size);
        c.rows.assign(rows, rows + rows_size);
        stretch(src, top, key, &c.image);
    }
    if (!c.image.rgb.empty())
        fl_draw_image(c.image.rgb.data(), rec->paint_x + c.image.x, rec->paint_y + c.image.y, c.image.w, c.image.h, 3);
    return src_h;
}
