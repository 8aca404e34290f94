// The 14 built-in particle shapes: greyscale 64 x 64 pictures on black drawn
// here from simple geometry (supersampled edges, a fixed value noise for the
// cloudy ones), and the white sprites that take their brightness as opacity.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "particles/Particle_Main.h"
#include "platform/Platform_Bitmap.h"

namespace {

// Every picture is 64 pixels square with its centre at 32, so radii up to 31 stay inside it.
constexpr int kSize = 64;
constexpr double kCentre = 32.0;
constexpr double kPi = 3.14159265358979323846;

std::array<std::unique_ptr<CSprite>, kParticleShapeCount> g_shapes;
bool g_built = false;

// Brightness 0..1 of a point of a shape (pixel centres at +0.5).
using Shade = double (*)(double x, double y);

double Radius(double x, double y) { return std::hypot(x - kCentre, y - kCentre); }

// A fixed pseudo-random lattice value in [0, 1) (no game randomness: the
// pictures are the same every run).
double Lattice(int x, int y, int seed) {
    // Mixes the lattice point and the seed with multiplications and xor-shifts. The low 24 bits,
    // divided by 2 to the 24th, give a value in [0, 1).
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / 16777216.0;
}
double Smooth(double t) { return t * t * (3 - 2 * t); }
double ValueNoise(double x, double y, int seed) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    // Smoothstep weights blend the four surrounding lattice values, first along x on both rows and
    // then between the rows along y, so the noise has no creases at cell borders.
    const double fx = Smooth(x - xi), fy = Smooth(y - yi);
    const double a = Lattice(xi, yi, seed), b = Lattice(xi + 1, yi, seed);
    const double c = Lattice(xi, yi + 1, seed), d = Lattice(xi + 1, yi + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}
// Four octaves, 0..1.
double Clouds(double x, double y, int seed) {
    // The first octave has a lattice cell every 16 pixels (4 across the picture). Each later
    // octave halves the cell and the weight.
    double sum = 0, amp = 0.5, freq = 1.0 / 16;
    for (int o = 0; o < 4; ++o) {
        sum += amp * ValueNoise(x * freq, y * freq, seed + o);
        amp /= 2;
        freq *= 2;
    }
    // The weights add up to 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375, so dividing by it stretches the
    // sum back to 0..1.
    return sum / 0.9375;
}

// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    // t is the projection of the point onto the segment, clamped so that points beyond an end
    // measure to that end.
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

double Pixel(double x, double y) { return std::fabs(x - kCentre) <= 1 && std::fabs(y - kCentre) <= 1 ? 1.0 : 0.0; }
double Disk(double x, double y) { return Radius(x, y) <= 30 ? 1.0 : 0.0; }
double Square(double x, double y) { return x >= 2 && x <= 62 && y >= 2 && y <= 62 ? 1.0 : 0.0; }
double Line(double x, double y) { return x >= 6 && x <= 58 && y >= 28 && y <= 36 ? 1.0 : 0.0; }
double Star(double x, double y) {
    // Even-odd test against the ten corners of a five-pointed star, tip up.
    double px[10], py[10];
    for (int k = 0; k < 10; ++k) {
        // Corners alternate between radius 30 and 12, starting straight up at 90 degrees. y is
        // subtracted because picture rows grow downward.
        const double r = k % 2 ? 12 : 30, a = kPi / 2 + k * kPi / 5;
        px[k] = kCentre + r * std::cos(a);
        py[k] = kCentre - r * std::sin(a);
    }
    bool in = false;
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) in = !in;
    // The star is drawn at 0.8 brightness, not full.
    return in ? 0.8 : 0.0;
}
// A thin circle: a band 2.5 pixels wide around radius 27.
double Circle(double x, double y) { return std::fabs(Radius(x, y) - 27) <= 1.25 ? 1.0 : 0.0; }
double Ring(double x, double y) {
    const double r = Radius(x, y) / 30;
    // Brightness grows with the square of the distance to the edge at radius 30, leaving a dark
    // centre. Sphere below is the reverse, brightest at the centre.
    return r <= 1 ? r * r : 0.0;
}
double Sphere(double x, double y) {
    const double r = Radius(x, y) / 30;
    return r <= 1 ? 1 - r : 0.0;
}
double Flare(double x, double y) {
    const double r = Radius(x, y);
    const double dx = std::fabs(x - kCentre), dy = std::fabs(y - kCentre);
    // A horizontal and a vertical ray of Gaussian width add up to 0.25 and fade out by radius 31.
    // Above them sit a bright core and a wider halo, capped at 1.
    const double rays = 0.25 * std::max(std::exp(-dy * dy / 2), std::exp(-dx * dx / 2)) * std::max(0.0, 1 - r / 31);
    return std::min(1.0, std::exp(-r * r / 12) + 0.35 * std::exp(-r * r / 120) + rays);
}
double Spark(double x, double y) {
    const double r = Radius(x, y);
    double v = std::exp(-r * r / 6);
    for (int k = 0; k < 8; ++k) {
        // Eight rays of alternating lengths 30 and 18, turned 0.2 radians off the axes. Each ray
        // is 1.2 pixels wide and dims toward its tip.
        const double a = k * kPi / 4 + 0.2;
        const double len = k % 2 ? 18 : 30;
        const double d =
            SegmentDistance(x, y, kCentre, kCentre, kCentre + len * std::cos(a), kCentre - len * std::sin(a));
        v = std::max(v, std::max(0.0, 1 - d / 1.2) * std::max(0.0, 1 - r / (len + 1)));
    }
    return std::min(1.0, v);
}
double Explosion(double x, double y) {
    const double n = Clouds(x, y, 11);
    // The noise moves the edge between radius 18 and 30, so the outline is ragged. Brighter noise
    // also makes the inside brighter.
    const double r = Radius(x, y) / (18 + 12 * n);
    return r >= 1 ? 0.0 : std::min(1.0, (1 - r * r) * (0.55 + 0.6 * n));
}
double Cloud(double x, double y) {
    const double n = Clouds(x, y, 47);
    const double r = Radius(x, y) / (16 + 14 * n);
    // The cloud's edge lies between radius 16 and 30 and its brightness is at most half, shaded by
    // the noise.
    return r >= 1 ? 0.0 : 0.5 * (1 - r) * n;
}
double Smoke(double x, double y) {
    const double r = Radius(x, y);
    // A soft blob: a wide Gaussian that also falls linearly to 0 at radius 31.
    return r >= 31 ? 0.0 : std::exp(-r * r / 200) * (1 - r / 31);
}
double Snow(double x, double y) {
    double d = 1e9;
    for (int k = 0; k < 6; ++k) {
        // Six arms of length 28, starting straight up. sa is negated for the downward rows, as in
        // Star.
        const double a = k * kPi / 3 + kPi / 2;
        const double ca = std::cos(a), sa = -std::sin(a);
        d = std::min(d, SegmentDistance(x, y, kCentre, kCentre, kCentre + 28 * ca, kCentre + 28 * sa));
        // Two side branches on each arm.
        for (double at : {14.0, 21.0}) {
            const double bx = kCentre + at * ca, by = kCentre + at * sa;
            for (double s : {-1.0, 1.0}) {
                const double b = a + s * kPi / 4;
                // Each side branch is 7 long and leaves the arm at 45 degrees on either side.
                d = std::min(d, SegmentDistance(x, y, bx, by, bx + 7 * std::cos(b), by - 7 * std::sin(b)));
            }
        }
    }
    return d <= 1.5 ? 1.0 : 0.0;
}

