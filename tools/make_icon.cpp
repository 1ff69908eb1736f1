// make_icon.cpp -- build-time generator of the launcher's icon, as PNGs and as SVG
//
// The icon is a short list of filled shapes on a 256-unit square (a rounded tile, a disc with its
// sheen and hole, a badge with a play mark). The same list is written as SVG and rasterised, with
// 4 x 4 samples per pixel, into the PNG sizes of the desktop's icon theme, so both always agree.
//
// Usage: make_icon OUTDIR NAME
//   OUTDIR/hicolor/<N>x<N>/apps/NAME.png   N = 16, 32, 48, 128, 256
//   OUTDIR/hicolor/scalable/apps/NAME.svg
// or:    make_icon --ico FILE.ico
//   the Windows programs' icon: the 16, 32 and 48 pixel pictures as 32-bit bitmaps with alpha
// or:    make_icon --window-icon FILE.cpp
//   the 16, 32 and 48 pixel sizes as C++ data for the windows: each a width, a height and its
//   rows of ARGB pixels (straight alpha), one 32-bit word per item, as X's _NET_WM_ICON holds them
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <png.h>

namespace {

const double UNITS = 256;
const int SIZES[] = {16, 32, 48, 128, 256};
const int ICON_SIZES[] = {16, 32, 48};  // the Windows icon's and the windows' own
const int SAMPLES = 4;                  // per pixel and axis

struct Rgb {
    double r, g, b;
};

enum ShapeKind { ROUNDED_SQUARE, CIRCLE, TRIANGLE };

// A filled shape, coloured top to bottom from `top` to `bottom` over its own height.
struct Shape {
    ShapeKind kind;
    double a, b, c, d, e, f;  // rounded square: x0 y0 x1 y1 radius; circle: cx cy r; triangle: 3 points
    Rgb top, bottom;
};

Rgb hex(uint32_t v)
{
    return {(v >> 16 & 255) / 255.0, (v >> 8 & 255) / 255.0, (v & 255) / 255.0};
}

// Drawn in order, each over the ones before it.
const Shape SHAPES[] = {
    {ROUNDED_SQUARE, 12, 12, 244, 244, 44, 0, hex(0x2b3f7a), hex(0x0c1330)},  // tile
    {CIRCLE, 116, 112, 90, 0, 0, 0, hex(0xf1f3f7), hex(0x9aa3b5)},            // disc
    {CIRCLE, 116, 112, 70, 0, 0, 0, hex(0xd5dbe6), hex(0xb8c6de)},            // sheen band
    {CIRCLE, 116, 112, 50, 0, 0, 0, hex(0xe9edf3), hex(0xaab3c4)},            // data area
    {CIRCLE, 116, 112, 26, 0, 0, 0, hex(0x8d97a9), hex(0x6d778a)},            // clamping ring
    {CIRCLE, 116, 112, 11, 0, 0, 0, hex(0x1c2a55), hex(0x16214a)},            // hole
    {CIRCLE, 186, 186, 52, 0, 0, 0, hex(0xffb347), hex(0xe0561b)},            // badge
    {TRIANGLE, 170, 158, 170, 214, 216, 186, hex(0xffffff), hex(0xfff1dc)},   // play mark
};

double top_of(const Shape& s)
{
    switch (s.kind) {
    case ROUNDED_SQUARE:
        return s.b;
    case CIRCLE:
        return s.b - s.c;
    case TRIANGLE:
        return std::fmin(s.b, std::fmin(s.d, s.f));
    }
    return 0;
}

double bottom_of(const Shape& s)
{
    switch (s.kind) {
    case ROUNDED_SQUARE:
        return s.d;
    case CIRCLE:
        return s.b + s.c;
    case TRIANGLE:
        return std::fmax(s.b, std::fmax(s.d, s.f));
    }
    return 0;
}

double edge(double ax, double ay, double bx, double by, double x, double y)
{
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

bool contains(const Shape& s, double x, double y)
{
    switch (s.kind) {
    case ROUNDED_SQUARE: {
        if (x < s.a || x > s.c || y < s.b || y > s.d)
            return false;
        // Distance from the inner rectangle that the corners are drawn around.
        double dx = std::fmax(0.0, std::fmax(s.a + s.e - x, x - (s.c - s.e)));
        double dy = std::fmax(0.0, std::fmax(s.b + s.e - y, y - (s.d - s.e)));
        return dx * dx + dy * dy <= s.e * s.e;
    }
    case CIRCLE:
        return (x - s.a) * (x - s.a) + (y - s.b) * (y - s.b) <= s.c * s.c;
    case TRIANGLE: {
        double e0 = edge(s.a, s.b, s.c, s.d, x, y), e1 = edge(s.c, s.d, s.e, s.f, x, y);
        double e2 = edge(s.e, s.f, s.a, s.b, x, y);
        return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
    }
    }
    return false;
}

Rgb colour_at(const Shape& s, double y)
{
    double t = (y - top_of(s)) / (bottom_of(s) - top_of(s));
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {s.top.r + (s.bottom.r - s.top.r) * t, s.top.g + (s.bottom.g - s.top.g) * t,
            s.top.b + (s.bottom.b - s.top.b) * t};
}

// RGBA rows, premultiplied while summing and divided by the covered samples at the end.
std::vector<uint8_t> rasterise(int size)
{
    std::vector<uint8_t> pixels((size_t)size * size * 4);
    double scale = UNITS / size;
    for (int py = 0; py < size; py++) {
        for (int px = 0; px < size; px++) {
            double r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < SAMPLES; sy++) {
                for (int sx = 0; sx < SAMPLES; sx++) {
                    double x = (px + (sx + 0.5) / SAMPLES) * scale;
                    double y = (py + (sy + 0.5) / SAMPLES) * scale;
                    const Shape* hit = nullptr;
                    for (const Shape& s : SHAPES)
                        if (contains(s, x, y))
                            hit = &s;
                    if (!hit)
                        continue;
                    Rgb c = colour_at(*hit, y);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    covered++;
                }
            }
            uint8_t* p = &pixels[((size_t)py * size + px) * 4];
            if (covered) {
                p[0] = (uint8_t)std::lround(r / covered * 255);
                p[1] = (uint8_t)std::lround(g / covered * 255);
                p[2] = (uint8_t)std::lround(b / covered * 255);
            }
            p[3] = (uint8_t)std::lround(covered * 255.0 / (SAMPLES * SAMPLES));
        }
    }
    return pixels;
}

bool write_png(const std::string& path, int size)
{
    std::vector<uint8_t> pixels = rasterise(size);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)size;
    image.height = (png_uint_32)size;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), size * 4, nullptr)) {
        fprintf(stderr, "make_icon: %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

void svg_colour(FILE* f, Rgb c)
{
    fprintf(f, "#%02x%02x%02x", (int)std::lround(c.r * 255), (int)std::lround(c.g * 255), (int)std::lround(c.b * 255));
}

bool write_svg(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) {
        fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
        return false;
    }
    fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
               "viewBox=\"0 0 256 256\">\n<defs>\n");
    int n = 0;
    for (const Shape& s : SHAPES) {
        fprintf(f,
                "<linearGradient id=\"g%d\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"%g\" "
                "x2=\"0\" y2=\"%g\"><stop offset=\"0\" stop-color=\"",
                n++, top_of(s), bottom_of(s));
        svg_colour(f, s.top);
        fprintf(f, "\"/><stop offset=\"1\" stop-color=\"");
        svg_colour(f, s.bottom);
        fprintf(f, "\"/></linearGradient>\n");
    }
    fprintf(f, "</defs>\n");
    n = 0;
    for (const Shape& s : SHAPES) {
        switch (s.kind) {
        case ROUNDED_SQUARE:
            fprintf(f, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\"", s.a, s.b, s.c - s.a, s.d - s.b,
                    s.e);
            break;
        case CIRCLE:
            fprintf(f, "<circle cx=\"%g\" cy=\"%g\" r=\"%g\"", s.a, s.b, s.c);
            break;
        case TRIANGLE:
            fprintf(f, "<polygon points=\"%g,%g %g,%g %g,%g\"", s.a, s.b, s.c, s.d, s.e, s.f);
            break;
        }
        fprintf(f, " fill=\"url(#g%d)\"/>\n", n++);
    }
    fprintf(f, "</svg>\n");
    return fclose(f) == 0;
}

