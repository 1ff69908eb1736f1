// make_picture.cpp -- build-time generator of the installer's picture (IDB_PICTURE)
//
// Paints a night scene for the add-on (a ringed giant over an alien ridge with a lit spire,
// a moon, stars and a nebula) in true colour, reduces it to 256 colours by median cut with
// Floyd-Steinberg dithering, and writes it as a C++ byte array in the bitmap resource layout:
// a 40-byte header, 256 colour-table entries (blue, green, red, 0), rows bottom-up padded to 4.
//
// Usage: make_picture OUT.cpp [PREVIEW.ppm]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int W = 230, H = 320, STRIDE = 232, COLOURS = 256;

struct Rgb {
    float r, g, b;
};

Rgb operator+(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}
Rgb mix(Rgb a, Rgb b, float t)
{
    return a * (1 - t) + b * t;
}
float clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
float smooth(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Deterministic noise: the picture is the same on every build.
uint32_t hash(int x, int y, int seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
float rand01(int x, int y, int seed)
{
    return (hash(x, y, seed) & 0xFFFFFF) / 16777216.0f;
}

float valueNoise(float x, float y, int seed)
{
    int xi = (int)std::floor(x), yi = (int)std::floor(y);
    float fx = x - xi, fy = y - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = rand01(xi, yi, seed), b = rand01(xi + 1, yi, seed);
    float c = rand01(xi, yi + 1, seed), d = rand01(xi + 1, yi + 1, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

float fbm(float x, float y, int seed, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; i++) {
        sum += valueNoise(x, y, seed + i * 17) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// ---- The scene ----------------------------------------------------------------------------------
const float PX = 138, PY = 118, PR = 66;  // the giant
const float MX = 48, MY = 58, MR = 13;    // its moon
const float RING_TILT = -0.32f;           // radians
const float RING_IN = 1.35f, RING_OUT = 2.05f, RING_FLAT = 0.26f;

Rgb sky(float x, float y)
{
    float t = y / H;
    Rgb top = {0.01f, 0.01f, 0.05f}, mid = {0.10f, 0.03f, 0.22f}, low = {0.55f, 0.12f, 0.38f};
    Rgb glow = {1.00f, 0.55f, 0.25f};
    Rgb c = t < 0.55f ? mix(top, mid, smooth(0.0f, 0.55f, t)) : mix(mid, low, smooth(0.55f, 0.82f, t));
    c = mix(c, glow, smooth(0.70f, 0.86f, t) * 0.75f);
    // Nebula: two coloured veils of noise drifting across the upper sky.
    float n1 = fbm(x / 55.0f, y / 40.0f, 11, 5);
    float n2 = fbm(x / 35.0f + 7, y / 60.0f + 3, 29, 5);
    float band = std::exp(-std::pow((y - 0.35f * x - 40) / 90.0f, 2.0f));
    c = c + Rgb{0.05f, 0.35f, 0.45f} * (smooth(0.45f, 0.85f, n1) * band * 0.55f);
    c = c + Rgb{0.45f, 0.08f, 0.35f} * (smooth(0.5f, 0.9f, n2) * band * 0.45f);
    return c;
}

void stars(std::vector<Rgb>& img)
{
    for (int i = 0; i < 420; i++) {
        int x = (int)(rand01(i, 1, 3) * W), y = (int)(rand01(i, 2, 3) * H * 0.8f);
        float b = std::pow(rand01(i, 3, 3), 3.0f);
        float tint = rand01(i, 4, 3);
        Rgb s = tint < 0.3f ? Rgb{0.7f, 0.8f, 1.0f} : tint < 0.5f ? Rgb{1.0f, 0.85f, 0.7f} : Rgb{1, 1, 1};
        float fade = 1 - smooth(0.55f, 0.8f, (float)y / H);
        img[y * W + x] = img[y * W + x] + s * ((0.25f + 0.9f * b) * fade);
        if (b > 0.55f) {  // the bright ones glint
            for (int d = 1; d <= 3; d++) {
                float k = (0.6f * b) / (float)(d * d);
                for (int dir = 0; dir < 4; dir++) {
                    int xx = x + (dir == 0 ? d : dir == 1 ? -d : 0);
                    int yy = y + (dir == 2 ? d : dir == 3 ? -d : 0);
                    if (xx >= 0 && xx < W && yy >= 0 && yy < H)
                        img[yy * W + xx] = img[yy * W + xx] + s * (k * fade);
                }
            }
        }
    }
}

// Ring coordinates: distance in planet radii on the ring plane and whether the point lies on the
// near (lower) half of the ellipse.
void ringSpace(float x, float y, float* radius, bool* nearSide)
{
    float dx = x - PX, dy = y - PY;
    float c = std::cos(RING_TILT), s = std::sin(RING_TILT);
    float u = dx * c + dy * s, v = -dx * s + dy * c;
    *radius = std::sqrt(u * u + (v / RING_FLAT) * (v / RING_FLAT)) / PR;
    *nearSide = v > 0;
}

bool ring(float x, float y, Rgb* colour, float* alpha, bool* nearSide)
{
    float r;
    ringSpace(x, y, &r, nearSide);
    if (r < RING_IN || r > RING_OUT)
        return false;
    float t = (r - RING_IN) / (RING_OUT - RING_IN);
    float bands = 0.55f + 0.45f * std::sin(t * 38.0f) * std::sin(t * 9.0f + 1.0f);
    float gap = smooth(0.015f, 0.035f, std::fabs(t - 0.62f));
    *alpha = clamp01(bands * gap * (0.55f + 0.45f * (1 - t)) * smooth(0.0f, 0.06f, t) * smooth(1.0f, 0.9f, t));
    *colour = mix(Rgb{0.95f, 0.80f, 0.55f}, Rgb{0.75f, 0.55f, 0.65f}, t);
    return true;
}

bool planet(float x, float y, Rgb* colour)
{
    float dx = (x - PX) / PR, dy = (y - PY) / PR;
    float d2 = dx * dx + dy * dy;
    if (d2 > 1)
        return false;
    float dz = std::sqrt(1 - d2);
    // Lit from the lower left, where the horizon glows.
    float lx = -0.62f, ly = 0.35f, lz = 0.70f;
    float light = clamp01(dx * lx + dy * ly + dz * lz);
    // Bands follow the ring's tilt, stirred by noise.
    float c = std::cos(RING_TILT), s = std::sin(RING_TILT);
    float lat = -dx * s + dy * c;
    float stir = fbm(dx * 3.0f + 5, lat * 12.0f, 41, 4);
    float band = 0.5f + 0.5f * std::sin(lat * 16.0f + stir * 5.0f);
    Rgb base = mix(Rgb{0.12f, 0.45f, 0.55f}, Rgb{0.55f, 0.80f, 0.78f}, band);
    base = mix(base, Rgb{0.85f, 0.55f, 0.45f}, smooth(0.7f, 0.95f, stir) * 0.5f);
    Rgb lit = base * (0.08f + 1.05f * std::pow(light, 0.9f));
    // Thin atmosphere at the limb on the lit side.
    float rim = std::pow(1 - dz, 3.0f) * clamp01(dx * lx + dy * ly + 0.4f);
    *colour = lit + Rgb{0.9f, 0.5f, 0.6f} * rim * 0.8f;
    // The ring's shadow on the body, just below the ring plane.
    float rr;
    bool nearSide;
    ringSpace(x, y + 6, &rr, &nearSide);
    if (rr > RING_IN && rr < RING_OUT && !nearSide)
        *colour = *colour * 0.55f;
    return true;
}

bool moon(float x, float y, Rgb* colour)
{
    float dx = (x - MX) / MR, dy = (y - MY) / MR;
    float d2 = dx * dx + dy * dy;
    if (d2 > 1)
        return false;
    float dz = std::sqrt(1 - d2);
    float light = clamp01(dx * -0.62f + dy * 0.35f + dz * 0.70f);
    float craters = fbm(dx * 4 + 20, dy * 4, 57, 4);
    Rgb base = mix(Rgb{0.55f, 0.55f, 0.65f}, Rgb{0.80f, 0.78f, 0.82f}, craters);
    *colour = base * (0.04f + std::pow(light, 1.2f));
    return true;
}

// Two ridges: the far one hazy, the near one black with a glowing rim and a spire.
float ridge(float x, int seed, float base, float height)
{
    return base - height * fbm(x / 38.0f, 0.5f, seed, 5) - height * 0.35f * std::fabs(std::sin(x / 23.0f + seed));
}

bool spire(float x, float y, Rgb* colour, float nearTop)
{
    const float sx = 62, top = 178, width = 7.5f;
    float baseY = nearTop;
    if (y < top || y > baseY)
        return false;
    float t = (y - top) / (baseY - top);  // 0 at the tip
    float half = 0.6f + width * std::pow(t, 1.6f);
    if (std::fabs(x - sx) > half)
        return false;
    *colour = Rgb{0.02f, 0.01f, 0.04f};
    // A few lit windows up its side.
    for (float wy : {198.0f, 214.0f, 229.0f}) {
        if (std::fabs(y - wy) < 1.6f && std::fabs(x - sx) < 1.2f)
            *colour = Rgb{1.0f, 0.78f, 0.35f};
    }
    return true;
}

// Everything in front of the sky at one sample point, over the given background.
Rgb scene(float fx, float fy, Rgb p)
{
    Rgb rc, pc, mc, sc;
    float ra = 0;
    bool nearSide = false;
    bool onRing = ring(fx, fy, &rc, &ra, &nearSide);
    if (onRing && !nearSide)
        p = mix(p, rc, ra);
    float dp = std::sqrt((fx - PX) * (fx - PX) + (fy - PY) * (fy - PY));
    if (planet(fx, fy, &pc))
        p = pc;
    else  // faint halo around the giant
        p = p + Rgb{0.25f, 0.35f, 0.45f} * (0.18f * std::exp(-(dp / PR - 1) * 9.0f));
    if (onRing && nearSide)
        p = mix(p, rc, ra);
    if (moon(fx, fy, &mc))
        p = mc;
    float far = ridge(fx, 7, 262, 48);
    float nearTop = ridge(fx * 1.3f + 40, 19, 300, 40);
    if (fy > far) {
        float haze = smooth(far, far + 60, fy);
        Rgb rock = mix(Rgb{0.30f, 0.10f, 0.28f}, Rgb{0.12f, 0.04f, 0.14f}, haze);
        float edge = std::exp(-(fy - far) / 2.5f);
        p = rock + Rgb{0.9f, 0.45f, 0.35f} * (edge * 0.55f);
    }
    if (spire(fx, fy, &sc, nearTop + 4))
        p = sc;
    if (fy > nearTop) {
        float edge = std::exp(-(fy - nearTop) / 1.8f);
        p = Rgb{0.03f, 0.01f, 0.05f} + Rgb{0.8f, 0.35f, 0.45f} * (edge * 0.6f);
    }
    return p;
}

std::vector<Rgb> paint()
{
    // Stars are a layer of their own, so that the shapes in front cover them.
    std::vector<Rgb> starLayer((size_t)W * H, Rgb{0, 0, 0});
    stars(starLayer);
    std::vector<Rgb> img((size_t)W * H);
    const int SS = 3;  // samples per pixel each way: smooth edges on the shapes
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            Rgb sum = {0, 0, 0};
            Rgb back = sky((float)x, (float)y) + starLayer[y * W + x];
            for (int j = 0; j < SS; j++)
                for (int i = 0; i < SS; i++)
                    sum = sum + scene(x + (i + 0.5f) / SS, y + (j + 0.5f) / SS, back);
            img[y * W + x] = sum * (1.0f / (SS * SS));
        }
    }
    // A gentle vignette keeps the eye on the planet.
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            float dx = (x - W / 2.0f) / W, dy = (y - H / 2.0f) / H;
            img[y * W + x] = img[y * W + x] * (1 - 0.55f * (dx * dx + dy * dy));
        }
    }
    return img;
}

// ---- 256 colours ----------------------------------------------------------------------------------
struct Box {
    std::vector<int> idx;
};

std::vector<Rgb> medianCut(const std::vector<Rgb>& img)
{
    std::vector<Box> boxes(1);
    for (int i = 0; i < (int)img.size(); i++)
        boxes[0].idx.push_back(i);
    auto channel = [&](int i, int ch) {
        const Rgb& p = img[i];
        return ch == 0 ? p.r : ch == 1 ? p.g : p.b;
    };
    while ((int)boxes.size() < COLOURS) {
        // Split the box with the widest spread, weighted by its size.
        int best = -1, bestCh = 0;
        float bestScore = 0;
        for (int b = 0; b < (int)boxes.size(); b++) {
            if (boxes[b].idx.size() < 2)
                continue;
            for (int ch = 0; ch < 3; ch++) {
                float lo = 1e9f, hi = -1e9f;
                for (int i : boxes[b].idx) {
                    lo = std::min(lo, channel(i, ch));
                    hi = std::max(hi, channel(i, ch));
                }
                float score = (hi - lo) * std::sqrt((float)boxes[b].idx.size());
                if (score > bestScore) {
                    bestScore = score;
                    best = b;
                    bestCh = ch;
                }
            }
        }
        if (best < 0)
            break;
        std::vector<int>& v = boxes[best].idx;
        size_t half = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + (long)half, v.end(),
                         [&](int a, int b) { return channel(a, bestCh) < channel(b, bestCh); });
        Box upper;
        upper.idx.assign(v.begin() + (long)half, v.end());
        v.resize(half);
        boxes.push_back(upper);
    }
    std::vector<Rgb> palette;
    for (const Box& b : boxes) {
        Rgb sum = {0, 0, 0};
        for (int i : b.idx)
            sum = sum + img[i];
        palette.push_back(sum * (1.0f / (float)b.idx.size()));
    }
    while ((int)palette.size() < COLOURS)
        palette.push_back(Rgb{0, 0, 0});
    return palette;
}

