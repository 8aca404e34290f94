#pragma once
// The particle engine: particle types (recipes shared by every system), particle
// systems with their particles and their emitters, attractors, destroyers,
// deflectors and changers, one step of a system and its drawing.
//
// Both tables live for the whole run: room changes and restarts keep them and
// saved games do not hold them. Ids are indexes; the tables never shrink, and
// a freed slot is taken again by the next create of its kind, lowest index
// first. Every operation checks its ids first and does nothing (or answers
// -1, false or 0) for one that does not exist; none reports an error.
//
// A type is read live: a particle keeps its type's index (always below the
// table's count, so reading a destroyed type's slot is in range) and takes
// increments, wiggles, gravity, fading colours, alphas, spawns, looks and
// blending from the type at every update and drawing.
//
// Random numbers come from the game's one generator (Random_Fraction and
// Random_Below), in the order given with each operation, so a seeded game
// gets the same particles every run.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Support_Limits.h"
#include "graphics/BM32_Color.h"

class CSprite;

// Region shapes, position distributions, attractor falloffs, deflector and
// changer kinds (the script constants of the same values).
enum : int32_t {
    kPsShapeRectangle = 0,
    kPsShapeEllipse = 1,
    kPsShapeDiamond = 2,
    kPsShapeLine = 3,
    kPsDistrLinear = 0,
    kPsDistrGaussian = 1,
    kPsDistrInvGaussian = 2,
    kPsForceConstant = 0,
    kPsForceLinear = 1,
    kPsForceQuadratic = 2,
    kPsDeflectVertical = 0,
    kPsDeflectHorizontal = 1,
    kPsChangeAll = 0,
    kPsChangeShape = 1,
    kPsChangeMotion = 2,
};
constexpr int kParticleShapeCount = 14;
// The answer of the depth walk when no automatically drawn system is left.
constexpr double kParticleNoDepth = -1000000000.0;
// A system never holds more live particles than this; creates beyond it make
// nothing (a runaway count must not exhaust memory).
constexpr int32_t kParticleMaxPerSystem = static_cast<int32_t>(Limit_Particles.most);

struct RParticleType {
    bool created = false;
    int32_t sprite = -1;  // not an existing sprite: the built-in shape is drawn
    bool spriteanim = true, spritestretch = false, spriterandom = false;
    int32_t shape = 0;  // 0..13; other values draw nothing
    double sizemin = 1, sizemax = 1, sizeincr = 0, sizerand = 0;
    double xscale = 1, yscale = 1;
    int32_t lifemin = 100, lifemax = 100;
    int32_t deathtype = 0, deathnumber = 0;  // number -n: one with chance 1/n
    int32_t steptype = 0, stepnumber = 0;
    double spmin = 0, spmax = 0, spincr = 0, sprand = 0;
    double dirmin = 0, dirmax = 0, dirincr = 0, dirrand = 0;
    double grav = 0, gravdir = 270;
    double angmin = 0, angmax = 0, angincr = 0, angrand = 0;
    bool angdir = false;
    int32_t colmode = 0;  // 0 one colour, 1 two over the life, 2 three, 3 RGB, 4 HSV, 5 mix
    double colpar[6] = {16777215, 16777215, 16777215, 0, 0, 0};
    double alphastart = 1, alphamiddle = 1, alphaend = 1;
    bool additiveblend = false;
};

struct RParticle {
    bool alive = false;
    int32_t parttype = 0;
    int32_t age = 0, lifetime = 0;
    double x = 0, y = 0, xold = 0, yold = 0;
    double speed = 0, dir = 0, ang = 0;
    TColor color = 0;
    double alpha = 0, size = 0;
    int32_t spritestart = 0;
    int32_t ran = 0;  // 0..99999, drawn at birth: the phase of the wiggles
    // The last step's displacement (mx, my) and the length and direction it
    // was made from: most particles move the same way step after step. Any
    // values that belong together hold (a length and direction 0 give
    // (0, -0)), so the fields need no care where particles are made.
    double mlen = 0, mdir = 0, mx = 0, my = -0.0;
};

