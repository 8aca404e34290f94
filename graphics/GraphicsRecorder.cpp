/*
 * Records a model's primitives as flat lists of triangles, lines and points, and draws them from
 * chains of device vertex buffers. AddPrims turns strips and fans into lists through Append, which
 * keeps each list's reserved size in its own counter. Draw builds each list's chain on first use
 * through DrawList. ChangeColour drops all three chains, so the next Draw rebuilds them from the
 * recoloured lists. A chain the device no longer accepts is rebuilt once within the same Draw.
 */
#include "graphics/GraphicsRecorder.h"

#include <algorithm>
#include <cstring>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_D3DX8.h"
#include "graphics/Graphics_Texture.h"
#include "platform/gl/GL_Device.h"

CVBufferList::CVBufferList() = default;
CVBufferList::~CVBufferList() {
    // Long chains are unlinked one by one, not by recursion.
    std::unique_ptr<CVBufferList> next = std::move(m_pNext);
    while (next) next = std::move(next->m_pNext);
}

namespace {

// A chain of vertex buffers holding `verts`, each buffer at most 3 x the
// device's largest primitive count of vertices and a whole number of
// primitives of `perPrim` vertices. Null when there is nothing to hold or no
// buffer can be made.
std::unique_ptr<CVBufferList> BuildChain(const std::vector<GR_Vertex3D>& verts, uint32_t perPrim) {
    std::unique_ptr<CVBufferList> head;
    if (!GR_D3D_Device || verts.empty()) return head;
    // Each buffer holds at most three vertices per allowed primitive. Rounding down to a multiple
    // of perPrim keeps every primitive inside one buffer. For example, 3 x 65535 = 196605 becomes
    // 196604 for lines.
    uint64_t most = 3ull * GR_D3D_MaxPrimitiveCount;
    most -= most % perPrim;
    if (most == 0) return head;
    // tail points at the pointer that receives the next node, so nodes are appended in order
    // without walking the chain.
    std::unique_ptr<CVBufferList>* tail = &head;
    std::size_t done = 0;
    while (done < verts.size()) {
        const std::size_t m = static_cast<std::size_t>(std::min<uint64_t>(most, verts.size() - done));
        auto node = std::make_unique<CVBufferList>();
        const uint32_t bytes = static_cast<uint32_t>(m * sizeof(GR_Vertex3D));
        // If a buffer cannot be made or locked, the loop stops and the chain keeps only the
        // buffers linked before. The node that failed is dropped with its buffer.
        if (D3D_Failed(GR_D3D_Device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, GR_FVF_Vertex3D, D3DPOOL_MANAGED,
                                                         &node->m_pVBuffer)))
            break;
        uint8_t* data = nullptr;
        if (D3D_Failed(node->m_pVBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) break;
        std::memcpy(data, verts.data() + done, bytes);
        node->m_pVBuffer->Unlock();
        // This stores the vertex count, not the primitive count. DrawChain divides it by perPrim.
        node->m_pPrimCount = static_cast<uint32_t>(m);
        done += m;
        *tail = std::move(node);
        tail = &(*tail)->m_pNext;
    }
    return head;
}

// False when a buffer belongs to no device or another one (the device was
// made again since the chain was built).
bool DrawChain(const CVBufferList* node, D3DPRIMITIVETYPE type, uint32_t perPrim) {
    for (; node; node = node->m_pNext.get()) {
        if (D3D_Failed(GR_D3D_Device->SetStreamSource(0, node->m_pVBuffer.get(), sizeof(GR_Vertex3D)))) return false;
        // For example, a buffer of 300 triangle-list vertices draws 300 / 3 = 100 triangles.
        GR_D3D_Device->DrawPrimitive(type, 0, node->m_pPrimCount / perPrim);
    }
    return true;
}

// Draws a chain, building it first when missing or stale.
void DrawList(std::unique_ptr<CVBufferList>& chain, const std::vector<GR_Vertex3D>& verts, D3DPRIMITIVETYPE type,
              uint32_t perPrim) {
    // An empty list builds no chain. DrawChain then returns true on null, so nothing is drawn.
    if (!chain) chain = BuildChain(verts, perPrim);
    if (DrawChain(chain.get(), type, perPrim)) return;
    // A failed draw means the buffers belong to a device made again since they were built. One
    // rebuild is tried, and its result is not checked.
    chain = BuildChain(verts, perPrim);
    DrawChain(chain.get(), type, perPrim);
}

}  // namespace

CGraphicsRecorder::CGraphicsRecorder() = default;
CGraphicsRecorder::~CGraphicsRecorder() = default;

