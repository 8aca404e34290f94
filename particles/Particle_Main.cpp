/*
 * Keeps the global tables of particle types and particle systems. An id is an index, and a slot is
 * free while its created flag is false; destroyed slots are reused lowest first. Each system holds
 * its particles in a vector whose first pcount entries are live, plus emitters, attractors,
 * destroyers, deflectors and changers kept in per-system tables handled the same way.
 * ParticleSystem_Update runs its phases in a fixed order (age and spawn, move, deflect, change,
 * destroy, looks, then emitter streams), so particles made by emitters are first aged and moved in
 * the next step. Automatic drawing walks the systems from the largest depth down, and each system
 * draw batches its quads by texture and blend mode.
 */
#include "particles/Particle_Main.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "core/Support_Various.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "particles/Particle_Effect.h"
#include "script/Code_Main.h"

std::vector<RParticleType> ParticleTypes;
std::vector<RParticleSystem> ParticleSystems;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180;

// The slot of a type id, destroyed or not; nullptr outside the table.
RParticleType* TypeSlot(int id) {
    // Update and draw use this rather than TypeGet, so particles whose type was destroyed still
    // find the slot, now reset to defaults, and take on any type later created in it.
    if (id < 0 || static_cast<std::size_t>(id) >= ParticleTypes.size()) return nullptr;
    return &ParticleTypes[static_cast<std::size_t>(id)];
}
// The type of an existing id, else nullptr (the setters' guard).
RParticleType* TypeGet(int id) {
    RParticleType* t = TypeSlot(id);
    return t && t->created ? t : nullptr;
}
RParticleSystem* SystemGet(int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= ParticleSystems.size()) return nullptr;
    RParticleSystem& ps = ParticleSystems[static_cast<std::size_t>(id)];
    return ps.created ? &ps : nullptr;
}

// Lowest free slot of a table (created false), else one more entry. No free
// slot lies below `from` (each destroy lowers it to its slot), so creating
// many in a row costs each one a step, not a walk over all before it.
template <class T>
int TakeSlot(std::vector<T>& table, std::size_t& from) {
    // With slots 1 and 3 free and from 1: the first call returns 1 and sets from 2, the next
    // returns 3 and sets from 4, and a third appends slot 5. Capping at the size keeps a from left
    // beyond the end by a clear from walking past it.
    for (std::size_t i = std::min(from, table.size()); i < table.size(); ++i)
        if (!table[i].created) {
            from = i + 1;
            return static_cast<int>(i);
        }
    table.emplace_back();
    from = table.size();
    return static_cast<int>(table.size()) - 1;
}
void Freed(std::size_t& from, int slot) { from = std::min(from, static_cast<std::size_t>(slot)); }

std::size_t g_typesFrom = 0, g_systemsFrom = 0;  // TakeSlot's `from` of the two tables

// The element arrays share one pattern; `Member` selects the kind's array and
// `From` its TakeSlot start.
template <class T, std::vector<T> RParticleSystem::*Member, std::size_t RParticleSystem::*From>
struct Elements {
    static T* Get(int ps, int ind) {
        RParticleSystem* sys = SystemGet(ps);
        if (!sys) return nullptr;
        std::vector<T>& v = sys->*Member;
        if (ind < 0 || static_cast<std::size_t>(ind) >= v.size() || !v[static_cast<std::size_t>(ind)].created)
            return nullptr;
        return &v[static_cast<std::size_t>(ind)];
    }
    static int Create(int ps) {
        RParticleSystem* sys = SystemGet(ps);
        if (!sys) return -1;
        std::vector<T>& v = sys->*Member;
        const int i = TakeSlot(v, sys->*From);
        // A reused slot may still hold an old element's settings, so it is reset to defaults
        // before being marked created.
        v[static_cast<std::size_t>(i)] = T{};
        v[static_cast<std::size_t>(i)].created = true;
        return i;
    }
    static void Destroy(int ps, int ind) {
        if (T* e = Get(ps, ind)) {
            e->created = false;
            // SystemGet cannot fail here, because Get found the element in that system.
            Freed(SystemGet(ps)->*From, ind);
        }
    }
    static void DestroyAll(int ps) {
        // After clearing, indexes start again from 0; TakeSlot caps the stale from at the empty
        // size.
        if (RParticleSystem* sys = SystemGet(ps)) (sys->*Member).clear();
    }
    static void Clear(int ps, int ind) {
        if (T* e = Get(ps, ind)) {
            *e = T{};
            e->created = true;
        }
    }
};
using Emitters = Elements<REmitter, &RParticleSystem::emitters, &RParticleSystem::emittersFrom>;
using Attractors = Elements<RAttractor, &RParticleSystem::attractors, &RParticleSystem::attractorsFrom>;
using Destroyers = Elements<RDestroyer, &RParticleSystem::destroyers, &RParticleSystem::destroyersFrom>;
using Deflectors = Elements<RDeflector, &RParticleSystem::deflectors, &RParticleSystem::deflectorsFrom>;
using Changers = Elements<RChanger, &RParticleSystem::changers, &RParticleSystem::changersFrom>;

// The triangle wave of the wiggles over a phase in [0, 4): -1 up to 1 and back.
double Tri(double v) { return (v > 2 ? 4 - v : v) - 1; }
// With period and div pairs 16/4, 20/5 and 24/6, every phase falls in [0, 4), as Tri expects. ran
// offsets each particle, so particles wiggle out of step: age 10, ran 3, factor 2 and period 16
// give (10 + 6) mod 16 = 0, phase 0 and Tri -1.
double Phase(const RParticle& p, int64_t ranFactor, int64_t period, double div) {
    const int64_t k = static_cast<int64_t>(p.age) + ranFactor * p.ran;
    return static_cast<double>(((k % period) + period) % period) / div;
}
// value + amplitude x tri(phase). Without an amplitude the wave adds a zero
// of either sign, which leaves every value as it is but NaN and -0 (whose
// sign it may change): then the phase is not worked out.
double Wiggled(double value, double amplitude, const RParticle& p, int64_t ranFactor, int64_t period, double div) {
    if (amplitude == 0 && (value != 0 ? !std::isnan(value) : !std::signbit(value))) return value;
    return value + amplitude * Tri(Phase(p, ranFactor, period, div));
}

