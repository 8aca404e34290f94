#pragma once
// The device's batch: consecutive primitives that share the states, the
// texture and the vertex layout, gathered to go to GL as one draw (see
// GL_Device.h for when one ends). Besides the vertices it knows what all of
// its primitives have in common, which lets GL draw them in a cheaper way
// that gives the same pixels.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/gl/D3D_Types.h"

class TD3DTexture;

// What the primitives of a batch are.
enum class EBatchKind : uint8_t {
    None,        // no batch is open
    Points,      // GL points, one vertex each
    Lines,       // GL lines, two vertices each
    Triangles,   // GL triangles, three indices each (quads as two)
    RectPoints,  // upright squares drawn as points (RPointVertex)
};

// What holds for every primitive of a batch. A draw that knows nothing
// claims none of it.
struct RBatchTraits {
    // Every vertex colour is opaque white: a product of texture and colour
    // is the texture itself.
    bool white = false;
    // Every primitive has one colour: flat and smooth shading look the same.
    bool flat = false;
    // Every quad and point is an upright rectangle that puts each pixel
    // centre on a texel centre, one texel to a pixel: filtering would give
    // each pixel its own texel, so the batch is sampled without it.
    bool exact = false;
    // Every point shows one part of its texture (the plain program takes it
    // as a uniform then).
    bool onePart = false;
};

// A square drawn as a point: its centre, colour, the texture's part (top-left
// to bottom-right) and its side in target pixels.
struct RPointVertex {
    float x, y, z;
    uint32_t color;
    float u0, v0, u1, v1;
    float size;
};

// An allocator whose vectors grow without filling what they add: the batch
// writes every vertex and index it takes, so it grows first and writes
// straight into the room.
template <class T>
struct RUnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = RUnfilledAllocator<U>;
    };
    RUnfilledAllocator() = default;
    template <class U>
    RUnfilledAllocator(const RUnfilledAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
    }
};

// The states a batch was made under.
struct RBatchStates {
    std::array<uint32_t, D3DRS_COUNT> rs{};
    std::array<uint32_t, D3DTSS_COUNT> tss{};
    TD3DTexture* texture = nullptr;
    uint32_t fvf = 0;
};

struct RBatch {
    EBatchKind kind = EBatchKind::None;
    // The vertex layout, the bytes from one vertex to the next, and the
    // number of vertices.
    uint32_t fvf = 0, stride = 0, count = 0;
    RBatchTraits traits;
    // A batch of points whose texture is not filtered.
    bool unfiltered = false;
    // Vertices as the caller laid them out, and indices that turn strips and
    // fans into lists.
    std::vector<uint8_t, RUnfilledAllocator<uint8_t>> verts;
    std::vector<uint32_t, RUnfilledAllocator<uint32_t>> index;
    // The states the batch was made under, kept when a setter changed the
    // current ones since.
    RBatchStates states;
    bool kept = false;

    bool Empty() const { return count == 0; }
    // Adds the colours of `n` vertices at `bytes` (`stride` apart, making
    // primitives of `group` vertices each) to the white and flat traits.
    void NoteColours(const uint8_t* bytes, uint32_t n, uint32_t stride, uint32_t group);
    // NoteColours for the four corners of one quad, inline.
    void NoteQuadColours(const uint8_t* bytes, uint32_t stride) {
        if (!(fvf & D3DFVF_DIFFUSE) || (!traits.white && !traits.flat)) return;
        const uint8_t* c = bytes + ((fvf & D3DFVF_NORMAL) ? 24 : 12);
        uint32_t v[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&v[k], c + k * stride, 4);
        traits.white = traits.white && (v[0] & v[1] & v[2] & v[3]) == 0xFFFFFFFFu;
        traits.flat = traits.flat && v[1] == v[0] && v[2] == v[0] && v[3] == v[0];
    }
    // Empties it after its draw.
    void Clear();
};
