#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gl/GL_Device.h"
#include "platform/gl/GL_DeviceParts.h"
#include "platform/gl/GL_Pixels.h"

using namespace GLDevice;

namespace {
bool TurnedOffCentres(const RPixelMap& m, const uint8_t* const v[4]);

// The six indices of a quad's two triangles, its corners from b on.
inline void QuadIndices(uint32_t* out, uint32_t b) {
    out[0] = b + 1, out[1] = b + 2, out[2] = b;
    out[3] = b + 2, out[4] = b + 3, out[5] = b;
}
}  // namespace

void TD3DDevice::OpenBatchAnew(EBatchKind kind, uint32_t stride, bool exact) {
    if (d_batch.kept) {
        // States changed since the batch began: it goes on when they are
        // back where they were.
        if (BatchStateIsCurrent()) d_batch.kept = false;
        else Flush();
    }
    if (d_batch.count && (kind != d_batch.kind || d_fvf != d_batch.fvf || stride != d_batch.stride)) Flush();
    if (d_batch.count > (1u << 20)) Flush();
    if (!d_batch.count) d_batch.traits = {true, true, true, false};
    d_batch.traits.exact = d_batch.traits.exact && exact;
    d_batch.kind = kind;
    d_batch.fvf = d_fvf;
    d_batch.stride = stride;
}

void RBatch::NoteColours(const uint8_t* bytes, uint32_t n, uint32_t stride, uint32_t group) {
    if (!(fvf & D3DFVF_DIFFUSE) || (!traits.white && !traits.flat)) return;  // without colours GL's is white
    const uint8_t* c = bytes + ((fvf & D3DFVF_NORMAL) ? 24 : 12);
    uint32_t all = 0xFFFFFFFFu;
    bool flat = true;
    if (group == 4 && n % 4 == 0) {
        // Quads, the corners of each at once.
        for (uint32_t q = 0; q < n; q += 4, c += 4 * stride) {
            uint32_t v[4];
            for (int k = 0; k < 4; ++k) std::memcpy(&v[k], c + k * stride, 4);
            all &= v[0] & v[1] & v[2] & v[3];
            flat &= (v[1] == v[0]) & (v[2] == v[0]) & (v[3] == v[0]);
        }
    } else {
        for (uint32_t p = 0; p < n; p += group) {
            // Each primitive's vertices against its first one.
            uint32_t first;
            std::memcpy(&first, c, 4);
            for (uint32_t k = 0, end = std::min(group, n - p); k < end; ++k, c += stride) {
                uint32_t v;
                std::memcpy(&v, c, 4);
                all &= v;
                flat &= v == first;
            }
        }
    }
    traits.white = traits.white && all == 0xFFFFFFFFu;
    traits.flat = traits.flat && flat;
}

void RBatch::Clear() {
    verts.clear();
    index.clear();
    count = 0;
    kind = EBatchKind::None;
}

void TD3DDevice::AddPrimitives(D3DPRIMITIVETYPE type, uint32_t count, const uint8_t* bytes, uint32_t stride) {
    const EBatchKind kind = type == D3DPT_POINTLIST   ? EBatchKind::Points
                            : type <= D3DPT_LINESTRIP ? EBatchKind::Lines
                                                      : EBatchKind::Triangles;
    const uint32_t n = VertexCount(type, count);
    // Without perspective the device places the geometry (GL_Pixels.h).
    // Lit points and lines stay GL's: lighting each corner of their quads
    // where it lies would light them unlike their vertices.
    if (PixelMap().affine) {
        const bool lit = d_rs[D3DRS_LIGHTING] != 0;
        if (type == D3DPT_POINTLIST && !lit) {
            DrawPointsAsQuads(bytes, count, stride);
            return;
        }
        if (kind == EBatchKind::Lines && !lit) {
            DrawLinesAsQuads(type, bytes, count, stride);
            return;
        }
        // A fan of two triangles has the indices of a quad. Most drawn
        // turned have no corner on a centre: they go as they are, found out
        // before anything else.
        if (n == 4 && type == D3DPT_TRIANGLEFAN) {
            const uint8_t* const v[4] = {bytes, bytes + stride, bytes + 2 * stride, bytes + 3 * stride};
            if (TurnedOffCentres(PixelMap(), v)) {
                AddQuad(bytes, stride);
                return;
            }
        }
        if (kind == EBatchKind::Triangles) bytes = PlaceTriangles(type, bytes, n, stride);
        if (bytes == d_placed.data() && n == 4 && type != D3DPT_TRIANGLELIST) {
            AddQuads(static_cast<uint32_t>(d_placed.size() / (4 * static_cast<std::size_t>(stride))), bytes, stride,
                     false);
            return;
        }
        if (n == 4 && type == D3DPT_TRIANGLEFAN) {
            AddQuads(1, bytes, stride, false);
            return;
        }
    }
    OpenBatch(kind, stride, false);
    const uint32_t base = d_batch.count;
    d_batch.verts.insert(d_batch.verts.end(), bytes, bytes + static_cast<std::size_t>(n) * stride);
    d_batch.NoteColours(bytes, n, stride, n);  // a call of one colour throughout
    d_batch.count += n;
    auto& ix = d_batch.index;
    const std::size_t i0 = ix.size();
    switch (type) {
    case D3DPT_POINTLIST:
    case D3DPT_LINELIST:
    case D3DPT_TRIANGLELIST: {
        ix.resize(i0 + n);
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < n; ++i) out[i] = base + i;
        break;
    }
    case D3DPT_LINESTRIP: {
        ix.resize(i0 + 2 * static_cast<std::size_t>(count));
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = base + i;
            *out++ = base + i + 1;
        }
        break;
    }
    case D3DPT_TRIANGLESTRIP: {
        // Every second triangle turned back, so that all face one way; each
        // begins with the vertex that flat shading takes its colour from.
        ix.resize(i0 + 3 * static_cast<std::size_t>(count));
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = base + i;
            *out++ = base + i + ((i & 1) ? 2 : 1);
            *out++ = base + i + ((i & 1) ? 1 : 2);
        }
        break;
    }
    case D3DPT_TRIANGLEFAN: {
        ix.resize(i0 + 3 * static_cast<std::size_t>(count));
        uint32_t* out = ix.data() + i0;
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = base + i + 1;
            *out++ = base + i + 2;
            *out++ = base;
        }
        break;
    }
    }
}

