#pragma once
// 3D models: recorded lists of drawing commands (primitive begin and end,
// eight kinds of vertex, six solid shapes) that are saved to and loaded from
// a text file and drawn at any position with any texture, and the table of
// models that the d3d_model_* built-ins address by index.
//
// The model text file: line 1 the version 100, line 2 the number of entries,
// then one line per entry: the kind, and its ten arguments each after one
// space with 4 decimals. Lines end in CR LF; reading takes any white space.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGraphicsRecorder;

// One drawing command. Entry kinds and their arguments (unused ones 0):
//  0 primitive begin (arg[0] kind 1..6)   1 primitive end
//  2 vertex (x, y, z)                    3 + colour, alpha
//  4 + u, v                              5 + u, v, colour, alpha
//  6 + nx, ny, nz                        7 + nx, ny, nz, colour, alpha
//  8 + nx, ny, nz, u, v                  9 + nx, ny, nz, u, v, colour, alpha
// 10 block (x1, y1, z1, x2, y2, z2, hrepeat, vrepeat)
// 11 cylinder and 12 cone (as 10, closed 1 or 0, steps)
// 13 ellipsoid (as 10, steps)   14 wall and 15 floor (as 10)
// Colours are TColors; kind, colour and steps are rounded when played, and
// closed is true at 0.5 or more.
struct REntry {
    int kind = 0;
    double arg[10] = {};
};

class C3D_Model {
public:
    C3D_Model();
    ~C3D_Model();
    C3D_Model(const C3D_Model&) = delete;
    C3D_Model& operator=(const C3D_Model&) = delete;

    int Size() const { return i_numb; }
    const REntry& Entry(int i) const { return i_val[static_cast<std::size_t>(i)]; }
    // No entries; the mesh is freed.
    void Clear();
    // Clears the model, then reads the file (a native path). False on an
    // open or read error or a version other than 100; the model then holds
    // the count read so far with the entries not read left zero, or nothing
    // when the count cannot fit in the file.
    bool LoadFromFile(const std::string& fileName);
    // The model file's text (version, count, one line per entry).
    std::string FileText() const;
    bool SaveToFile(const std::string& fileName) const;
    void AddEntry(int kind, const double (&args)[10]);
    // Records the entries into a mesh on first use, recolours it when the
    // draw colour has changed, and draws it placed at (x, y, z).
    void Draw(double x, double y, double z, int tex);
    // The mesh (null until first drawn).
    const CGraphicsRecorder* Mesh() const { return m_pMesh.get(); }

private:
    int i_numb = 0;
    std::vector<REntry> i_val;
    std::unique_ptr<CGraphicsRecorder> m_pMesh;
};

// The model table: indexes are slots; a freed slot is reused by the next
// create, lowest first. Every operation ignores an index that names no model;
// the loaders and savers then answer false.
int Model_Create();
void Model_Destroy(int index);
void Model_Clear(int index);
bool Model_Load(int index, const std::string& fileName);
bool Model_Save(int index, const std::string& fileName);
void Model_Draw(int index, double x, double y, double z, int texture);
// Appends an entry of `kind` (0..15, see REntry) to the model: the table's
// primitive begin and end, vertex and shape operations.
void Model_AddEntry(int index, int kind, const double (&args)[10]);
// The model in a slot, or null.
C3D_Model* Model_Get(int index);
// Frees every model (the end of the run and tests).
void Model_ClearAll();