void put16(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>* out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One icon image as Windows stores it: a BITMAPINFOHEADER of twice the height (colour and mask),
// the BGRA rows bottom up, then the 1-bit mask rows (set where nothing is drawn), each padded to
// 32 bits.
std::vector<uint8_t> ico_image(int size)
{
    std::vector<uint8_t> rgba = rasterise(size);
    std::vector<uint8_t> out;
    int mask_stride = (size + 31) / 32 * 4;
    put32(&out, 40);
    put32(&out, uint32_t(size));
    put32(&out, uint32_t(size * 2));
    put16(&out, 1);   // planes
    put16(&out, 32);  // bits per pixel
    put32(&out, 0);   // uncompressed
    put32(&out, uint32_t(size * size * 4 + mask_stride * size));
    for (int i = 0; i < 4; i++)
        put32(&out, 0);  // resolution and colour counts
    for (int y = size - 1; y >= 0; y--) {
        for (int x = 0; x < size; x++) {
            const uint8_t* p = &rgba[((size_t)y * size + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    for (int y = size - 1; y >= 0; y--) {
        std::vector<uint8_t> row((size_t)mask_stride, 0);
        for (int x = 0; x < size; x++) {
            if (rgba[((size_t)y * size + x) * 4 + 3] == 0)
                row[(size_t)x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool write_ico(const std::string& path)
{
    std::vector<uint8_t> file;
    const int count = int(sizeof ICON_SIZES / sizeof ICON_SIZES[0]);
    put16(&file, 0);
    put16(&file, 1);  // an icon, not a cursor
    put16(&file, count);
    std::vector<uint8_t> images;
    uint32_t offset = 6 + 16 * count;
    for (int size : ICON_SIZES) {
        std::vector<uint8_t> image = ico_image(size);
        file.insert(file.end(), {uint8_t(size), uint8_t(size), 0, 0});  // no colour table
        put16(&file, 1);
        put16(&file, 32);
        put32(&file, uint32_t(image.size()));
        put32(&file, offset + uint32_t(images.size()));
        images.insert(images.end(), image.begin(), image.end());
    }
    file.insert(file.end(), images.begin(), images.end());
    FILE* f = fopen(path.c_str(), "wb");
    bool written = f && fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f && fclose(f) != 0)
        written = false;
    if (!written)
        fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return written;
}

bool write_window_icon(const char* path)
{
    FILE* f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "make_icon: cannot write %s\n", path);
        return false;
    }
    fprintf(f, "// Drawn by tools/make_icon: the windows' icon (see ui_icon.h).\n"
               "#include \"platform/linux/ui_icon.h\"\n\n"
               "const uint32_t ui_icon_argb[] = {\n");
    size_t items = 0;
    for (int size : ICON_SIZES) {
        std::vector<uint8_t> pixels = rasterise(size);
        fprintf(f, "    %d, %d,\n", size, size);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            uint32_t argb = (uint32_t)pixels[i + 3] << 24 | (uint32_t)pixels[i] << 16 | (uint32_t)pixels[i + 1] << 8 |
                            pixels[i + 2];
            fprintf(f, "%s0x%08x,%s", i % 32 == 0 ? "    " : "", argb, i % 32 == 28 ? "\n" : " ");
        }
        items += 2 + pixels.size() / 4;
    }
    fprintf(f, "};\nconst size_t ui_icon_argb_items = %zu;\n", items);
    return fclose(f) == 0;
}

bool make_folder(const std::filesystem::path& folder)
{
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed)
        fprintf(stderr, "make_icon: cannot create %s\n", folder.c_str());
    return !failed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_icon OUTDIR NAME | --ico FILE.ico | --window-icon FILE.cpp\n");
        return 2;
    }
    if (std::string(argv[1]) == "--ico")
        return write_ico(argv[2]) ? 0 : 1;
    if (std::string(argv[1]) == "--window-icon")
        return write_window_icon(argv[2]) ? 0 : 1;
    std::filesystem::path theme = std::filesystem::path(argv[1]) / "hicolor";
    std::string name = argv[2];
    for (int size : SIZES) {
        std::filesystem::path folder = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        if (!make_folder(folder) || !write_png((folder / (name + ".png")).string(), size))
            return 1;
    }
    std::filesystem::path scalable = theme / "scalable" / "apps";
    if (!make_folder(scalable) || !write_svg((scalable / (name + ".svg")).string()))
        return 1;
    return 0;
}