bool TD3DDevice::QuadsMayJoinExact(uint32_t stride) const {
    return !d_batch.count || d_batch.traits.exact || d_batch.kept || d_batch.kind != EBatchKind::Triangles ||
           d_batch.stride != stride || d_batch.fvf != d_fvf;
}

void TD3DDevice::PlaceAndAddQuads(uint32_t quads, const uint8_t* data, uint32_t stride) {
    // Exact rectangles have their edges half a pixel from pixel centres,
    // where placing leaves them as they are.
    if (QuadsMayJoinExact(stride) && QuadsExact(data, quads, stride)) {
        AddQuads(quads, data, stride, false, true);
        return;
    }
    const uint8_t* bytes = PlaceQuads(data, quads, stride);
    if (bytes == d_placed.data())
        quads = static_cast<uint32_t>(d_placed.size() / (4 * static_cast<std::size_t>(stride)));
    AddQuads(quads, bytes, stride, true);
}

void TD3DDevice::AddQuad(const uint8_t* bytes, uint32_t stride) {
    OpenBatch(EBatchKind::Triangles, stride, false);
    const uint32_t b = d_batch.count;
    d_batch.verts.insert(d_batch.verts.end(), bytes, bytes + 4 * static_cast<std::size_t>(stride));
    d_batch.NoteQuadColours(bytes, stride);
    d_batch.count += 4;
    const std::size_t i0 = d_batch.index.size();
    d_batch.index.resize(i0 + 6);
    QuadIndices(d_batch.index.data() + i0, b);
}

void TD3DDevice::AddQuads(uint32_t quads, const uint8_t* bytes, uint32_t stride, bool checkExact, bool exact) {
    // Split as the batch would split that many separate fans.
    constexpr uint32_t kRun = 1u << 16;
    // Quads that may join an exact batch (or begin one) are checked.
    const bool mayJoinExact = !exact && checkExact && QuadsMayJoinExact(stride);
    while (quads > 0) {
        const uint32_t run = std::min(quads, kRun);
        OpenBatch(EBatchKind::Triangles, stride, exact || (mayJoinExact && QuadsExact(bytes, run, stride)));
        const uint32_t base = d_batch.count;
        const std::size_t size = static_cast<std::size_t>(4 * run) * stride;
        d_batch.verts.insert(d_batch.verts.end(), bytes, bytes + size);
        d_batch.NoteColours(bytes, 4 * run, stride, 4);
        d_batch.count += 4 * run;
        const std::size_t i0 = d_batch.index.size();
        d_batch.index.resize(i0 + 6 * static_cast<std::size_t>(run));
        uint32_t* out = d_batch.index.data() + i0;
        for (uint32_t q = 0; q < run; ++q, out += 6) QuadIndices(out, base + 4 * q);
        bytes += size;
        quads -= run;
    }
}

namespace {

// Where a vertex layout keeps its colour and texture coordinates (none:
// kNone).
constexpr uint32_t kNone = ~0u;
struct RAttribs {
    uint32_t colour = kNone, tex = kNone;
    bool depth = true;  // false: the corners share one depth, which Blend leaves as it is
};
RAttribs AttribsOf(uint32_t fvf) {
    RAttribs a;
    uint32_t off = (fvf & D3DFVF_NORMAL) ? 24 : 12;
    if (fvf & D3DFVF_DIFFUSE) a.colour = off, off += 4;
    if (fvf & D3DFVF_TEX1) a.tex = off;
    return a;
}

float GetFloat(const uint8_t* v, uint32_t off) {
    float f;
    std::memcpy(&f, v + off, 4);
    return f;
}
void SetFloat(uint8_t* v, uint32_t off, float f) { std::memcpy(v + off, &f, 4); }

// The depth, colour and texture coordinates of `out` from the corners `c`
// of a quad at the fractions (s, t) across it: c[0] at (0, 0), c[1] at (1, 0),
// c[2] at (1, 1), c[3] at (0, 1). Colour channels are kept to their range.
// Attributes left out of `a` keep what `out` holds.
void Blend(uint8_t* out, const uint8_t* const c[4], double s, double t, RAttribs a) {
    const double w[4] = {(1 - s) * (1 - t), s * (1 - t), s * t, (1 - s) * t};
    if (a.depth) {
        double z = 0;
        for (int i = 0; i < 4; ++i) z += w[i] * GetFloat(c[i], 8);
        SetFloat(out, 8, static_cast<float>(z));
    }
    if (a.colour != kNone) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            double v = 0;
            for (int i = 0; i < 4; ++i) v += w[i] * c[i][a.colour + ch];
            out[a.colour + ch] = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
        }
    }
    if (a.tex != kNone) {
        for (uint32_t k = 0; k < 8; k += 4) {
            double v = 0;
            for (int i = 0; i < 4; ++i) v += w[i] * GetFloat(c[i], a.tex + k);
            SetFloat(out, a.tex + k, static_cast<float>(v));
        }
    }
}

// Whether the corners (x, y), in order round a quad, make an upright
// rectangle with room inside: 0 when its first side runs along x, 1 when
// along y, -1 when it is no such rectangle.
int UprightOrder(const float x[4], const float y[4]) {
    if (x[0] == x[2] || y[0] == y[2]) return -1;
    if (y[0] == y[1] && y[2] == y[3] && x[0] == x[3] && x[1] == x[2]) return 0;
    if (x[0] == x[1] && x[2] == x[3] && y[0] == y[3] && y[1] == y[2]) return 1;
    return -1;
}

void LoadCorners(const uint8_t* const v[4], float x[4], float y[4], float z[4]) {
    for (int i = 0; i < 4; ++i) x[i] = GetFloat(v[i], 0), y[i] = GetFloat(v[i], 4), z[i] = GetFloat(v[i], 8);
}

