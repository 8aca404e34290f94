/*
 * Keeps the table of 3D models and, for each model, a list of entries (a kind and ten numbers).
 * AddEntry appends entries, LoadFromFile fills the list from text and FileText writes it back as
 * text. Draw replays the entries once through the 3D primitive and shape calls while the model's
 * own recorder is installed as GR_3D_Recorder, then keeps the recorded mesh. Later calls only
 * recolour and draw that mesh, and Clear drops it so the next Draw records again.
 */
#include "graphics/Graphics_3D_Model.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "graphics/GraphicsRecorder.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Draw.h"
#include "platform/Platform_File.h"
#include "script/Code_Main.h"

namespace {

// The only version LoadFromFile accepts, and the one FileText writes.
constexpr int kModelVersion = 100;
// The shortest entry line: a one-digit kind and ten one-digit arguments.
constexpr std::size_t kShortestEntry = 21;

// Slots addressed by index; a destroyed model leaves a null slot that Model_Get reports as no
// model.
std::vector<std::unique_ptr<C3D_Model>> g_models;

// Rounds with Value_RoundInt64, then clamps to the int range, so a kind or step count of 3e9
// becomes INT32_MAX instead of wrapping.
int Round(double v) {
    const int64_t i = Value_RoundInt64(v);
    return i < INT32_MIN ? INT32_MIN : i > INT32_MAX ? INT32_MAX : static_cast<int>(i);
}
// Keeps the low 32 bits of the rounded value: -1 becomes 0xFFFFFFFF and 2^32 + 5 becomes 5.
uint32_t RoundColor(double v) { return static_cast<uint32_t>(static_cast<uint64_t>(Value_RoundInt64(v))); }

// Reads the model text: numbers separated by white space, lines skipped to
// their end where the format says so.
class RModelReader {
public:
    explicit RModelReader(std::string_view text) : r_text(text) {}
    std::size_t Remaining() const { return r_text.size() - r_pos; }
    // Moves past the next newline, or to the end of the text when there is none, so the rest of
    // the current line is ignored.
    void SkipLine() {
        while (r_pos < r_text.size() && r_text[r_pos] != '\n') ++r_pos;
        if (r_pos < r_text.size()) ++r_pos;
    }
    // True only when the whole next token is a decimal integer that fits an int. One leading '+'
    // is dropped first because from_chars does not take it, so "+7" reads as 7, while "7x" and an
    // empty token fail.
    bool Integer(int& out) {
        std::string_view t = Token();
        if (!t.empty() && t[0] == '+') t.remove_prefix(1);
        if (t.empty()) return false;
        auto res = std::from_chars(t.data(), t.data() + t.size(), out);
        return res.ec == std::errc() && res.ptr == t.data() + t.size();
    }
    bool Real(double& out) {
        std::string_view t = Token();
        if (!t.empty() && t[0] == '+') t.remove_prefix(1);
        // The character filter refuses words such as inf or nan, which from_chars alone would
        // take, so every accepted token is a plain decimal or exponent number.
        if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return false;
        auto res = std::from_chars(t.data(), t.data() + t.size(), out);
        return res.ec == std::errc() && res.ptr == t.data() + t.size();
    }

private:
    // Every byte up to and including space separates tokens, so tabs, CR, LF and other control
    // bytes all split them.
    static bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
    // Skips separators and returns the run of non-separators after them; at the end of the text it
    // returns an empty view, which Integer and Real refuse.
    std::string_view Token() {
        while (r_pos < r_text.size() && Blank(r_text[r_pos])) ++r_pos;
        const std::size_t start = r_pos;
        while (r_pos < r_text.size() && !Blank(r_text[r_pos])) ++r_pos;
        return r_text.substr(start, r_pos - start);
    }
    std::string_view r_text;
    std::size_t r_pos = 0;
};

// A value with 4 decimals after rounding to 10 significant digits; with
// more than 10 digits before the point it is written in scientific form.
void AppendNumber(std::string& out, double v) {
    char buf[64];
    if (std::isnan(v)) {
        out += "NAN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-INF" : "INF";
        return;
    }
    // %.9e gives 10 significant digits and strtod reads them back, so r is v rounded to 10 digits.
    // For example, 0.123456789012 becomes 0.123456789 and is written "0.1235", while 12345678901
    // reaches 1e10 and is written "1.234567890E+10".
    std::snprintf(buf, sizeof buf, "%.9e", v);
    const double r = std::strtod(buf, nullptr);
    if (std::fabs(r) >= 1e10) {
        std::snprintf(buf, sizeof buf, "%.9E", r);
    } else {
        std::snprintf(buf, sizeof buf, "%.4f", r);
        // Negative values that round to zero at 4 decimals, such as -0.00001, are written without
        // the sign.
        if (std::string_view(buf) == "-0.0000") std::snprintf(buf, sizeof buf, "0.0000");
    }
    out += buf;
}

// Plays one entry into the 3D drawing (which hands it to the active recorder).
void Play(const REntry& e, int tex) {
    // Arguments past those a kind uses are ignored. tex goes to the primitive begin and to every
    // shape; vertex entries have no texture argument of their own.
    const double* a = e.arg;
    switch (e.kind) {
    case 0: GR_3D_PrimitiveBegin(Round(a[0]), tex); break;
    case 1: GR_3D_PrimitiveEnd(); break;
    case 2: GR_3D_Vertex(a[0], a[1], a[2]); break;
    case 3: GR_3D_VertexColor(a[0], a[1], a[2], RoundColor(a[3]), a[4]); break;
    case 4: GR_3D_VertexTexture(a[0], a[1], a[2], a[3], a[4]); break;
    case 5: GR_3D_VertexTextureColor(a[0], a[1], a[2], a[3], a[4], RoundColor(a[5]), a[6]); break;
    case 6: GR_3D_VertexNormal(a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case 7: GR_3D_VertexNormalColor(a[0], a[1], a[2], a[3], a[4], a[5], RoundColor(a[6]), a[7]); break;
    case 8: GR_3D_VertexNormalTexture(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case 9:
        GR_3D_VertexNormalTextureColor(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], RoundColor(a[8]), a[9]);
        break;
    case 10: GR_3D_DrawBlock(tex, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case 11:
        GR_3D_DrawCylinder(tex, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], Value_IsTrue(a[8]), Round(a[9]));
        break;
    case 12:
        GR_3D_DrawCone(tex, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], Value_IsTrue(a[8]), Round(a[9]));
        break;
    case 13: GR_3D_DrawEllipsoid(tex, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], Round(a[8])); break;
    case 14: GR_3D_DrawWall(tex, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case 15: GR_3D_DrawFloor(tex, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    // Kinds outside 0..15 are skipped without effect.
    default: break;
    }
}

// Whether an entry's vertices take the draw colour.
bool UsesDrawColor(int kind) { return kind >= 2 && kind <= 15 && !(kind <= 9 && kind % 2 == 1); }

}  // namespace

C3D_Model::C3D_Model() = default;
C3D_Model::~C3D_Model() = default;

void C3D_Model::Clear() {
    i_numb = 0;
    i_val.clear();
    // Dropping the mesh makes the next Draw record the entries again.
    m_pMesh.reset();
}

void C3D_Model::AddEntry(int kind, const double (&args)[10]) {
    // Grows the storage 32 entries at a time instead of by the vector's own factor.
    if (i_val.size() == i_val.capacity()) i_val.reserve(i_val.size() + 32);
    REntry e;
    e.kind = kind;
    for (int i = 0; i < 10; ++i) e.arg[i] = args[i];
    i_val.push_back(e);
    // i_numb follows the vector's size, and FileText writes it as the count.
    i_numb = static_cast<int>(i_val.size());
}

bool C3D_Model::LoadFromFile(const std::string& fileName) {
    // The model is cleared first, so any failure below leaves nothing of the previous entries and
    // no mesh.
    Clear();
    auto bytes = FS_ReadFile(fileName);
    if (!bytes) return false;
    RModelReader in(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    int version = 0, count = 0;
    if (!in.Integer(version) || version != kModelVersion) return false;
    in.SkipLine();
    if (!in.Integer(count)) return false;
    in.SkipLine();
    // A negative count, or one that cannot fit in the remaining bytes, fails with the model still
    // empty.
    if (count < 0 || static_cast<std::size_t>(count) > in.Remaining() / kShortestEntry) return false;
    // All entries exist, zeroed, before reading, so a failure part way leaves the later ones zero
    // with i_numb still the full count.
    i_val.assign(static_cast<std::size_t>(count), REntry{});
    i_numb = count;
    for (REntry& e : i_val) {
        if (!in.Integer(e.kind)) return false;
        for (double& a : e.arg)
            if (!in.Real(a)) return false;
        // Extra numbers after the tenth argument on an entry line are skipped.
        in.SkipLine();
    }
    return true;
}

std::string C3D_Model::FileText() const {
    // Lines end in CR LF; an empty model, for example, is "100\r\n0\r\n".
    std::string text = std::to_string(kModelVersion) + "\r\n" + std::to_string(i_numb) + "\r\n";
    for (const REntry& e : i_val) {
        text += std::to_string(e.kind);
        for (double a : e.arg) {
            text += ' ';
            AppendNumber(text, a);
        }
        text += "\r\n";
    }
    return text;
}

bool C3D_Model::SaveToFile(const std::string& fileName) const {
    const std::string text = FileText();
    return FS_WriteFile(fileName, text.data(), text.size());
}

void C3D_Model::Draw(double x, double y, double z, int tex) {
    if (!m_pMesh) {
        m_pMesh = std::make_unique<CGraphicsRecorder>();
        // The recorder already in place is saved and put back, so a model drawn while another one
        // is being recorded does not end that outer recording.
        CGraphicsRecorder* outer = GR_3D_Recorder;
        GR_3D_Recorder = m_pMesh.get();
        m_pMesh->SetColour(GR_Draw_GetColorARGB());
        bool drawColor = false;
        for (const REntry& e : i_val) {
            Play(e, tex);
            drawColor = drawColor || UsesDrawColor(e.kind);
        }
        GR_3D_Recorder = outer;
        // Colour 1 tags a mesh whose vertices all carry their own colours. No draw colour compared
        // below can equal it, because bit 0 is cleared first, so such a mesh is never recoloured.
        if (!drawColor) m_pMesh->SetColour(1);
    }
    // Bit 0 is cleared because the vertex colours use their lowest bit to say where they came
    // from. ChangeColour runs only when this colour differs from the mesh's tag.
    const uint32_t now = GR_Draw_GetColorARGB() & ~1u;
    if (m_pMesh->GetColour() != 1 && m_pMesh->GetColour() != now) m_pMesh->ChangeColour(now);
    m_pMesh->Draw(tex, x, y, z);
}

// ---------------------------------------------------------------- the model table

C3D_Model* Model_Get(int index) {
    // Negative or past-the-end indexes and freed slots all give null.
    if (index < 0 || static_cast<std::size_t>(index) >= g_models.size()) return nullptr;
    return g_models[static_cast<std::size_t>(index)].get();
}

// The lowest null slot is reused: after creating 0, 1 and 2 and destroying 1, the next create
// answers 1.
int Model_Create() {
    for (std::size_t i = 0; i < g_models.size(); ++i)
        if (!g_models[i]) {
            g_models[i] = std::make_unique<C3D_Model>();
            return static_cast<int>(i);
        }
    if (g_models.size() == g_models.capacity()) g_models.reserve(g_models.size() + 16);
    g_models.push_back(std::make_unique<C3D_Model>());
    return static_cast<int>(g_models.size() - 1);
}

void Model_Destroy(int index) {
    // Resetting leaves the slot null rather than erasing it, so every other model keeps its index.
    if (Model_Get(index)) g_models[static_cast<std::size_t>(index)].reset();
}

void Model_Clear(int index) {
    if (C3D_Model* m = Model_Get(index)) m->Clear();
}

bool Model_Load(int index, const std::string& fileName) {
    C3D_Model* m = Model_Get(index);
    return m && m->LoadFromFile(fileName);
}

bool Model_Save(int index, const std::string& fileName) {
    C3D_Model* m = Model_Get(index);
    return m && m->SaveToFile(fileName);
}

void Model_Draw(int index, double x, double y, double z, int texture) {
    if (C3D_Model* m = Model_Get(index)) m->Draw(x, y, z, texture);
}

void Model_AddEntry(int index, int kind, const double (&args)[10]) {
    if (C3D_Model* m = Model_Get(index)) m->AddEntry(kind, args);
}

// Removes every slot, so all earlier indexes name no model and the next create answers 0.
void Model_ClearAll() { g_models.clear(); }
