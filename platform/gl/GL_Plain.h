#pragma once
// Small GLSL programs for the device's plain drawing: no lighting, no fog,
// texture stage 0 giving each of colour and alpha as the texture, the vertex
// colour or their product. GL's fixed function builds a general program for
// the same states (projective texture coordinates of four components, a
// combiner per channel group); these read two coordinates and do just the
// one product, which is most of what a 2D game's pixels cost on a software
// rasteriser. The results are the fixed function's: the position through
// ftransform, the colour through the built-in varyings (so flat shading and
// the alpha test still apply), the same sampling.
//
// All calls on the device's thread with its context current.
#include <array>
#include <cstdint>

// What one channel group (colour or alpha) of stage 0 gives.
enum class EGLPlainSource { Texture, Colour, Product };

class TGLPlain {
public:
    TGLPlain() = default;
    ~TGLPlain() = default;  // GL objects go with the context
    TGLPlain(const TGLPlain&) = delete;
    TGLPlain& operator=(const TGLPlain&) = delete;

    // The program for a textured stage giving `colour` and `alpha`, or for
    // untextured drawing (the vertex colour); 0 when the context cannot make
    // it (the caller stays with fixed function). `points`: for points drawn
    // as squares of a texture's part (the device's rectangles as points): the
    // side in pixels in texture coordinate set 1, the part (u0, v0, u1, v1)
    // in set 0; `onePart`: every point of the draw shows one part, given by
    // SetPart instead; `shifted` (with `onePart`): points may have moved
    // clear of pixel centres, each showing its part where it would without
    // the move (see GLPointShift), which needs the depth test off and the
    // depth range 0..1.
    unsigned Textured(EGLPlainSource colour, EGLPlainSource alpha, bool points = false, bool onePart = false,
                      bool shifted = false);
    unsigned Untextured();
    // The part (u0, v0, u1, v1) that `program`, a one-part program of
    // Textured in use, shows.
    void SetPart(unsigned program, const float part[4]);

private:
    unsigned Make(int index, bool textured, EGLPlainSource colour, EGLPlainSource alpha, bool points = false,
                  bool onePart = false, bool shifted = false);
    // Quads 0..8, untextured 9, points 10..18, points of one part 19..27,
    // shifted points of one part 28..36.
    std::array<unsigned, 37> p_programs{};
    std::array<bool, 37> p_tried{};
    std::array<int, 37> p_partAt{};  // u_part's location in a one-part program
};

// How a square drawn as a point carries a move clear of pixel centres to
// the one-part program without a varying of its own (each varying costs the
// rasteriser's set-up of every point): the move along x and along y, whole
// numbers of kUnit of the side each, goes packed into one number of the
// vertex, which the vertex program puts into the point's depth and the
// fragment program reads back from the window depth. Packed, a number below
// 2^20: exact in a float, and window depths 2^-20 apart cannot be taken for
// one another.
namespace GLPointShift {
// A shift unit as a fraction of the side.
constexpr double kUnit = 1.0 / 65536;
// The largest shift either way, in units.
constexpr int kMost = 511;
// The packed shift of kx and ky units (each within kMost).
constexpr float Pack(int kx, int ky) { return static_cast<float>((kx + 512) * 1024 + (ky + 512)); }
// The units along x and along y of a packed shift.
inline void Unpack(float packed, int& kx, int& ky) {
    const auto p = static_cast<int32_t>(packed);
    kx = p / 1024 - 512, ky = p % 1024 - 512;
}
// No shift.
constexpr float kNone = Pack(0, 0);
}  // namespace GLPointShift