struct REmitter {
    bool created = false;
    int32_t number = 0;  // per step of the stream; -n: one with chance 1/n
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t posdistr = 0, shape = 0, parttype = 0;
};
struct RAttractor {
    bool created = false;
    double x = 0, y = 0, force = 0, dist = 0;
    int32_t kind = 0;
    bool additive = true;  // true: changes the velocity; false: moves the position
};
struct RDestroyer {
    bool created = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t shape = 0;
};
struct RDeflector {
    bool created = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t kind = 0;
    double friction = 0;
};
struct RChanger {
    bool created = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t shape = 0, part1 = -1, part2 = -1, kind = 0;
};

struct RParticleSystem {
    bool created = false;
    // particles.size() is the capacity; the first pcount entries are alive,
    // oldest first.
    std::vector<RParticle> particles;
    int32_t pcount = 0;
    // Element arrays: their length is their count (destroyed entries included).
    std::vector<REmitter> emitters;
    std::vector<RAttractor> attractors;
    std::vector<RDestroyer> destroyers;
    std::vector<RDeflector> deflectors;
    std::vector<RChanger> changers;
    // Per element array: no destroyed entry lies below this index.
    std::size_t emittersFrom = 0, attractorsFrom = 0, destroyersFrom = 0, deflectorsFrom = 0, changersFrom = 0;
    bool oldtonew = true;  // draw the oldest first (the newest on top)
    double depth = 0, xdraw = 0, ydraw = 0;
    bool automaticupdate = true, automaticdraw = true;
};

extern std::vector<RParticleType> ParticleTypes;
extern std::vector<RParticleSystem> ParticleSystems;

// Start of the run (and tests): every system destroyed, both tables emptied,
// the effects' systems and types forgotten.
void Particle_ResetAll();
// End of the run, before the device goes: the tables and the shape sprites.
void Particle_FreeAll();

// --- types ---
int ParticleType_Create();
void ParticleType_Destroy(int id);
bool ParticleType_Exists(int id);
void ParticleType_Reset(int id);
void ParticleType_SetShape(int id, int shape);  // also sprite := -1
void ParticleType_SetSprite(int id, int sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int id, double min, double max, double incr, double wiggle);
void ParticleType_SetScale(int id, double xscale, double yscale);
void ParticleType_SetLife(int id, int min, int max);
void ParticleType_SetStep(int id, int number, int type);
void ParticleType_SetDeath(int id, int number, int type);
void ParticleType_SetSpeed(int id, double min, double max, double incr, double wiggle);
void ParticleType_SetDirection(int id, double min, double max, double incr, double wiggle);
void ParticleType_SetOrientation(int id, double min, double max, double incr, double wiggle, bool relative);
void ParticleType_SetGravity(int id, double amount, double direction);
void ParticleType_SetColor1(int id, int color);
void ParticleType_SetColor2(int id, int color1, int color2);
void ParticleType_SetColor3(int id, int color1, int color2, int color3);
void ParticleType_SetColorRGB(int id, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax);
void ParticleType_SetColorHSV(int id, int hmin, int hmax, int smin, int smax, int vmin, int vmax);
void ParticleType_SetColorMix(int id, int color1, int color2);
void ParticleType_SetAlpha1(int id, double alpha);
void ParticleType_SetAlpha2(int id, double alpha1, double alpha2);  // middle: their mean
void ParticleType_SetAlpha3(int id, double alpha1, double alpha2, double alpha3);
void ParticleType_SetBlend(int id, bool additive);

// --- systems ---
// Builds the shape sprites the first time.
int ParticleSystem_Create();
void ParticleSystem_Destroy(int id);
bool ParticleSystem_Exists(int id);
// No particles or elements; old-to-new, depth 0, offset 0,0, automatic on.
void ParticleSystem_Clear(int id);
void ParticleSystem_DestroyAll();
void ParticleSystem_SetDrawOrder(int id, bool oldtonew);
void ParticleSystem_SetDepth(int id, double depth);
void ParticleSystem_SetPosition(int id, double x, double y);
void ParticleSystem_SetAutomaticUpdate(int id, bool on);
void ParticleSystem_SetAutomaticDraw(int id, bool on);
// number particles of the type born at (x, y), appended; the array grows by
// 100 entries whenever it is full. Nothing unless system and type exist.
void ParticleSystem_CreateParticles(int id, double x, double y, int type, int number);
// The same; each new particle then takes the colour.
void ParticleSystem_CreateParticlesColor(int id, double x, double y, int type, TColor color, int number);
void ParticleSystem_ClearParticles(int id);
int ParticleSystem_ParticleCount(int id);  // 0 when the system does not exist