// Compares the bit patterns, so -0 and 0 count as different while equal NaNs count as the same. A
// cached vector is therefore reused only when its inputs are identical.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// A count drawn from a spawn number: n itself, or for -n one with chance 1/n.
int64_t SpawnCount(int32_t number) {
    if (number >= 0) return number;
    // The negation is done in 64 bits so the most negative number still gives a valid bound. For
    // -4, one particle appears with chance 1/4.
    return Random_Below(static_cast<uint32_t>(-static_cast<int64_t>(number))) == 0 ? 1 : 0;
}

// Removes the dead particles, keeping the order of the others: each run of
// living particles moves down at once.
void Compact(RParticleSystem& ps) {
    // Alive pattern A, dead, B, C, dead, D: A stays put, B and C move to 1..2 in one copy, D moves
    // to 3, and pcount becomes 4. The entries beyond pcount are left stale for reuse.
    RParticle* a = ps.particles.data();
    const int32_t n = ps.pcount;
    int32_t k = 0, i = 0;
    while (i < n && a[i].alive) ++i;
    k = i;
    while (i < n) {
        while (i < n && !a[i].alive) ++i;
        const int32_t from = i;
        while (i < n && a[i].alive) ++i;
        std::copy(a + from, a + i, a + k);
        k += i - from;
    }
    ps.pcount = k;
}

// Normalised position of (x, y) in a non-empty region: -1..1 on each axis, or
// false when the point lies outside the rectangle.
bool InRegion(double x, double y, double xmin, double xmax, double ymin, double ymax, double& nx, double& ny) {
    if (!(x >= xmin && x <= xmax && y >= ymin && y <= ymax)) return false;
    // The centre maps to 0 and the edges to -1 and 1: in a region from 0 to 100, x 75 gives 0.5.
    // Callers test NonEmpty first, so the widths are never zero.
    nx = 2 * (x - (xmin + xmax) / 2) / (xmax - xmin);
    ny = 2 * (y - (ymin + ymax) / 2) / (ymax - ymin);
    return true;
}
bool NonEmpty(double xmin, double xmax, double ymin, double ymax) { return xmin < xmax && ymin < ymax; }

TColor ColorOf(double c) { return static_cast<TColor>(Value_RoundInt32(c)); }
uint8_t Byte(double v) { return static_cast<uint8_t>(Value_RoundInt32(v)); }

// BM32_MergeColor for f in [0, 1]: the same arithmetic on the three bytes it
// keeps, without the round trip through the other byte order and the alpha
// byte it drops. Over that range a byte that both colours share mixes to
// itself (the sum lies within a few units in the last place of it).
TColor MergeColor(TColor c1, TColor c2, double f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t b1 = (c1 >> shift) & 0xFF, b2 = (c2 >> shift) & 0xFF;
        if (b1 == b2) {
            out |= b1 << shift;
            continue;
        }
        const double ch1 = b1, ch2 = b2;
        // Only bytes that differ are mixed: 0 and 200 at f 0.25 give 0.75 x 0 + 0.25 x 200 = 50.
        out |= (static_cast<uint32_t>(Value_RoundInt64((1 - f) * ch1 + f * ch2)) & 0xFF) << shift;
    }
    return out;
}

// Particle_UpdateColor with the particle's type slot (not null).
void UpdateColor(RParticle& p, const RParticleType& t) {
    const double* c = t.colpar;
    // At birth (age 0) or without a lifetime, each mode picks the starting colour; later only
    // modes 1 and 2 change it, so the other modes keep their birth colour for life.
    if (p.age <= 0 || p.lifetime <= 0) {
        switch (t.colmode) {
        case 0:
        case 1:
        case 2: p.color = ColorOf(c[0]); break;
        case 3: {
            // Each channel is drawn independently between its minimum and maximum with
            // distribution 0.
            const uint8_t r = Byte(Particle_RandomRange(0, c[0], c[1]));
            const uint8_t g = Byte(Particle_RandomRange(0, c[2], c[3]));
            const uint8_t b = Byte(Particle_RandomRange(0, c[4], c[5]));
            p.color = BM32_MakeColorRGB(r, g, b);
            break;
        }
        case 4: {
            const uint8_t h = Byte(Particle_RandomRange(0, c[0], c[1]));
            const uint8_t s = Byte(Particle_RandomRange(0, c[2], c[3]));
            const uint8_t v = Byte(Particle_RandomRange(0, c[4], c[5]));
            p.color = BM32_MakeColorHSV(h, s, v);
            break;
        }
        // The random mix uses the full BM32_MergeColor, not the local shortcut.
        case 5: p.color = BM32_MergeColor(ColorOf(c[0]), ColorOf(c[1]), Random_Fraction()); break;
        default: break;
        }
        return;
    }
    if (t.colmode == 1) {
        // Mode 1 blends the first colour into the second over the whole life.
        const double f = std::min(1.0, static_cast<double>(p.age) / p.lifetime);
        p.color = MergeColor(ColorOf(c[0]), ColorOf(c[1]), f);
    } else if (t.colmode == 2) {
        const double e = std::min(2.0, 2.0 * p.age / p.lifetime);
        // Mode 2 reaches the second colour at mid-life and the third at the end: lifetime 40 at
        // age 10 gives e 0.5, halfway between the first and second.
        p.color = e < 1 ? MergeColor(ColorOf(c[0]), ColorOf(c[1]), e) : MergeColor(ColorOf(c[1]), ColorOf(c[2]), e - 1);
    }
}

// The sprite particles of type t are drawn with: its sprite when that
// exists, else its shape's; null for neither.
const CSprite* SpriteOf(const RParticleType& t) {
    const CSprite* spr = Sprite_Get(t.sprite);
    return spr ? spr : Particle_ShapeSprite(t.shape);
}

// How a particle of type t is drawn with spr (which has frames): the frame,
// the angle in degrees and the size factor.
void DrawnAs(const RParticle& p, const RParticleType& t, const CSprite& spr, int64_t& frame, double& angle, double& m) {
    // spritestart offsets the frame; with random sprites Particle_Init sets it to a random number.
    frame = p.spritestart;
    if (t.spriteanim) {
        // Stretching spreads the sprite's frames over the life: 8 frames, lifetime 40, age 10 add
        // frame 2. Both callers skip particles with a lifetime of 0 or less before getting here,
        // so this never divides by zero.
        if (t.spritestretch)
            frame += static_cast<int64_t>(std::floor(static_cast<double>(spr.Count()) * p.age / p.lifetime));
        else frame += p.age;
    }
    angle = Wiggled(p.ang, t.angrand, p, 2, 16, 4);
    // With relative orientation the drawn angle follows the particle's direction of motion.
    if (t.angdir) angle += p.dir;
    m = Wiggled(p.size, t.sizerand, p, 1, 16, 4);
}