// Whether the quad of corners `v` is no upright rectangle and has no corner
// on a pixel centre: PlaceQuad leaves it as it is. Most quads drawn turned
// end there, so this comes without the rest of PlaceQuad.
inline bool TurnedOffCentres(const RPixelMap& m, const uint8_t* const v[4]) {
    if (m.upright) {
        float x[4], y[4];
        for (int i = 0; i < 4; ++i) x[i] = GetFloat(v[i], 0), y[i] = GetFloat(v[i], 4);
        if (UprightOrder(x, y) >= 0) return false;
    }
    return GLPixels::CornersOffCentres(m, v);
}

}  // namespace

// Appends to `dst` the quads to draw for the quad of corners `v` (in order
// round it): an upright rectangle with edges near pixel centres with its
// edges on pixel boundaries (in pieces where its colours need them, see
// GLPixels::AxisSpans), each corner with the colour and texture coordinates the
// rectangle has there; any other quad with its vertices off the pixel
// centres they lie on. Corners go round each quad as in `v`. Unchanged,
// with nothing appended, when the quad goes as it is; Empty, with nothing
// appended, for an upright rectangle that holds no pixel centre once its
// edges are clear of them: no driver draws anything of it, and it costs a
// software rasteriser two set-ups.
enum class EPlaced { Unchanged, Placed, Empty };
static EPlaced PlaceQuad(const RPixelMap& m, const uint8_t* const v[4], std::vector<uint8_t>& dst, uint32_t stride,
                         RAttribs attribs) {
    float x[4], y[4], z[4];
    LoadCorners(v, x, y, z);
    const int order = m.upright ? UprightOrder(x, y) : -1;
    if (order >= 0) {
        const double xa = x[0], xb = x[2], ya = y[0], yb = y[2];
        const double pa = m.xx * xa + m.x0, pb = m.xx * xb + m.x0, qa = m.yy * ya + m.y0, qb = m.yy * yb + m.y0;
        // Most rectangles have no edge near a centre: one pass finds out.
        const double edges[4] = {pa, pb, qa, qb};
        if (!GLPixels::AnyWithin(edges, GLPixels::kSubpixelStep)) {
            if (GLPixels::NoCentreBetween(pa, pb) || GLPixels::NoCentreBetween(qa, qb)) return EPlaced::Empty;
            if (pa == pa && pb == pb && qa == qa && qb == qb) return EPlaced::Unchanged;  // not a NaN among them
        }
        const double spa = GLPixels::SafeEdge(pa), spb = GLPixels::SafeEdge(pb);
        const double sqa = GLPixels::SafeEdge(qa), sqb = GLPixels::SafeEdge(qb);
        if (GLPixels::NoCentreBetween(spa, spb) || GLPixels::NoCentreBetween(sqa, sqb)) return EPlaced::Empty;
        if (spa == pa && spb == pb && sqa == qa && sqb == qb) return EPlaced::Unchanged;
        // The corners as (0, 0), (1, 0), (1, 1), (0, 1) of the rectangle.
        const uint8_t* const c[4] = {v[0], order == 0 ? v[1] : v[3], v[2], order == 0 ? v[3] : v[1]};
        bool colours = false;
        if (attribs.colour != kNone)
            for (int i = 1; i < 4; ++i)
                colours = colours || std::memcmp(c[i] + attribs.colour, c[0] + attribs.colour, 4);
        // A colour or depth the corners share is the one each piece's corner
        // takes from v[0] (the weights sum to 1 to well within a rounding).
        RAttribs blended = attribs;
        if (!colours) blended.colour = kNone;
        blended.depth = !(z[1] == z[0] && z[2] == z[0] && z[3] == z[0]);
        GLPixels::RSpan xs[3], ys[3];
        const int nx = GLPixels::AxisSpans(pa, pb, spa, spb, colours, xs),
                  ny = GLPixels::AxisSpans(qa, qb, sqa, sqb, colours, ys);
        // Edges that stay keep their very coordinates.
        auto vx = [&](double p) { return p == pa ? xa : p == pb ? xb : (p - m.x0) / m.xx; };
        auto vy = [&](double q) { return q == qa ? ya : q == qb ? yb : (q - m.y0) / m.yy; };
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                const GLPixels::RSpan& sx = xs[i];
                const GLPixels::RSpan& sy = ys[j];
                // Round the piece as the rectangle goes round: along x
                // first (order 0) or along y.
                const bool toX[4] = {false, order == 0, true, order != 0};
                const bool toY[4] = {false, order != 0, true, order == 0};
                const std::size_t base = dst.size();
                dst.resize(base + 4 * static_cast<std::size_t>(stride));
                for (int k = 0; k < 4; ++k) {
                    uint8_t* o = dst.data() + base + k * stride;
                    std::memcpy(o, v[0], stride);
                    SetFloat(o, 0, static_cast<float>(vx(toX[k] ? sx.to : sx.from)));
                    SetFloat(o, 4, static_cast<float>(vy(toY[k] ? sy.to : sy.from)));
                    Blend(o, c, toX[k] ? sx.sTo : sx.sFrom, toY[k] ? sy.sTo : sy.sFrom, blended);
                }
            }
        return EPlaced::Placed;
    }
    // Few quads have a corner on a centre: one pass without branches finds
    // out, and the rest go as they are.
    double c[8];  // x then y of each corner in target pixels
    GLPixels::MapCorners(m, x, y, z, c);
    if (!GLPixels::AnyWithin(c, GLPixels::kOnCentre)) return EPlaced::Unchanged;
    const double* cx = c;
    const double* cy = c + 4;
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        double px = cx[i], py = cy[i];
        const double ox = px, oy = py;
        GLPixels::NudgeVertex(px, py);
        double nx = x[i], ny = y[i];
        if ((px != ox || py != oy) && m.Invert(px, py, z[i], nx, ny)) moved = true;
        x[i] = static_cast<float>(nx), y[i] = static_cast<float>(ny);
    }
    if (!moved) return EPlaced::Unchanged;
    const std::size_t base = dst.size();
    dst.resize(base + 4 * static_cast<std::size_t>(stride));
    for (int i = 0; i < 4; ++i) {
        uint8_t* o = dst.data() + base + i * stride;
        std::memcpy(o, v[i], stride);
        SetFloat(o, 0, x[i]);
        SetFloat(o, 4, y[i]);
    }
    return EPlaced::Placed;
}