// The position in this array is the shape number that particle types use (0 pixel up to 13
// snowflake).
constexpr Shade kShades[kParticleShapeCount] = {Pixel,  Disk,  Square, Line,      Star,  Circle, Ring,
                                                Sphere, Flare, Spark,  Explosion, Cloud, Smoke,  Snow};

}  // namespace

void Particle_ShapePicture(int shape, TBitmap& out) {
    // An unknown shape gives an empty bitmap.
    if (shape < 0 || shape >= kParticleShapeCount) {
        out.SetSize(0, 0);
        return;
    }
    // The picture starts opaque black, and every pixel is written below.
    out.SetSize(kSize, kSize, 0xFF000000u);
    const Shade shade = kShades[shape];
    // 4 x 4 samples per pixel smooth the hard edges.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double sum = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) sum += shade(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            // The mean of the 16 samples gives the brightness: a pixel half covered by a
            // hard-edged shape gets 8 of 16, so 0.5 x 255 rounds to 128.
            const uint32_t g = static_cast<uint32_t>(std::lround(std::clamp(sum / 16, 0.0, 1.0) * 255));
            // The same grey goes into all three colour bytes, always opaque.
            out.At(x, y) = 0xFF000000u | g << 16 | g << 8 | g;
        }
}

void Particle_BuildShapeSprites() {
    if (g_built) return;
    GR_TexturePages pages;  // one page for all the shapes
    // Every sprite is pure white, with the shape's brightness as its alpha, so the colour given
    // when drawing tints the whole shape.
    const TBitmap white(kSize, kSize, 0xFFFFFFFFu);
    for (int i = 0; i < kParticleShapeCount; ++i) {
        auto spr = std::make_unique<CSprite>();
        spr->CreateFromBitmap(&white, -1, false, 32, 32);
        TBitmap picture;
        Particle_ShapePicture(i, picture);
        CSprite image;
        image.CreateFromBitmap(&picture, -1, false, 32, 32);
        spr->SetAlphaFromSprite(image);
        g_shapes[static_cast<std::size_t>(i)] = std::move(spr);
    }
    g_built = true;
}

const CSprite* Particle_ShapeSprite(int shape) {
    // Null for unknown shapes, and for every shape before the sprites are built or after they are
    // freed.
    if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
    return g_shapes[static_cast<std::size_t>(shape)].get();
}

void Particle_FreeShapeSprites() {
    for (auto& s : g_shapes) s.reset();
    // Clearing the flag lets the next Particle_BuildShapeSprites draw the pictures again.
    g_built = false;
}