// Phase 1: age, spawn the death and step particles, remove the dead.
void AgeAndSpawn(int id) {
    RParticleSystem& ps = ParticleSystems[static_cast<std::size_t>(id)];
    // The count is taken before the loop, so particles spawned during it are not aged or spawned
    // from until the next step.
    const int32_t n0 = ps.pcount;
    for (int32_t i = 0; i < n0; ++i) {
        // Spawning appends and may move the array: work on a copy of the fields.
        RParticle& p = ps.particles[static_cast<std::size_t>(i)];
        // Age rises even for a particle whose type lies outside the table; only its spawning is
        // skipped.
        ++p.age;
        const RParticleType* t = TypeSlot(p.parttype);
        if (!t) continue;
        const double x = p.x, y = p.y;
        // A dying particle spawns its death particles only, never step particles, and Compact then
        // removes it.
        if (p.age >= p.lifetime) {
            p.alive = false;
            const int64_t n = SpawnCount(t->deathnumber);
            if (n > 0) ParticleSystem_CreateParticles(id, x, y, t->deathtype, static_cast<int>(n));
        } else {
            const int64_t n = SpawnCount(t->stepnumber);
            if (n > 0) ParticleSystem_CreateParticles(id, x, y, t->steptype, static_cast<int>(n));
        }
    }
    Compact(ps);
}

// Phase 2: speed, direction and orientation increments, gravity and
// attractors, the step's displacement with the wiggles.
void Move(RParticleSystem& ps) {
    const bool attract = !ps.attractors.empty();
    // The gravity vector of the last type seen, and what it was made from.
    double glen = 0, gdir = 0, gx = 0, gy = -0.0;
    for (int32_t i = 0; i < ps.pcount; ++i) {
        RParticle& p = ps.particles[static_cast<std::size_t>(i)];
        const RParticleType* t = TypeSlot(p.parttype);
        if (!t) continue;
        p.xold = p.x;
        p.yold = p.y;
        p.speed += t->spincr;
        // Speed never goes negative; a falling speed stops at 0 and does not reverse the
        // direction.
        if (p.speed < 0) p.speed = 0;
        p.dir += t->dirincr;
        p.ang += t->angincr;
        double ox = 0, oy = 0;
        if (t->grav != 0 || attract) {
            double vx, vy;
            Particle_DirectionToVector(p.speed, p.dir, vx, vy);
            if (t->grav != 0) {
                // Consecutive particles of one type share a gravity, so its vector is worked out
                // only when the amount or direction changes.
                if (!SameBits(t->grav, glen) || !SameBits(t->gravdir, gdir)) {
                    glen = t->grav;
                    gdir = t->gravdir;
                    Particle_DirectionToVector(glen, gdir, gx, gy);
                }
                vx += gx;
                vy += gy;
            }
            for (const RAttractor& a : ps.attractors) {
                if (!a.created) continue;
                const double dx = a.x - p.x, dy = a.y - p.y;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d > a.dist || d == 0 || a.force == 0 || a.dist == 0) continue;
                // force / d makes (dx, dy) x f a vector of length force pointing at the attractor.
                // With force 2, dist 100 and d 50, linear falloff gives length 1 and quadratic
                // 0.5.
                double f = a.force / d;
                if (a.kind == kPsForceLinear) f *= (a.dist - d) / a.dist;
                else if (a.kind == kPsForceQuadratic) f *= ((a.dist - d) / a.dist) * ((a.dist - d) / a.dist);
                // Additive attraction changes the velocity, so it carries into later steps through
                // speed and direction. Otherwise it only shifts this step's position through ox
                // and oy.
                if (a.additive) {
                    vx += dx * f;
                    vy += dy * f;
                } else {
                    ox += dx * f;
                    oy += dy * f;
                }
            }
            // Speed and direction are rewritten only when gravity or an attractor acts. Other
            // particles keep theirs exactly.
            Particle_VectorToDirection(vx, vy, p.dir, p.speed);
        }
        const double len = Wiggled(p.speed, t->sprand, p, 4, 20, 5);
        const double dir = Wiggled(p.dir, t->dirrand, p, 3, 24, 6);
        // The wiggled speed and direction feed the displacement but are not stored back. The
        // cached vector is recomputed only when either changes.
        if (!SameBits(len, p.mlen) || !SameBits(dir, p.mdir)) {
            p.mlen = len;
            p.mdir = dir;
            Particle_DirectionToVector(len, dir, p.mx, p.my);
        }
        p.x += p.mx + ox;
        p.y += p.my + oy;
    }
}

// Phase 3: deflectors reverse one component of the motion and take friction.
void Deflect(RParticleSystem& ps) {
    for (const RDeflector& d : ps.deflectors) {
        if (!d.created || !NonEmpty(d.xmin, d.xmax, d.ymin, d.ymax)) continue;
        for (int32_t i = 0; i < ps.pcount; ++i) {
            RParticle& p = ps.particles[static_cast<std::size_t>(i)];
            if (!(p.x >= d.xmin && p.x <= d.xmax && p.y >= d.ymin && p.y <= d.ymax)) continue;
            if (d.kind == kPsDeflectHorizontal) {
                // A horizontal bounce mirrors the direction about the vertical: 30 becomes 150,
                // and 200 becomes -20 and then 340.
                p.dir = 180 - p.dir;
                if (p.dir < 0) p.dir += 360;
                // The position is mirrored about the old one: a move from 10 to 14 ends at 6.
                p.x = 2 * p.xold - p.x;
            } else {
                // A vertical bounce mirrors about the horizontal: 30 becomes 330.
                p.dir = 360 - p.dir;
                p.y = 2 * p.yold - p.y;
            }
            // Friction is taken once per deflector per step that a particle spends inside it, and
            // speed stops at 0.
            p.speed -= d.friction;
            if (p.speed < 0) p.speed = 0;
        }
    }
}