void CGraphicsRecorder::Append(std::vector<GR_Vertex3D>& to, std::size_t& space, const GR_Vertex3D* v, std::size_t n) {
    const std::size_t need = to.size() + n;
    // The vector's own capacity is not consulted; space alone decides when to reserve. For
    // example, space 3 and need 7 gives 3, 6, then 12.
    if (need > space) {
        std::size_t cap = space == 0 ? need : space;
        while (cap < need) cap *= 2;
        to.reserve(cap);
        space = cap;
    }
    to.insert(to.end(), v, v + n);
}

void CGraphicsRecorder::AddPrims(int kind, int n, const GR_Vertex3D* v) {
    if (n <= 0 || !v) return;
    const std::size_t count = static_cast<std::size_t>(n);
    switch (kind) {
    case D3DPT_POINTLIST: Append(m_pPointVB, m_ActPointSpace, v, count); break;
    // A trailing odd vertex is dropped, so 5 vertices make 2 lines.
    case D3DPT_LINELIST: Append(m_pLineVB, m_ActLineSpace, v, count - count % 2); break;
    case D3DPT_LINESTRIP:
        // Each neighbouring pair becomes its own line, so 4 vertices make 3 lines of 2 vertices
        // each.
        for (std::size_t k = 0; k + 1 < count; ++k) Append(m_pLineVB, m_ActLineSpace, v + k, 2);
        break;
    case D3DPT_TRIANGLELIST: Append(m_pTriangleVB, m_ActTriSpace, v, count - count % 3); break;
    case D3DPT_TRIANGLESTRIP:
        for (std::size_t k = 0; k + 2 < count; ++k) {
            const GR_Vertex3D tri[3] = {v[k], v[k + 1], v[k + 2]};
            const GR_Vertex3D back[3] = {v[k + 2], v[k + 1], v[k]};
            // Every odd triangle of a strip winds the other way, so it is stored reversed to face
            // like the even ones. For example, k = 1 stores v3, v2, v1.
            Append(m_pTriangleVB, m_ActTriSpace, k % 2 == 0 ? tri : back, 3);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // Every triangle shares vertex 0. For example, 5 vertices give (0,1,2), (0,2,3) and
        // (0,3,4).
        for (std::size_t k = 1; k + 1 < count; ++k) {
            const GR_Vertex3D tri[3] = {v[0], v[k], v[k + 1]};
            Append(m_pTriangleVB, m_ActTriSpace, tri, 3);
        }
        break;
    default: break;
    }
}

// Bit 0 separates vertices taking the draw colour (clear) from those with their own colour (set).
// That lets ChangeColour pick out only the former.
void CGraphicsRecorder::SetColour(uint32_t colour) {
    // 1 (no vertex carries the draw colour) is kept as it is.
    m_GlobalColour = colour == 1 ? 1 : colour & ~1u;
}

void CGraphicsRecorder::ChangeColour(uint32_t colour) {
    const uint32_t old = m_GlobalColour, now = colour & ~1u;
    // Only vertices equal to the stored colour change. Own-colour vertices carry bit 0 set, so
    // they differ from any stored colour except 1.
    for (auto* list : {&m_pTriangleVB, &m_pLineVB, &m_pPointVB})
        for (GR_Vertex3D& p : *list)
            if (p.color == old) p.color = now;
    // The chains still hold the old colours, so dropping them makes the next Draw rebuild from the
    // lists.
    m_pTriangleVBuffer.reset();
    m_pLineVBuffer.reset();
    m_pPointVBuffer.reset();
    m_GlobalColour = now;
}

void CGraphicsRecorder::Draw(int tex, double x, double y, double z) {
    if (!GR_D3D_Device) return;
    D3DMATRIX saved, move, world;
    if (D3D_Failed(GR_D3D_Device->GetTransform(D3DTS_WORLD, &saved))) return;
    D3DXMatrixTranslation(&move, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    // The vertices are moved first and then take the saved world transform, so (x, y, z) is a
    // position in the current model space.
    D3DXMatrixMultiply(&world, &move, &saved);
    GR_D3D_Device->SetTransform(D3DTS_WORLD, &world);
    GR_Texture_Set(tex);
    GR_D3D_Device->SetVertexShader(GR_FVF_Vertex3D);
    // The triangle list is trimmed only when its chain is about to be built. space is then set to
    // the trimmed size, so later appends grow it again by doubling.
    if (!m_pTriangleVBuffer) {
        m_pTriangleVB.shrink_to_fit();
        m_ActTriSpace = m_pTriangleVB.size();
    }
    DrawList(m_pTriangleVBuffer, m_pTriangleVB, D3DPT_TRIANGLELIST, 3);
    DrawList(m_pLineVBuffer, m_pLineVB, D3DPT_LINELIST, 2);
    DrawList(m_pPointVBuffer, m_pPointVB, D3DPT_POINTLIST, 1);
    // Later drawing is untextured unless it sets its own texture.
    GR_Texture_Set(-1);
    GR_D3D_Device->SetTransform(D3DTS_WORLD, &saved);
}
