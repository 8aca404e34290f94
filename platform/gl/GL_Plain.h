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
    // SetPart instead.
    unsigned Textured(EGLPlainSource colour, EGLPlainSource alpha, bool points = false, bool onePart = false);
    unsigned Untextured();
    // The part (u0, v0, u1, v1) that `program`, a one-part program of
    // Textured in use, shows.
    void SetPart(unsigned program, const float part[4]);

private:
    unsigned Make(int index, bool textured, EGLPlainSource colour, EGLPlainSource alpha, bool points = false,
                  bool onePart = false);
    // Quads 0..8, untextured 9, points 10..18, points of one part 19..27.
    std::array<unsigned, 28> p_programs{};
    std::array<bool, 28> p_tried{};
    std::array<int, 28> p_partAt{};  // u_part's location in a one-part program
};