// Phase 4: changers turn particles of one type into another.
void Change(RParticleSystem& ps) {
    for (const RChanger& c : ps.changers) {
        if (!c.created || !NonEmpty(c.xmin, c.xmax, c.ymin, c.ymax)) continue;
        for (int32_t i = 0; i < ps.pcount; ++i) {
            RParticle& p = ps.particles[static_cast<std::size_t>(i)];
            double nx, ny;
            if (!InRegion(p.x, p.y, c.xmin, c.xmax, c.ymin, c.ymax, nx, ny)) continue;
            // Shapes are tested on the normalised position: (0.8, 0.8) lies in the rectangle but
            // outside the ellipse (1.28 > 1) and the diamond (1.6 > 1).
            if (c.shape == kPsShapeEllipse && nx * nx + ny * ny > 1) continue;
            if (c.shape == kPsShapeDiamond && std::fabs(nx) + std::fabs(ny) > 1) continue;
            // Changers are applied one after another, so a particle changed by one changer can be
            // changed again by a later one in the same step.
            if (p.parttype != c.part1) continue;
            RParticle n;
            // A target type that does not exist leaves the particle as it is.
            if (!Particle_Init(c.part2, n, p.x, p.y)) continue;
            p.parttype = c.part2;
            // Changing everything replaces the particle with a newborn of the target type at its
            // place, with age 0 and a fresh lifetime.
            if (c.kind == kPsChangeAll) {
                p = n;
            } else if (c.kind == kPsChangeShape) {
                // Changing the shape keeps the motion and age but takes the new type's look
                // values.
                p.ang = n.ang;
                p.color = n.color;
                p.alpha = n.alpha;
                p.size = n.size;
                p.spritestart = n.spritestart;
            } else {
                // Any other kind takes only the new speed and direction.
                p.speed = n.speed;
                p.dir = n.dir;
            }
        }
    }
}

// Phase 5: destroyers remove the particles inside their shape.
void Destroy(RParticleSystem& ps) {
    for (const RDestroyer& d : ps.destroyers) {
        if (!d.created || !NonEmpty(d.xmin, d.xmax, d.ymin, d.ymax)) continue;
        for (int32_t i = 0; i < ps.pcount; ++i) {
            RParticle& p = ps.particles[static_cast<std::size_t>(i)];
            double nx, ny;
            if (!InRegion(p.x, p.y, d.xmin, d.xmax, d.ymin, d.ymax, nx, ny)) continue;
            switch (d.shape) {
            case kPsShapeRectangle:
            case kPsShapeLine:  // a line acts on its whole rectangle, as it does for changers
                // A particle in several destroyers is just marked dead again; all the dead are
                // removed in one Compact after the loop.
                p.alive = false;
                break;
            case kPsShapeEllipse:
                if (nx * nx + ny * ny <= 1) p.alive = false;
                break;
            case kPsShapeDiamond:
                if (std::fabs(nx) + std::fabs(ny) <= 1) p.alive = false;
                break;
            default: break;
            }
        }
    }
    Compact(ps);
}

// Phase 6: size, colour and alpha over the life.
void Looks(RParticleSystem& ps) {
    for (int32_t i = 0; i < ps.pcount; ++i) {
        RParticle& p = ps.particles[static_cast<std::size_t>(i)];
        const RParticleType* t = TypeSlot(p.parttype);
        if (!t) continue;
        // Size stops at 0, so a shrinking particle does not turn negative.
        p.size += t->sizeincr;
        if (p.size < 0) p.size = 0;
        UpdateColor(p, *t);
        const double e = p.lifetime <= 0 ? 1.0 : 2.0 * p.age / p.lifetime;
        // Alpha goes from start to middle over the first half of the life and from middle to end
        // over the second: lifetime 20 at age 5 gives e 0.5, halfway from start to middle. Without
        // a lifetime e is 1 and alpha is the middle value.
        if (e < 1) p.alpha = (1 - e) * t->alphastart + e * t->alphamiddle;
        else p.alpha = (2 - e) * t->alphamiddle + (e - 1) * t->alphaend;
    }
}

// Room for n more particles (bounded by the per-system limit); the count
// that fits.
int64_t Fit(const RParticleSystem& ps, int64_t n) {
    // Zero or less once the system is full; every creation path goes through this bound.
    return std::min<int64_t>(n, kParticleMaxPerSystem - static_cast<int64_t>(ps.pcount));
}

// The four fields of a range setting: minimum, maximum, increment, wiggle.
void SetRange(double& fmin, double& fmax, double& fincr, double& frand, double min, double max, double incr,
              double wiggle) {
    fmin = min;
    fmax = max;
    fincr = incr;
    frand = wiggle;
}
template <class T>
void SetRect(T& e, double xmin, double xmax, double ymin, double ymax) {
    e.xmin = xmin;
    e.xmax = xmax;
    e.ymin = ymin;
    e.ymax = ymax;
}

}  // namespace

void Particle_ResetAll() {
    ParticleSystem_DestroyAll();
    // Systems are destroyed first, so no particle is left holding a type id after the types are
    // cleared.
    ParticleTypes.clear();
    ParticleEffect_Reset();
}

void Particle_FreeAll() {
    Particle_ResetAll();
    // Releases the table memory too, and the shape sprites, which the next ParticleSystem_Create
    // builds again.
    ParticleTypes.shrink_to_fit();
    ParticleSystems.shrink_to_fit();
    Particle_FreeShapeSprites();
}

// ---------------------------------------------------------------- types

int ParticleType_Create() {
    const int i = TakeSlot(ParticleTypes, g_typesFrom);
    // The slot must be marked created first, because Reset only acts on existing types.
    ParticleTypes[static_cast<std::size_t>(i)].created = true;
    ParticleType_Reset(i);
    return i;
}

void ParticleType_Destroy(int id) {
    if (!ParticleType_Exists(id)) return;
    ParticleType_Reset(id);
    // The slot is reset before it is freed, so particles still holding this id run on default
    // settings.
    ParticleTypes[static_cast<std::size_t>(id)].created = false;
    Freed(g_typesFrom, id);
}

bool ParticleType_Exists(int id) { return TypeGet(id) != nullptr; }

void ParticleType_Reset(int id) {
    if (RParticleType* t = TypeGet(id)) {
        *t = RParticleType{};
        t->created = true;
    }
}