// What PlaceQuad makes of the quad of corners (x0, y0), (x1, y0), (x1, y1),
// (x0, y1) where its first checks decide it, with the same arithmetic:
// Unchanged or Empty; Placed where only PlaceQuad can tell (pieces to make,
// a map that is not upright, a NaN, no room inside).
static EPlaced RectFate(const RPixelMap& m, float x0, float y0, float x1, float y1) {
    // PlaceQuad's upright rectangles (UprightOrder 0).
    if (!m.upright || !(x0 == x0 && x1 == x1 && y0 == y0 && y1 == y1) || x0 == x1 || y0 == y1) return EPlaced::Placed;
    const double pa = m.xx * x0 + m.x0, pb = m.xx * x1 + m.x0, qa = m.yy * y0 + m.y0, qb = m.yy * y1 + m.y0;
    const double edges[4] = {pa, pb, qa, qb};
    if (!GLPixels::AnyWithin(edges, GLPixels::kSubpixelStep)) {
        if (GLPixels::NoCentreBetweenEither(GLPixels::RTwo{pa, qa}, GLPixels::RTwo{pb, qb})) return EPlaced::Empty;
        if (pa == pa && pb == pb && qa == qa && qb == qb) return EPlaced::Unchanged;
    }
    const double spa = GLPixels::SafeEdge(pa), spb = GLPixels::SafeEdge(pb);
    const double sqa = GLPixels::SafeEdge(qa), sqb = GLPixels::SafeEdge(qb);
    if (GLPixels::NoCentreBetween(spa, spb) || GLPixels::NoCentreBetween(sqa, sqb)) return EPlaced::Empty;
    if (spa == pa && spb == pb && sqa == qa && sqb == qb) return EPlaced::Unchanged;
    return EPlaced::Placed;
}

// The quads to draw: `bytes` itself, or d_placed (its size telling how many).
const uint8_t* TD3DDevice::PlaceQuads(const uint8_t* bytes, uint32_t quads, uint32_t stride) {
    const RPixelMap& m = PixelMap();
    if (!m.affine) return bytes;
    const RAttribs attribs = AttribsOf(d_fvf);
    const std::size_t quadBytes = 4 * static_cast<std::size_t>(stride);
    bool copied = false;
    for (uint32_t q = 0; q < quads; ++q) {
        const uint8_t* at = bytes + q * quadBytes;
        const uint8_t* const v[4] = {at, at + stride, at + 2 * stride, at + 3 * stride};
        if (!copied) {
            d_placed.clear();
            if (PlaceQuad(m, v, d_placed, stride, attribs) == EPlaced::Unchanged) continue;
            // The quads before, then this one's.
            d_placed.insert(d_placed.begin(), bytes, at);
            copied = true;
        } else if (PlaceQuad(m, v, d_placed, stride, attribs) == EPlaced::Unchanged) {
            d_placed.insert(d_placed.end(), at, at + quadBytes);
        }
    }
    return copied ? d_placed.data() : bytes;
}

// Two triangles making a quad (a fan of two, a strip of two) come back as
// quads in d_placed, their corners round each.
const uint8_t* TD3DDevice::PlaceTriangles(D3DPRIMITIVETYPE type, const uint8_t* bytes, uint32_t n, uint32_t stride) {
    const RPixelMap& m = PixelMap();
    if (!m.affine) return bytes;
    if (n == 4 && (type == D3DPT_TRIANGLEFAN || type == D3DPT_TRIANGLESTRIP)) {
        // Round the quad as a fan has them, crosswise as a strip does.
        const bool fan = type == D3DPT_TRIANGLEFAN;
        const uint8_t* const v[4] = {bytes, bytes + stride, bytes + (fan ? 2 : 3) * stride,
                                     bytes + (fan ? 3 : 2) * stride};
        d_placed.clear();
        return PlaceQuad(m, v, d_placed, stride, AttribsOf(d_fvf)) != EPlaced::Unchanged ? d_placed.data() : bytes;
    }
    // The hub of a fan that closes round it lies inside the shape: every
    // driver covers a centre there once, by one of the triangles, and the
    // hub's own colour stays on its pixel.
    const bool closedFan = type == D3DPT_TRIANGLEFAN && n > 3 &&
                           std::memcmp(bytes + stride, bytes + static_cast<std::size_t>(n - 1) * stride, 12) == 0;
    bool copied = false;
    for (uint32_t i = closedFan ? 1 : 0; i < n; ++i) {
        const uint8_t* v = bytes + static_cast<std::size_t>(i) * stride;
        const double x = GetFloat(v, 0), y = GetFloat(v, 4), z = GetFloat(v, 8);
        double px = m.X(x, y, z), py = m.Y(x, y, z);
        // Few vertices lie on a centre: one test finds out.
        const double p[2] = {px, py};
        if (!GLPixels::AnyWithin(p, GLPixels::kOnCentre)) continue;
        const double ox = px, oy = py;
        GLPixels::NudgeVertex(px, py);
        double nx = x, ny = y;
        if ((px == ox && py == oy) || !m.Invert(px, py, z, nx, ny)) continue;
        if (!copied) {
            d_placed.assign(bytes, bytes + static_cast<std::size_t>(n) * stride);
            copied = true;
        }
        uint8_t* o = d_placed.data() + static_cast<std::size_t>(i) * stride;
        SetFloat(o, 0, static_cast<float>(nx));
        SetFloat(o, 4, static_cast<float>(ny));
    }
    return copied ? d_placed.data() : bytes;
}

namespace {

// The corners of a quad of target pixels turned the way the cull mode keeps
// (points and lines are never culled): clockwise on the screen unless
// clockwise faces are the ones culled.
void TurnForCulling(double x[4], double y[4], double t[4], uint32_t cull) {
    const double cross = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    const bool clockwise = cross > 0;  // rows grow downwards
    if (clockwise == (cull != D3DCULL_CW)) return;
    std::swap(x[1], x[3]);
    std::swap(y[1], y[3]);
    std::swap(t[1], t[3]);
}

}  // namespace