int nearest(const std::vector<Rgb>& palette, Rgb c)
{
    int best = 0;
    float bestD = 1e30f;
    for (int i = 0; i < COLOURS; i++) {
        float dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        float d = 0.3f * dr * dr + 0.59f * dg * dg + 0.11f * db * db;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

std::vector<uint8_t> dither(std::vector<Rgb> img, const std::vector<Rgb>& palette)
{
    std::vector<uint8_t> out(img.size());
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            Rgb c = img[y * W + x];
            c = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
            int k = nearest(palette, c);
            out[y * W + x] = (uint8_t)k;
            Rgb e = c + palette[k] * -1.0f;
            auto spread = [&](int xx, int yy, float w) {
                if (xx >= 0 && xx < W && yy < H)
                    img[yy * W + xx] = img[yy * W + xx] + e * w;
            };
            spread(x + 1, y, 7 / 16.0f);
            spread(x - 1, y + 1, 3 / 16.0f);
            spread(x, y + 1, 5 / 16.0f);
            spread(x + 1, y + 1, 1 / 16.0f);
        }
    }
    return out;
}

uint8_t byteOf(float v)
{
    return (uint8_t)std::lround(clamp01(v) * 255.0f);
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

std::vector<uint8_t> resource(const std::vector<uint8_t>& pixels, const std::vector<Rgb>& palette)
{
    std::vector<uint8_t> b;
    put32(b, 40);
    put32(b, W);
    put32(b, H);  // positive: bottom-up
    put16(b, 1);
    put16(b, 8);
    for (int i = 0; i < 6; i++)
        put32(b, 0);  // no compression, size 0, resolutions 0, all colours used and important
    for (const Rgb& c : palette) {
        b.push_back(byteOf(c.b));
        b.push_back(byteOf(c.g));
        b.push_back(byteOf(c.r));
        b.push_back(0);
    }
    for (int y = H - 1; y >= 0; y--) {
        for (int x = 0; x < STRIDE; x++)
            b.push_back(x < W ? pixels[y * W + x] : 0);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: make_picture OUT.cpp [PREVIEW.ppm]\n");
        return 2;
    }
    std::vector<Rgb> img = paint();
    std::vector<Rgb> palette = medianCut(img);
    std::vector<uint8_t> pixels = dither(img, palette);
    std::vector<uint8_t> res = resource(pixels, palette);

    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out, "// Generated by make_picture: the installer's picture resource. Do not edit.\n");
    fprintf(out, "extern const unsigned char pictureResource[%zu];\n", res.size());
    fprintf(out, "alignas(4) const unsigned char pictureResource[%zu] = {\n", res.size());
    for (size_t i = 0; i < res.size(); i++)
        fprintf(out, "%u,%s", res[i], i % 24 == 23 ? "\n" : "");
    fprintf(out, "};\n");
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    if (argc > 2) {
        FILE* ppm = fopen(argv[2], "wb");
        if (!ppm) {
            perror(argv[2]);
            return 1;
        }
        fprintf(ppm, "P6\n%d %d\n255\n", W, H);
        for (uint8_t k : pixels) {
            uint8_t rgb[3] = {byteOf(palette[k].r), byteOf(palette[k].g), byteOf(palette[k].b)};
            fwrite(rgb, 1, 3, ppm);
        }
        fclose(ppm);
    }
    return 0;
}