void ParticleType_SetShape(int id, int shape) {
    if (RParticleType* t = TypeGet(id)) {
        t->shape = shape;
        // Choosing a shape drops the sprite, so the shape is what gets drawn.
        t->sprite = -1;
    }
}
void ParticleType_SetSprite(int id, int sprite, bool animate, bool stretch, bool random) {
    if (RParticleType* t = TypeGet(id)) {
        // The shape is kept, and particles fall back to it when the sprite id does not resolve.
        t->sprite = sprite;
        t->spriteanim = animate;
        t->spritestretch = stretch;
        t->spriterandom = random;
    }
}
void ParticleType_SetSize(int id, double min, double max, double incr, double wiggle) {
    if (RParticleType* t = TypeGet(id))
        SetRange(t->sizemin, t->sizemax, t->sizeincr, t->sizerand, min, max, incr, wiggle);
}
void ParticleType_SetScale(int id, double xscale, double yscale) {
    if (RParticleType* t = TypeGet(id)) {
        t->xscale = xscale;
        t->yscale = yscale;
    }
}
void ParticleType_SetLife(int id, int min, int max) {
    if (RParticleType* t = TypeGet(id)) {
        t->lifemin = min;
        t->lifemax = max;
    }
}
void ParticleType_SetStep(int id, int number, int type) {
    if (RParticleType* t = TypeGet(id)) {
        t->stepnumber = number;
        t->steptype = type;
    }
}
void ParticleType_SetDeath(int id, int number, int type) {
    if (RParticleType* t = TypeGet(id)) {
        t->deathnumber = number;
        t->deathtype = type;
    }
}
void ParticleType_SetSpeed(int id, double min, double max, double incr, double wiggle) {
    if (RParticleType* t = TypeGet(id)) SetRange(t->spmin, t->spmax, t->spincr, t->sprand, min, max, incr, wiggle);
}
void ParticleType_SetDirection(int id, double min, double max, double incr, double wiggle) {
    if (RParticleType* t = TypeGet(id)) SetRange(t->dirmin, t->dirmax, t->dirincr, t->dirrand, min, max, incr, wiggle);
}
void ParticleType_SetOrientation(int id, double min, double max, double incr, double wiggle, bool relative) {
    if (RParticleType* t = TypeGet(id)) {
        SetRange(t->angmin, t->angmax, t->angincr, t->angrand, min, max, incr, wiggle);
        t->angdir = relative;
    }
}
void ParticleType_SetGravity(int id, double amount, double direction) {
    if (RParticleType* t = TypeGet(id)) {
        t->grav = amount;
        t->gravdir = direction;
    }
}

namespace {
void SetColors(int id, int mode, std::initializer_list<int> values) {
    RParticleType* t = TypeGet(id);
    if (!t) return;
    t->colmode = mode;
    int k = 0;
    // The values fill colpar in order; the mode tells UpdateColor how many of them to read.
    for (int v : values) t->colpar[k++] = v;
}
}  // namespace