void TD3DDevice::DrawPointsAsQuads(const uint8_t* bytes, uint32_t count, uint32_t stride) {
    const RPixelMap& m = d_pixelMap;
    d_made.resize(4 * static_cast<std::size_t>(count) * stride);
    uint32_t quads = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = bytes + static_cast<std::size_t>(i) * stride;
        const double x = GetFloat(v, 0), y = GetFloat(v, 4), z = GetFloat(v, 8);
        const double px = GLPixels::PointPixel(m.X(x, y, z)), py = GLPixels::PointPixel(m.Y(x, y, z));
        double cx[4] = {px - 0.5, px + 0.5, px + 0.5, px - 0.5}, cy[4] = {py - 0.5, py - 0.5, py + 0.5, py + 0.5};
        double t[4] = {};
        TurnForCulling(cx, cy, t, d_rs[D3DRS_CULLMODE]);
        uint8_t* out = d_made.data() + 4 * static_cast<std::size_t>(quads) * stride;
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            double nx = 0, ny = 0;
            ok = m.Invert(cx[k], cy[k], z, nx, ny);
            std::memcpy(out + k * stride, v, stride);
            SetFloat(out + k * stride, 0, static_cast<float>(nx));
            SetFloat(out + k * stride, 4, static_cast<float>(ny));
        }
        if (ok) ++quads;
    }
    AddQuads(quads, d_made.data(), stride, false);
}

void TD3DDevice::DrawLinesAsQuads(D3DPRIMITIVETYPE type, const uint8_t* bytes, uint32_t count, uint32_t stride) {
    const RPixelMap& m = d_pixelMap;
    const RAttribs attribs = AttribsOf(d_fvf);
    d_made.clear();
    uint32_t quads = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = bytes + static_cast<std::size_t>(type == D3DPT_LINELIST ? 2 * i : i) * stride;
        const uint8_t* b = a + stride;
        const double ax = GetFloat(a, 0), ay = GetFloat(a, 4), az = GetFloat(a, 8);
        const double bx = GetFloat(b, 0), by = GetFloat(b, 4), bz = GetFloat(b, 8);
        GLPixels::LinePixels(m.X(ax, ay, az), m.Y(ax, ay, az), m.X(bx, by, bz), m.Y(bx, by, bz), d_lineQuads);
        const uint8_t* const ends[4] = {a, b, b, a};
        for (GLPixels::RPixelQuad& q : d_lineQuads) {
            TurnForCulling(q.x, q.y, q.t, d_rs[D3DRS_CULLMODE]);
            d_made.resize(4 * static_cast<std::size_t>(quads + 1) * stride);
            uint8_t* out = d_made.data() + 4 * static_cast<std::size_t>(quads) * stride;
            bool ok = true;
            for (int k = 0; k < 4 && ok; ++k) {
                const double z = az + (bz - az) * q.t[k];
                double nx = 0, ny = 0;
                ok = m.Invert(q.x[k], q.y[k], z, nx, ny);
                uint8_t* o = out + k * stride;
                std::memcpy(o, a, stride);
                SetFloat(o, 0, static_cast<float>(nx));
                SetFloat(o, 4, static_cast<float>(ny));
                SetFloat(o, 8, static_cast<float>(z));
                Blend(o, ends, q.t[k], 0, attribs);  // from the start's values to the end's
            }
            if (ok) ++quads;
        }
    }
    AddQuads(quads, d_made.data(), stride, false);
}

// Whether rectangles can go to GL as points under the stored states: the
// plain program draws them and nothing culls their quads by their turn.
// `unfiltered`: the texture is not filtered. A point works out its texture
// coordinates in another way than a quad's two triangles, so a coordinate
// may differ in its last bits: filtered, that moves a weight by a 256th at
// most; unfiltered, a pixel centre on the boundary of two texels could take
// the other one, so only squares whose texel edges lie on pixel edges go.
bool TD3DDevice::PointsPossible(bool& unfiltered) {
    if (!d_gl.squaresAsPoints || d_programOn || d_fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) || !d_texture)
        return false;
    if (d_rs[D3DRS_CULLMODE] != D3DCULL_NONE) return false;
    unfiltered = FilterMode(d_tss[D3DTSS_MAGFILTER]) != GL_LINEAR || FilterMode(d_tss[D3DTSS_MINFILTER]) != GL_LINEAR;
    MakeCurrent();
    return PlainProgram({}, true) != 0;
}

const RPixelMap& TD3DDevice::PixelMap() {
    if (!d_pixelMapKnown) {
        d_pixelMap = GL_PixelMap(d_world, d_view, d_proj, d_viewport);
        d_pixelMapKnown = true;
    }
    return d_pixelMap;
}

// A corner of a rectangle drawn as a quad.
using RQuadVertex = TD3DQuadVertex;

// Whether the upright rectangle (x0, y0)..(x1, y1) showing texture
// coordinates (u0, v0)..(u1, v1) of the filtered texture puts every pixel
// centre on a texel centre, one texel to a pixel.
bool TD3DDevice::RectExact(double x0, double y0, double x1, double y1, double u0, double v0, double u1,
                           double v1) const {
    const RPixelMap& m = d_pixelMap;
    return m.square &&
           GLPixels::PixelCentresOnTexelCentres(m.xx * x0 + m.x0, (x1 - x0) * m.xx, u0, u1, d_texture->Width()) &&
           GLPixels::PixelCentresOnTexelCentres(m.yy * y0 + m.y0, (y1 - y0) * m.yy, v0, v1, d_texture->Height());
}

bool TD3DDevice::ExactPossible() {
    if (d_fvf != (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) || !d_texture ||
        (FilterMode(d_tss[D3DTSS_MAGFILTER]) != GL_LINEAR && FilterMode(d_tss[D3DTSS_MINFILTER]) != GL_LINEAR))
        return false;
    return d_gl.exactUnfiltered && PixelMap().square;
}

bool TD3DDevice::QuadExact(const uint8_t* bytes, uint32_t stride) const {
    RQuadVertex c[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&c[i], bytes + i * static_cast<std::size_t>(stride), sizeof c[i]);
    // Corners top-left, top-right, bottom-right, bottom-left of an upright
    // rectangle, the texture upright in it.
    if (c[0].y != c[1].y || c[2].y != c[3].y || c[0].x != c[3].x || c[1].x != c[2].x || c[0].u != c[3].u ||
        c[1].u != c[2].u || c[0].v != c[1].v || c[2].v != c[3].v)
        return false;
    return RectExact(c[0].x, c[0].y, c[2].x, c[2].y, c[0].u, c[0].v, c[2].u, c[2].v);
}

