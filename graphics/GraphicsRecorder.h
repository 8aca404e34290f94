#pragma once
// The recorder behind a 3D model: it collects the primitives that a model's
// drawing commands produce as separate triangles, lines and points, turns
// them into chains of vertex buffers on first draw, and recolours the
// vertices that carry the draw colour when that colour changes.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Graphics_3D.h"

class TD3DVertexBuffer;

// One vertex buffer of a chain and the next node.
class CVBufferList {
public:
    std::unique_ptr<CVBufferList> m_pNext;
    uint32_t m_pPrimCount = 0;  // vertices in this buffer
    std::unique_ptr<TD3DVertexBuffer> m_pVBuffer;
    CVBufferList();
    ~CVBufferList();
};

class CGraphicsRecorder {
public:
    CGraphicsRecorder();
    ~CGraphicsRecorder();
    CGraphicsRecorder(const CGraphicsRecorder&) = delete;
    CGraphicsRecorder& operator=(const CGraphicsRecorder&) = delete;

    // Appends n vertices of a primitive of `kind` (1..6) as lists: strips
    // and fans become separate triangles all facing one way, line strips
    // separate lines. Only whole primitives are kept.
    void AddPrims(int kind, int n, const GR_Vertex3D* vertices);
    // Stores the colour (0xAARRGGBB) with bit 0 cleared, or 1: no vertex
    // carries the draw colour, and draw colour changes are not followed.
    void SetColour(uint32_t colour);
    uint32_t GetColour() const { return m_GlobalColour; }
    // Every vertex whose colour is the stored one takes `colour` (bit 0
    // cleared); the buffers are rebuilt on the next draw.
    void ChangeColour(uint32_t colour);
    // Draws the recorded primitives placed at (x, y, z) under the current
    // world transform, with texture `tex` (-1 none). Nothing without a device.
    void Draw(int tex, double x, double y, double z);

    const std::vector<GR_Vertex3D>& Triangles() const { return m_pTriangleVB; }
    const std::vector<GR_Vertex3D>& Lines() const { return m_pLineVB; }
    const std::vector<GR_Vertex3D>& Points() const { return m_pPointVB; }
    // The first node of the triangle chain (null until drawn).
    const CVBufferList* TriangleChain() const { return m_pTriangleVBuffer.get(); }

private:
    // Appends vertices; the array grows to the needed count when empty, else
    // by doubling.
    static void Append(std::vector<GR_Vertex3D>& to, std::size_t& space, const GR_Vertex3D* v, std::size_t n);

    std::vector<GR_Vertex3D> m_pTriangleVB, m_pLineVB, m_pPointVB;
    std::size_t m_ActTriSpace = 0, m_ActLineSpace = 0, m_ActPointSpace = 0;
    uint32_t m_GlobalColour = 0xFFFFFFFEu;  // -2: not set yet
    std::unique_ptr<CVBufferList> m_pTriangleVBuffer, m_pLineVBuffer, m_pPointVBuffer;
};