void ParticleType_SetColor1(int id, int color) { SetColors(id, 0, {color}); }
void ParticleType_SetColor2(int id, int color1, int color2) { SetColors(id, 1, {color1, color2}); }
void ParticleType_SetColor3(int id, int color1, int color2, int color3) { SetColors(id, 2, {color1, color2, color3}); }
void ParticleType_SetColorRGB(int id, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax) {
    SetColors(id, 3, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_SetColorHSV(int id, int hmin, int hmax, int smin, int smax, int vmin, int vmax) {
    SetColors(id, 4, {hmin, hmax, smin, smax, vmin, vmax});
}
void ParticleType_SetColorMix(int id, int color1, int color2) { SetColors(id, 5, {color1, color2}); }

void ParticleType_SetAlpha1(int id, double alpha) { ParticleType_SetAlpha3(id, alpha, alpha, alpha); }
void ParticleType_SetAlpha2(int id, double alpha1, double alpha2) {
    // The middle alpha is the mean: 0.6 and 0 give 0.3 at mid-life.
    ParticleType_SetAlpha3(id, alpha1, (alpha1 + alpha2) / 2, alpha2);
}
void ParticleType_SetAlpha3(int id, double alpha1, double alpha2, double alpha3) {
    if (RParticleType* t = TypeGet(id)) {
        t->alphastart = alpha1;
        t->alphamiddle = alpha2;
        t->alphaend = alpha3;
    }
}
void ParticleType_SetBlend(int id, bool additive) {
    if (RParticleType* t = TypeGet(id)) t->additiveblend = additive;
}

// ---------------------------------------------------------------- systems

int ParticleSystem_Create() {
    // The shape sprites are built with the first system so they exist before anything is drawn.
    Particle_BuildShapeSprites();
    const int i = TakeSlot(ParticleSystems, g_systemsFrom);
    ParticleSystems[static_cast<std::size_t>(i)].created = true;
    // As with types, the slot must be created before Clear acts on it.
    ParticleSystem_Clear(i);
    return i;
}

void ParticleSystem_Destroy(int id) {
    if (!ParticleSystem_Exists(id)) return;
    // Clearing drops the particles and elements before the slot is freed, so a reused id starts
    // empty.
    ParticleSystem_Clear(id);
    ParticleSystems[static_cast<std::size_t>(id)].created = false;
    Freed(g_systemsFrom, id);
}

bool ParticleSystem_Exists(int id) { return SystemGet(id) != nullptr; }

void ParticleSystem_Clear(int id) {
    RParticleSystem* ps = SystemGet(id);
    if (!ps) return;
    *ps = RParticleSystem{};
    ps->created = true;
}

void ParticleSystem_DestroyAll() {
    for (std::size_t i = 0; i < ParticleSystems.size(); ++i) ParticleSystem_Destroy(static_cast<int>(i));
    // Every slot was freed above; clearing the table makes the next system id 0.
    ParticleSystems.clear();
}

void ParticleSystem_SetDrawOrder(int id, bool oldtonew) {
    if (RParticleSystem* ps = SystemGet(id)) ps->oldtonew = oldtonew;
}
void ParticleSystem_SetDepth(int id, double depth) {
    if (RParticleSystem* ps = SystemGet(id)) ps->depth = depth;
}
void ParticleSystem_SetPosition(int id, double x, double y) {
    if (RParticleSystem* ps = SystemGet(id)) {
        ps->xdraw = x;
        ps->ydraw = y;
    }
}
void ParticleSystem_SetAutomaticUpdate(int id, bool on) {
    if (RParticleSystem* ps = SystemGet(id)) ps->automaticupdate = on;
}
void ParticleSystem_SetAutomaticDraw(int id, bool on) {
    if (RParticleSystem* ps = SystemGet(id)) ps->automaticdraw = on;
}

void ParticleSystem_CreateParticles(int id, double x, double y, int type, int number) {
    RParticleSystem* ps = SystemGet(id);
    // Nothing is made for an unknown type.
    if (!ps || !ParticleType_Exists(type)) return;
    // A negative number gives a negative fit, so the loop makes nothing.
    const int64_t n = Fit(*ps, number);
    for (int64_t k = 0; k < n; ++k) {
        // The vector grows in steps of 100, and the entries beyond pcount are reused without being
        // cleared.
        if (static_cast<std::size_t>(ps->pcount) >= ps->particles.size())
            ps->particles.resize(ps->particles.size() + 100);
        ++ps->pcount;
        Particle_Init(type, ps->particles[static_cast<std::size_t>(ps->pcount - 1)], x, y);
    }
}

void ParticleSystem_CreateParticlesColor(int id, double x, double y, int type, TColor color, int number) {
    RParticleSystem* ps = SystemGet(id);
    if (!ps) return;
    const int32_t first = ps->pcount;
    ParticleSystem_CreateParticles(id, x, y, type, number);
    // Only the particles this call added are coloured; when the system is full, none are.
    for (int32_t i = first; i < ps->pcount; ++i) ps->particles[static_cast<std::size_t>(i)].color = color;
}

void ParticleSystem_ClearParticles(int id) {
    if (RParticleSystem* ps = SystemGet(id)) {
        // The element tables and their ids are kept.
        ps->particles.clear();
        ps->pcount = 0;
    }
}

int ParticleSystem_ParticleCount(int id) {
    const RParticleSystem* ps = SystemGet(id);
    return ps ? ps->pcount : 0;
}

// ---------------------------------------------------------------- elements

int ParticleEmitter_Create(int ps) { return Emitters::Create(ps); }
void ParticleEmitter_Destroy(int ps, int ind) { Emitters::Destroy(ps, ind); }
void ParticleEmitter_DestroyAll(int ps) { Emitters::DestroyAll(ps); }
bool ParticleEmitter_Exists(int ps, int ind) { return Emitters::Get(ps, ind) != nullptr; }
void ParticleEmitter_Clear(int ps, int ind) { Emitters::Clear(ps, ind); }
void ParticleEmitter_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax, int shape,
                               int distribution) {
    if (REmitter* e = Emitters::Get(ps, ind)) {
        SetRect(*e, xmin, xmax, ymin, ymax);
        e->shape = shape;
        e->posdistr = distribution;
    }
}
void ParticleEmitter_SetStream(int ps, int ind, int type, int number) {
    if (REmitter* e = Emitters::Get(ps, ind)) {
        e->parttype = type;
        e->number = number;
    }
}

void ParticleEmitter_Burst(int ps, int ind, int type, int number) {
    const REmitter* found = Emitters::Get(ps, ind);
    if (!found) return;
    const REmitter e = *found;
    RParticleSystem& sys = ParticleSystems[static_cast<std::size_t>(ps)];
    int64_t n = number;
    // A negative number makes one particle with chance 1/n: -3 gives one with chance 1/3.
    if (n < 0) {
        if (Random_Below(static_cast<uint32_t>(-n)) != 0) return;
        n = 1;
    }
    n = Fit(sys, n);
    if (n <= 0) return;
    const std::size_t need = static_cast<std::size_t>(sys.pcount + n);
    // Sizing the vector once up front keeps ParticleSystem_CreateParticles from growing it during
    // the loop.
    if (sys.particles.size() <= need) sys.particles.resize(need);
    for (int64_t k = 0; k < n;) {
        double f = Particle_RandomRange(e.posdistr, 0, 1);
        double g = Particle_RandomRange(e.posdistr, 0, 1);
        // With an inverse Gaussian distribution on a non-line shape, one axis at random is redrawn
        // with the linear distribution, so particles gather along the edges rather than in the
        // corners.
        if (e.posdistr == kPsDistrInvGaussian && e.shape != kPsShapeLine) {
            if (Random_Fraction() >= 0.5) g = Particle_RandomRange(kPsDistrLinear, 0, 1);
            else f = Particle_RandomRange(kPsDistrLinear, 0, 1);
        }
        // Points outside the ellipse or diamond inscribed in the unit square are drawn again; only
        // accepted points count toward n.
        if (e.shape == kPsShapeEllipse && (f - 0.5) * (f - 0.5) + (g - 0.5) * (g - 0.5) > 0.25) continue;
        if (e.shape == kPsShapeDiamond && std::fabs(f - 0.5) + std::fabs(g - 0.5) > 0.5) continue;
        // A line uses f on both axes, so its particles lie on the diagonal from (xmin, ymin) to
        // (xmax, ymax).
        ParticleSystem_CreateParticles(ps, e.xmin + f * (e.xmax - e.xmin),
                                       e.ymin + (e.shape == kPsShapeLine ? f : g) * (e.ymax - e.ymin), type, 1);
        ++k;
    }
}

int ParticleAttractor_Create(int ps) { return Attractors::Create(ps); }
void ParticleAttractor_Destroy(int ps, int ind) { Attractors::Destroy(ps, ind); }
void ParticleAttractor_DestroyAll(int ps) { Attractors::DestroyAll(ps); }
bool ParticleAttractor_Exists(int ps, int ind) { return Attractors::Get(ps, ind) != nullptr; }
void ParticleAttractor_Clear(int ps, int ind) { Attractors::Clear(ps, ind); }
void ParticleAttractor_SetPosition(int ps, int ind, double x, double y) {
    if (RAttractor* a = Attractors::Get(ps, ind)) {
        a->x = x;
        a->y = y;
    }
}
void ParticleAttractor_SetForce(int ps, int ind, double force, double dist, int kind, bool additive) {
    if (RAttractor* a = Attractors::Get(ps, ind)) {
        a->force = force;
        a->dist = dist;
        a->kind = kind;
        a->additive = additive;
    }
}

int ParticleDestroyer_Create(int ps) { return Destroyers::Create(ps); }
void ParticleDestroyer_Destroy(int ps, int ind) { Destroyers::Destroy(ps, ind); }
void ParticleDestroyer_DestroyAll(int ps) { Destroyers::DestroyAll(ps); }
bool ParticleDestroyer_Exists(int ps, int ind) { return Destroyers::Get(ps, ind) != nullptr; }
void ParticleDestroyer_Clear(int ps, int ind) { Destroyers::Clear(ps, ind); }
void ParticleDestroyer_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax, int shape) {
    if (RDestroyer* d = Destroyers::Get(ps, ind)) {
        SetRect(*d, xmin, xmax, ymin, ymax);
        d->shape = shape;
    }
}