bool TD3DDevice::QuadsExact(const uint8_t* bytes, uint32_t quads, uint32_t stride) {
    if (!ExactPossible()) return false;
    for (uint32_t q = 0; q < quads; ++q)
        if (!QuadExact(bytes + 4 * static_cast<std::size_t>(q) * stride, stride)) return false;
    return true;
}

void TD3DDevice::AddRectQuads(const TD3DRect* rects, uint32_t count) {
    // As PlaceAndAddQuads and AddQuads add the quads of the rectangles'
    // corners, but each quad goes straight into the batch once placed.
    constexpr uint32_t kStride = sizeof(RQuadVertex);
    constexpr std::size_t kQuadBytes = 4 * kStride;
    constexpr uint32_t kRun = 1u << 16;
    const RPixelMap& m = PixelMap();
    const RAttribs attribs = AttribsOf(d_fvf);
    // Quads that may join an exact batch (or begin one) are checked, each as
    // it goes in, until one is not exact. An exact rectangle has its edges
    // half a pixel from centres, where placing leaves it as it is.
    const bool mayJoinExact = QuadsMayJoinExact(kStride) && ExactPossible();
    while (count > 0) {
        const uint32_t run = std::min(count, kRun);
        OpenBatch(EBatchKind::Triangles, kStride, true);
        bool exact = mayJoinExact;
        auto& verts = d_batch.verts;
        auto& index = d_batch.index;
        // Room for a quad from each rectangle (one of one colour is placed
        // as one quad), grown where placing makes more.
        std::size_t at = verts.size(), ix = index.size();
        verts.resize(at + run * kQuadBytes);
        index.resize(ix + 6 * static_cast<std::size_t>(run));
        uint32_t base = d_batch.count, colours = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < run; ++i) {
            const TD3DRect& r = rects[i];
            // The exact check of the corners' quad, on the rectangle.
            const bool asIs = exact && RectExact(r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1);
            const EPlaced fate = asIs || !m.affine ? EPlaced::Unchanged : RectFate(m, r.x0, r.y0, r.x1, r.y1);
            if (fate == EPlaced::Empty) continue;
            const RQuadVertex c[4] = {{r.x0, r.y0, r.z, r.color, r.u0, r.v0},
                                      {r.x1, r.y0, r.z, r.color, r.u1, r.v0},
                                      {r.x1, r.y1, r.z, r.color, r.u1, r.v1},
                                      {r.x0, r.y1, r.z, r.color, r.u0, r.v1}};
            const auto* corners = reinterpret_cast<const uint8_t*>(c);
            const uint8_t* from = corners;
            std::size_t quads = 1;
            if (fate == EPlaced::Placed) {
                const uint8_t* const v[4] = {corners, corners + kStride, corners + 2 * kStride, corners + 3 * kStride};
                d_placed.clear();
                const EPlaced placed = PlaceQuad(m, v, d_placed, kStride, attribs);
                if (placed == EPlaced::Empty) continue;
                if (placed == EPlaced::Placed) from = d_placed.data(), quads = d_placed.size() / kQuadBytes;
            }
            for (std::size_t q = 0; q < quads && exact && !asIs; ++q) exact = QuadExact(from + q * kQuadBytes, kStride);
            if (at + quads * kQuadBytes > verts.size()) {
                verts.resize(at + (quads + run - i - 1) * kQuadBytes);
                index.resize(ix + 6 * (quads + run - i - 1));
            }
            if (from == corners) std::memcpy(verts.data() + at, c, sizeof c);
            else std::memcpy(verts.data() + at, from, quads * kQuadBytes);
            at += quads * kQuadBytes;
            uint32_t* out = index.data() + ix;
            for (std::size_t q = 0; q < quads; ++q, base += 4, out += 6) QuadIndices(out, base);
            ix += 6 * quads;
            colours &= r.color;  // every corner of every piece has it
        }
        verts.resize(at);
        index.resize(ix);
        d_batch.count = base;
        d_batch.traits.exact = d_batch.traits.exact && exact;
        d_batch.traits.white = d_batch.traits.white && colours == 0xFFFFFFFFu;
        rects += run;
        count -= run;
    }
}