// --- elements: create answers -1 without the system; the lowest destroyed
// entry is taken again, else one entry is appended ---
int ParticleEmitter_Create(int ps);
void ParticleEmitter_Destroy(int ps, int ind);
void ParticleEmitter_DestroyAll(int ps);
bool ParticleEmitter_Exists(int ps, int ind);
void ParticleEmitter_Clear(int ps, int ind);
void ParticleEmitter_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax, int shape,
                               int distribution);
void ParticleEmitter_SetStream(int ps, int ind, int type, int number);
// number particles of the type placed in the emitter's region at once.
void ParticleEmitter_Burst(int ps, int ind, int type, int number);

int ParticleAttractor_Create(int ps);
void ParticleAttractor_Destroy(int ps, int ind);
void ParticleAttractor_DestroyAll(int ps);
bool ParticleAttractor_Exists(int ps, int ind);
void ParticleAttractor_Clear(int ps, int ind);
void ParticleAttractor_SetPosition(int ps, int ind, double x, double y);
void ParticleAttractor_SetForce(int ps, int ind, double force, double dist, int kind, bool additive);

int ParticleDestroyer_Create(int ps);
void ParticleDestroyer_Destroy(int ps, int ind);
void ParticleDestroyer_DestroyAll(int ps);
bool ParticleDestroyer_Exists(int ps, int ind);
void ParticleDestroyer_Clear(int ps, int ind);
void ParticleDestroyer_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax, int shape);

int ParticleDeflector_Create(int ps);
void ParticleDeflector_Destroy(int ps, int ind);
void ParticleDeflector_DestroyAll(int ps);
bool ParticleDeflector_Exists(int ps, int ind);
void ParticleDeflector_Clear(int ps, int ind);
void ParticleDeflector_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax);
void ParticleDeflector_SetKind(int ps, int ind, int kind);
void ParticleDeflector_SetFriction(int ps, int ind, double friction);

int ParticleChanger_Create(int ps);
void ParticleChanger_Destroy(int ps, int ind);
void ParticleChanger_DestroyAll(int ps);
bool ParticleChanger_Exists(int ps, int ind);
void ParticleChanger_Clear(int ps, int ind);
void ParticleChanger_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax, int shape);
void ParticleChanger_SetTypes(int ps, int ind, int part1, int part2);
void ParticleChanger_SetKind(int ps, int ind, int kind);

// --- the engine ---
// min when max is not greater than min (nothing drawn); else by the
// distribution: 1 a bell cut at three deviations, 2 crowding at both ends,
// any other uniform.
double Particle_RandomRange(int distribution, double min, double max);
void Particle_DirectionToVector(double length, double direction, double& vx, double& vy);
// Direction in [0, 360) and length of (vx, vy), y downwards.
void Particle_VectorToDirection(double vx, double vy, double& direction, double& length);
// A particle born from the type at (x, y); false (p untouched) when the type
// does not exist.
bool Particle_Init(int type, RParticle& p, double x, double y);
void Particle_UpdateColor(RParticle& p);
// One step of one system: age and spawn, move, deflect, change, destroy,
// size, colour and alpha, emitter streams.
void ParticleSystem_Update(int id);
// Every existing system with automatic update, in index order.
void ParticleSystem_UpdateAll();
// Draws the particles with texture interpolation on (restored afterwards);
// a run of particles of additive types is drawn in the additive blend mode,
// and the mode is normal after it.
void ParticleSystem_Draw(int id);
// One particle in the current blend mode.
void Particle_Draw(const RParticle& p, double xdraw, double ydraw);
// The depth walk of the room drawing over automatically drawn systems.
double ParticleSystem_FirstDrawDepth();
double ParticleSystem_NextDrawDepth(double depth);
// Draws every automatically drawn system within 0.01 of the depth.
void ParticleSystem_DrawAtDepth(double depth);

// --- built-in shapes (Particle_Form.cpp) ---
// The 14 greyscale 64 x 64 pictures (0xFFgggggg pixels on black); shape
// outside 0..13 gives an empty bitmap.
struct TBitmap;
void Particle_ShapePicture(int shape, TBitmap& out);
// White sprites whose opacity is the picture's brightness, origin (32, 32);
// built once.
void Particle_BuildShapeSprites();
// The sprite of a shape, nullptr before they are built or for a bad shape.
const CSprite* Particle_ShapeSprite(int shape);
void Particle_FreeShapeSprites();