int ParticleDeflector_Create(int ps) { return Deflectors::Create(ps); }
void ParticleDeflector_Destroy(int ps, int ind) { Deflectors::Destroy(ps, ind); }
void ParticleDeflector_DestroyAll(int ps) { Deflectors::DestroyAll(ps); }
bool ParticleDeflector_Exists(int ps, int ind) { return Deflectors::Get(ps, ind) != nullptr; }
void ParticleDeflector_Clear(int ps, int ind) { Deflectors::Clear(ps, ind); }
void ParticleDeflector_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax) {
    if (RDeflector* d = Deflectors::Get(ps, ind)) SetRect(*d, xmin, xmax, ymin, ymax);
}
void ParticleDeflector_SetKind(int ps, int ind, int kind) {
    if (RDeflector* d = Deflectors::Get(ps, ind)) d->kind = kind;
}
void ParticleDeflector_SetFriction(int ps, int ind, double friction) {
    if (RDeflector* d = Deflectors::Get(ps, ind)) d->friction = friction;
}

int ParticleChanger_Create(int ps) { return Changers::Create(ps); }
void ParticleChanger_Destroy(int ps, int ind) { Changers::Destroy(ps, ind); }
void ParticleChanger_DestroyAll(int ps) { Changers::DestroyAll(ps); }
bool ParticleChanger_Exists(int ps, int ind) { return Changers::Get(ps, ind) != nullptr; }
void ParticleChanger_Clear(int ps, int ind) { Changers::Clear(ps, ind); }
void ParticleChanger_SetRegion(int ps, int ind, double xmin, double xmax, double ymin, double ymax, int shape) {
    if (RChanger* c = Changers::Get(ps, ind)) {
        SetRect(*c, xmin, xmax, ymin, ymax);
        c->shape = shape;
    }
}
void ParticleChanger_SetTypes(int ps, int ind, int part1, int part2) {
    if (RChanger* c = Changers::Get(ps, ind)) {
        c->part1 = part1;
        c->part2 = part2;
    }
}
void ParticleChanger_SetKind(int ps, int ind, int kind) {
    if (RChanger* c = Changers::Get(ps, ind)) c->kind = kind;
}

// ---------------------------------------------------------------- engine

double Particle_RandomRange(int distribution, double min, double max) {
    // An empty, reversed or NaN range gives min.
    if (!(max > min)) return min;
    if (distribution == kPsDistrGaussian || distribution == kPsDistrInvGaussian) {
        double d;
        do {
            // d is drawn evenly from [-3, 3) and accepted with chance exp(-d^2 / 2): a standard
            // normal cut off at 3 either side.
            d = (Random_Fraction() - 0.5) * 6;
        } while (!(std::exp(-d * d / 2) > Random_Fraction()));
        // The Gaussian maps -3..3 onto min..max, centred in the middle.
        if (distribution == kPsDistrGaussian) return min + (max - min) * (d + 3) / 6;
        // The inverse Gaussian moves the negative half up by 6, so values crowd at both ends of
        // the range: d -0.5 becomes 5.5, at 0.917 of the range.
        if (d < 0) d += 6;
        return min + (max - min) * d / 6;
    }
    return min + (max - min) * Random_Fraction();
}

void Particle_DirectionToVector(double length, double direction, double& vx, double& vy) {
    // y is negated because screen rows grow downward: direction 90 with length 2 gives about (0,
    // -2), straight up.
    vx = std::cos(direction * kDegToRad) * length;
    vy = -std::sin(direction * kDegToRad) * length;
}

void Particle_VectorToDirection(double vx, double vy, double& direction, double& length) {
    length = std::sqrt(vx * vx + vy * vy);
    // A zero x component is handled without atan2: straight down is 270, straight up 90, and a
    // zero vector gets direction 0.
    if (vx == 0) {
        direction = vy > 0 ? 270 : vy < 0 ? 90 : 0;
    } else {
        const double e = std::atan2(vy, vx) / kDegToRad;
        // The angle is turned into a screen direction: the vector (1, 1), right and down, gives
        // atan2 45 and direction 315.
        direction = e > 0 ? 360 - e : -e;
    }
    // Wraps into [0, 360), so 360 becomes 0.
    direction -= 360 * std::floor(direction / 360);
}

bool Particle_Init(int type, RParticle& p, double x, double y) {
    const RParticleType* t = TypeGet(type);
    // An unknown type leaves the particle untouched, which changers rely on.
    if (!t) return false;
    p.alive = true;
    p.parttype = type;
    p.x = p.xold = x;
    p.y = p.yold = y;
    p.speed = Particle_RandomRange(0, t->spmin, t->spmax);
    p.dir = Particle_RandomRange(0, t->dirmin, t->dirmax);
    p.ang = Particle_RandomRange(0, t->angmin, t->angmax);
    // The lifetime is drawn from the range and rounded to whole steps.
    p.lifetime = Value_RoundInt32(Particle_RandomRange(0, t->lifemin, t->lifemax));
    p.age = 0;
    // Age 0 makes UpdateColor pick the birth colour for the type's colour mode.
    Particle_UpdateColor(p);
    p.alpha = t->alphastart;
    p.size = Particle_RandomRange(0, t->sizemin, t->sizemax);
    // A random start frame for sprites set to random; DrawnAs adds it to the frame.
    p.spritestart = t->spriterandom ? static_cast<int32_t>(Random_Below(10000)) : 0;
    // ran offsets the wiggle phases, so particles of one type wiggle out of step.
    p.ran = static_cast<int32_t>(Random_Below(100000));
    return true;
}

void Particle_UpdateColor(RParticle& p) {
    if (const RParticleType* t = TypeSlot(p.parttype)) UpdateColor(p, *t);
}