void TD3DDevice::AddRects(uint32_t count, const TD3DRect* rects) {
    // Rectangles after quads that they could join go with them: drawing
    // turned and upright ones by turns costs no batch each. After points
    // under the same states nothing the choice rests on has changed (new
    // transforms or a new viewport end the batch).
    const bool open = d_batch.count && d_batch.fvf == d_fvf && (!d_batch.kept || BatchStateIsCurrent());
    const bool joinQuads = open && d_batch.kind == EBatchKind::Triangles && d_batch.stride == sizeof(RQuadVertex);
    bool unfiltered = d_batch.unfiltered;
    bool points = open && d_batch.kind == EBatchKind::RectPoints;
    if (!points && !joinQuads && PointsPossible(unfiltered)) points = PixelMap().square;
    if (!points) {
        AddRectQuads(rects, count);
        return;
    }
    const RPixelMap& m = d_pixelMap;
    const double texW = d_texture->Width(), texH = d_texture->Height();
    const double left = d_viewport.X, right = left + d_viewport.Width;
    const double top = d_viewport.Y, bottom = top + d_viewport.Height;
    const double maxSize = d_gl.maxPointSize;
    // A point is clipped by its centre and then drawn whole (the scissor
    // keeps it in the viewport): one whose centre lies outside goes as a
    // quad, unless none of it is inside (then it draws nothing either way,
    // and would only split the batch).
    auto outside = [&](const TD3DRect& r) {
        const double x0 = m.xx * r.x0 + m.x0, x1 = m.xx * r.x1 + m.x0;
        const double y0 = m.yy * r.y0 + m.y0, y1 = m.yy * r.y1 + m.y0;
        return std::max(x0, x1) < left - 1 || std::min(x0, x1) > right + 1 || std::max(y0, y1) < top - 1 ||
               std::min(y0, y1) > bottom + 1;
    };
    // Whether a square goes as a point: its side in target pixels into
    // `size`, and how far it moves into (sx, sy).
    auto asPoint = [&](const TD3DRect& r, float& size, double& sx, double& sy) {
        // Square to well below the rasteriser's 1/256 of a pixel (the
        // corners' own rounding differs from x to y).
        const double w = static_cast<double>(r.x1) - r.x0, h = static_cast<double>(r.y1) - r.y0;
        const double px = w * m.xx;
        if (!(w > 0) || std::abs(w - h) * m.xx > 1.0 / 1024) return false;
        if (!(px >= 1) || px > maxSize) return false;
        const double ex0 = m.xx * r.x0 + m.x0, ey0 = m.yy * r.y0 + m.y0;
        const double edges[4] = {ex0, ex0 + px, ey0, ey0 + px};
        const bool clear = GLPixels::AllClearOfSnapping(edges, g_subpixelStep);
        const double cx0 = m.xx * (0.5 * (static_cast<double>(r.x0) + r.x1)) + m.x0;
        const double cy0 = m.yy * (0.5 * (static_cast<double>(r.y0) + r.y1)) + m.y0;
        // The common square (edges clear, filtered) needs its centre inside.
        if (clear && !unfiltered) {
            sx = sy = 0;
            size = static_cast<float>(px);
            return cx0 > left + 1e-3 && cx0 < right - 1e-3 && cy0 > top + 1e-3 && cy0 < bottom - 1e-3;
        }
        // A point's edges are where its centre and size put them. The
        // binning software rasteriser (the only one points go to) breaks
        // ties on pixel centres by the top-left rule for points as for
        // triangles, and places other edges to its own step: a point gives
        // the pixels of the placed quad unless an edge lies within that step
        // of a centre, off it. Such a point moves clear of the centre, and
        // the texture with it (filtered: the weights stay those of each
        // pixel centre); where it cannot, a quad goes, placed by the device.
        if (clear) {
            sx = sy = 0;
        } else if (!GLPixels::ClearOfSnapping(edges[0], edges[1], g_subpixelStep, sx) ||
                   !GLPixels::ClearOfSnapping(edges[2], edges[3], g_subpixelStep, sy) ||
                   (unfiltered && (sx != 0 || sy != 0))) {
            return false;
        }
        const double cx = cx0 + sx, cy = cy0 + sy;
        // The rasteriser rounds the centre and the side to its step, each on
        // its own: an edge clear of centres by more than the step stays on
        // its side, but one on a centre keeps the rule for ties only where
        // there is nothing to round but the float error of the transforms
        // (a moved edge ends clear, so only unmoved ones can lie on centres).
        if (!clear && (GLPixels::OnCentre(edges[0]) || GLPixels::OnCentre(edges[1]) || GLPixels::OnCentre(edges[2]) ||
                       GLPixels::OnCentre(edges[3]))) {
            auto onStep = [](double v) {
                const double q = v / g_subpixelStep;
                return std::abs(q - GLPixels::Nearest(q)) < 1.0 / 16;
            };
            if (!onStep(cx) || !onStep(cy) || !onStep(0.5 * px)) return false;
        }
        if (!(cx > left + 1e-3 && cx < right - 1e-3 && cy > top + 1e-3 && cy < bottom - 1e-3)) return false;
        if (unfiltered && !(GLPixels::TexelEdgesOnPixelEdges(ex0, px, r.u0, r.u1, texW) &&
                            GLPixels::TexelEdgesOnPixelEdges(ey0, px, r.v0, r.v1, texH)))
            return false;
        size = static_cast<float>(px);
        return true;
    };
    // Each rectangle left out, added as a point, or kept back to go as a
    // quad. A quad kept back goes after the points that follow it as long as
    // it overlaps none of them (then the order cannot show), so that a few
    // squares that must go as quads do not each split the points.
    bool pointsOpen = open && d_batch.kind == EBatchKind::RectPoints;
    // While points are open the batch holds points alone, the last of them
    // this call's: each goes straight in, with room made for those left.
    // Their colours join the batch's traits when they end.
    uint32_t colours = 0xFFFFFFFFu;
    d_rectsBack.clear();
    struct RBox {
        double x0, y0, x1, y1;
    };
    // Where a rectangle may draw, in target pixels, a pixel wider all round.
    auto box = [&](const TD3DRect& r) {
        const double x0 = m.xx * r.x0 + m.x0, x1 = m.xx * r.x1 + m.x0;
        const double y0 = m.yy * r.y0 + m.y0, y1 = m.yy * r.y1 + m.y0;
        return RBox{std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    };
    constexpr std::size_t kMostBack = 32;
    RBox back[kMostBack];
    auto endPoints = [&] {
        if (!pointsOpen) return;
        d_batch.verts.resize(static_cast<std::size_t>(d_batch.count) * sizeof(RPointVertex));
        d_batch.traits.white = d_batch.traits.white && colours == 0xFFFFFFFFu;  // a point has one colour
        colours = 0xFFFFFFFFu;
    };
    auto sendQuads = [&] {
        if (d_rectsBack.empty()) return;
        endPoints();
        AddRectQuads(d_rectsBack.data(), static_cast<uint32_t>(d_rectsBack.size()));
        d_rectsBack.clear();
        pointsOpen = false;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const TD3DRect& r = rects[i];
        float size = 0;
        double sx = 0, sy = 0;
        // A point's centre lies inside the viewport: it is never outside.
        if (!asPoint(r, size, sx, sy)) {
            if (outside(r)) continue;
            if (d_rectsBack.size() == kMostBack) sendQuads();
            back[d_rectsBack.size()] = box(r);
            d_rectsBack.push_back(r);
            continue;
        }
        if (!d_rectsBack.empty()) {
            const RBox b = box(r);
            for (std::size_t k = 0; k < d_rectsBack.size(); ++k)
                if (b.x0 < back[k].x1 && back[k].x0 < b.x1 && b.y0 < back[k].y1 && back[k].y0 < b.y1) {
                    sendQuads();
                    break;
                }
        }
        if (!pointsOpen) {
            OpenBatch(EBatchKind::RectPoints, sizeof(RPointVertex), d_gl.exactUnfiltered);
            d_batch.unfiltered = unfiltered;
            pointsOpen = true;
        }
        if (d_batch.traits.exact)
            d_batch.traits.exact = !unfiltered && RectExact(r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1);
        RPointVertex v{0.5f * (r.x0 + r.x1), 0.5f * (r.y0 + r.y1), r.z, r.color, r.u0, r.v0, r.u1, r.v1, size};
        if (sx != 0 || sy != 0) {
            // Moved clear of a pixel centre: the part of the texture moves by
            // the same fraction of the side.
            const double du = (static_cast<double>(r.u1) - r.u0) / size, dv = (static_cast<double>(r.v1) - r.v0) / size;
            v.x = static_cast<float>(0.5 * (static_cast<double>(r.x0) + r.x1) + sx / m.xx);
            v.y = static_cast<float>(0.5 * (static_cast<double>(r.y0) + r.y1) + sy / m.yy);
            v.u0 = static_cast<float>(r.u0 + sx * du), v.u1 = static_cast<float>(r.u1 + sx * du);
            v.v0 = static_cast<float>(r.v0 + sy * dv), v.v1 = static_cast<float>(r.v1 + sy * dv);
        }
        const std::size_t at = static_cast<std::size_t>(d_batch.count) * sizeof v;
        if (at + sizeof v > d_batch.verts.size()) d_batch.verts.resize(at + (count - i) * sizeof v);
        std::memcpy(d_batch.verts.data() + at, &v, sizeof v);
        ++d_batch.count;
        colours &= r.color;
    }
    endPoints();
    sendQuads();
}

void TD3DDevice::Flush() {
    if (!d_batch.count) {
        d_batch.kept = false;
        return;
    }
    if (!d_batch.kept) {
        DrawBatch();
        return;
    }
    // The batch is drawn with the states it was made under, then the
    // current ones come back (to be sent to GL before the next draw).
    SwapBatchState();
    d_shadow.dirtyStates = d_shadow.dirtyTexture = d_shadow.dirtyLights = true;
    DrawBatch();
    SwapBatchState();
    d_batch.kept = false;
    d_shadow.dirtyStates = d_shadow.dirtyTexture = d_shadow.dirtyLights = true;
}

void TD3DDevice::KeepBatchState() {
    if (!d_batch.count || d_batch.kept) return;
    d_batch.states.rs = d_rs;
    d_batch.states.tss = d_tss;
    d_batch.states.texture = d_texture;
    d_batch.states.fvf = d_fvf;
    d_batch.kept = true;
}

bool TD3DDevice::BatchStateIsCurrent() const {
    return d_batch.states.texture == d_texture && d_batch.states.fvf == d_fvf && d_batch.states.tss == d_tss &&
           d_batch.states.rs == d_rs;
}

void TD3DDevice::SwapBatchState() {
    std::swap(d_batch.states.rs, d_rs);
    std::swap(d_batch.states.tss, d_tss);
    std::swap(d_batch.states.texture, d_texture);
    std::swap(d_batch.states.fvf, d_fvf);
}

void TD3DDevice::DrawBatch() {
    BeforeWrite(d_rs[D3DRS_ZENABLE] != 0);
    if (d_batch.kind == EBatchKind::RectPoints) {
        // Points that all show one part of the texture take it as a uniform.
        const auto* pv = reinterpret_cast<const RPointVertex*>(d_batch.verts.data());
        RBatchTraits traits = d_batch.traits;
        traits.flat = true;  // a point has one colour
        // One part to the bit: the uniform takes the first point's.
        traits.onePart = true;
        for (uint32_t i = 1; i < d_batch.count && traits.onePart; ++i)
            traits.onePart = std::memcmp(&pv[i].u0, &pv[0].u0, 4 * sizeof(float)) == 0;
        MakeCurrent();
        if (traits.onePart && !PlainProgram(traits, true)) traits.onePart = false;
        Apply(traits, true);
        if (traits.onePart) {
            const float part[4] = {pv[0].u0, pv[0].v0, pv[0].u1, pv[0].v1};
            d_plain.SetPart(d_shadow.plain, part);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        SetupPointArrays(d_batch.verts.data());
        glEnable(GL_POINT_SPRITE);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        // The point's (0, 0) goes on the side of the target's first row:
        // the back buffer and surfaces keep their rows top first, and the
        // window has its origin put at the top.
        glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, ToWindow() ? GL_UPPER_LEFT : GL_LOWER_LEFT);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(d_batch.count));
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glDisable(GL_POINT_SPRITE);
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
    } else {
        Apply(d_batch.traits);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        SetupArrays(d_batch.verts.data(), d_batch.fvf, d_batch.stride);
        const GLenum mode = d_batch.kind == EBatchKind::Points  ? GL_POINTS
                            : d_batch.kind == EBatchKind::Lines ? GL_LINES
                                                                : GL_TRIANGLES;
        // The range spares GL a pass over the indices to find it.
        glDrawRangeElements(mode, 0, d_batch.count - 1, static_cast<GLsizei>(d_batch.index.size()), GL_UNSIGNED_INT,
                            d_batch.index.data());
    }
    ++d_drawCalls;
    d_batch.Clear();
}

void TD3DDevice::BeginQuadRun() {
    SendRun();
    d_run.open = true;
}

void TD3DDevice::EndQuadRun() {
    SendRun();
    d_run.open = false;
}

void TD3DDevice::StartRun(TD3DTexture* tex) {
    SendRun();
    d_run.texture = tex;
}

void TD3DDevice::GrowRun() { d_run.quads.resize(std::max<std::size_t>(1024, 2 * d_run.quads.size())); }

void TD3DDevice::GrowRunRects() { d_run.rects.resize(std::max<std::size_t>(1024, 2 * d_run.rects.size())); }

void TD3DDevice::SendRun() {
    if (d_run.used > 0 || d_run.rectsUsed > 0) {
        SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        SetTexture(0, d_run.texture);
        SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        if (d_run.used > 0)
            PlaceAndAddQuads(static_cast<uint32_t>(d_run.used / 4),
                             reinterpret_cast<const uint8_t*>(d_run.quads.data()), sizeof(TD3DQuadVertex));
        else AddRects(static_cast<uint32_t>(d_run.rectsUsed), d_run.rects.data());
    }
    d_run.used = 0;
    d_run.rectsUsed = 0;
}