void ParticleSystem_Update(int id) {
    RParticleSystem* ps = SystemGet(id);
    if (!ps) return;
    // The phases depend on one another's order: dead particles are removed before moving, and
    // looks come after changers so changed particles get their new type's size, colour and alpha
    // in the same step.
    AgeAndSpawn(id);
    Move(*ps);
    if (!ps->deflectors.empty()) Deflect(*ps);
    if (!ps->changers.empty()) Change(*ps);
    if (!ps->destroyers.empty()) Destroy(*ps);
    Looks(*ps);
    // Streams run last through ParticleEmitter_Burst, once per step for each emitter with a
    // non-zero number.
    for (std::size_t e = 0; e < ps->emitters.size(); ++e) {
        const REmitter& em = ps->emitters[e];
        if (em.created && em.number != 0) ParticleEmitter_Burst(id, static_cast<int>(e), em.parttype, em.number);
    }
}

// Only existing systems with automatic update on are stepped, in id order.
void ParticleSystem_UpdateAll() {
    for (std::size_t i = 0; i < ParticleSystems.size(); ++i)
        if (ParticleSystems[i].created && ParticleSystems[i].automaticupdate)
            ParticleSystem_Update(static_cast<int>(i));
}

namespace {

// The particles' quads go to the device in runs of one texture (in which
// upright squares may be drawn from one vertex each); the run ends however
// the drawing leaves.
struct RQuadRun {
    RQuadRun() { GR_Texture_BeginQuadRun(); }
    ~RQuadRun() { GR_Texture_EndQuadRun(); }
};

}  // namespace

void ParticleSystem_Draw(int id) {
    const RParticleSystem* ps = SystemGet(id);
    if (!ps) return;
    const bool interpolation = GR_D3D_Get_Interpolation();
    // Interpolation is forced on for the particles and the caller's setting is restored at the
    // end.
    GR_D3D_Set_Interpolation(true);
    // Additive particles switch the blend mode for their run only, and back
    // to normal after it (once per run of particles, not per particle).
    bool additive = false;
    // Each particle is drawn as Particle_Draw draws it; the sprite of the
    // last type and the last image, prepared under the present states,
    // serve the next particle too.
    int32_t lastType = -1;
    const RParticleType* t = nullptr;
    const CSprite* typeSprite = nullptr;
    int lastImage = INT_MIN;
    GR_TextureImage image;
    auto draw = [&](const RParticle& p) {
        if (p.lifetime <= 0) return;
        // Particles of one type usually come in runs, so the type and its sprite are looked up
        // only when the type changes.
        if (p.parttype != lastType) {
            lastType = p.parttype;
            t = TypeSlot(p.parttype);
            typeSprite = t ? SpriteOf(*t) : nullptr;
        }
        if (!t) return;
        // A change of blend mode must close the quad run first. The next image is prepared again
        // under the new state, which resetting lastImage forces.
        if (t->additiveblend != additive) {
            additive = t->additiveblend;
            GR_Texture_EndQuadRun();
            GR_D3D_Set_Blend_Mode(additive ? 1 : 0);
            GR_Texture_BeginQuadRun();
            lastImage = INT_MIN;
        }
        const CSprite* spr = typeSprite;
        if (!spr || spr->Count() == 0) return;
        int64_t frame;
        double angle, m;
        DrawnAs(p, *t, *spr, frame, angle, m);
        const int tex = spr->GetTexture(frame);
        // Consecutive particles on one texture reuse the prepared image.
        if (tex != lastImage) {
            GR_Texture_PrepareImage(tex, image);
            lastImage = tex;
        }
        GR_Texture_DrawImage(image, p.color, spr->XOrigin(), spr->YOrigin(), p.x + ps->xdraw, p.y + ps->ydraw,
                             t->xscale * m, t->yscale * m, angle * kDegToRad, p.alpha);
    };
    {
        RQuadRun run;
        // Compact keeps the order and new particles are appended, so old-to-new draws the newest
        // last, on top. Otherwise the oldest ends up on top.
        if (ps->oldtonew)
            for (int32_t i = 0; i < ps->pcount; ++i) draw(ps->particles[static_cast<std::size_t>(i)]);
        else
            for (int32_t i = ps->pcount - 1; i >= 0; --i) draw(ps->particles[static_cast<std::size_t>(i)]);
    }
    // The blend mode goes back to normal when the last run was additive. The quad run has already
    // ended when the block closed.
    if (additive) GR_D3D_Set_Blend_Mode(0);
    GR_D3D_Set_Interpolation(interpolation);
}

void Particle_Draw(const RParticle& p, double xdraw, double ydraw) {
    // Particles without a lifetime are not drawn, which also keeps DrawnAs from dividing by zero.
    if (p.lifetime <= 0) return;
    const RParticleType* t = TypeSlot(p.parttype);
    if (!t) return;
    const CSprite* spr = SpriteOf(*t);
    if (!spr || spr->Count() == 0) return;
    int64_t frame;
    double angle, m;
    DrawnAs(p, *t, *spr, frame, angle, m);
    spr->Draw(frame, p.x + xdraw, p.y + ydraw, t->xscale * m, t->yscale * m, angle, p.color, p.alpha);
}

double ParticleSystem_FirstDrawDepth() {
    // The largest depth among automatically drawn systems, drawn first; kParticleNoDepth when
    // there are none.
    double best = kParticleNoDepth;
    bool any = false;
    for (const RParticleSystem& ps : ParticleSystems)
        if (ps.created && ps.automaticdraw && (!any || ps.depth > best)) {
            best = ps.depth;
            any = true;
        }
    return best;
}

double ParticleSystem_NextDrawDepth(double depth) {
    double best = kParticleNoDepth;
    bool any = false;
    for (const RParticleSystem& ps : ParticleSystems)
        if (ps.created && ps.automaticdraw && ps.depth < depth && (!any || ps.depth > best)) {
            best = ps.depth;
            any = true;
        }
    return best;
}

void ParticleSystem_DrawAtDepth(double depth) {
    for (std::size_t i = 0; i < ParticleSystems.size(); ++i) {
        const RParticleSystem& ps = ParticleSystems[i];
        // Depths within 0.01 of the given one count as equal, and such systems are drawn in id
        // order.
        if (ps.created && ps.automaticdraw && std::fabs(ps.depth - depth) < 0.01)
            ParticleSystem_Draw(static_cast<int>(i));
    }
}
