// Particle types, systems and their elements: slot reuse, defaults, setters
// that ignore ids that do not exist, and the particle array's growth.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "particles/Particle_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

// Each test starts from a reset runtime, so the first type and system ids are 0.
class ParticleTables : public ::testing::Test {
protected:
    void SetUp() override { testrun::ResetRuntime(); }
    void TearDown() override { Particle_FreeAll(); }
};

// The values a freshly created or reset type must hold. For example, life is 100 to 100, gravity
// points at 270, alphas are 1, and all three colour parameters are 16777215, which is white.
void ExpectDefaults(const RParticleType& t) {
    EXPECT_TRUE(t.created);
    EXPECT_EQ(t.sprite, -1);
    EXPECT_TRUE(t.spriteanim);
    EXPECT_FALSE(t.spritestretch || t.spriterandom || t.angdir || t.additiveblend);
    EXPECT_EQ(t.shape, 0);
    EXPECT_EQ(t.sizemin, 1);
    EXPECT_EQ(t.sizemax, 1);
    EXPECT_EQ(t.sizeincr, 0);
    EXPECT_EQ(t.xscale, 1);
    EXPECT_EQ(t.yscale, 1);
    EXPECT_EQ(t.lifemin, 100);
    EXPECT_EQ(t.lifemax, 100);
    EXPECT_EQ(t.deathnumber, 0);
    EXPECT_EQ(t.stepnumber, 0);
    EXPECT_EQ(t.spmax, 0);
    EXPECT_EQ(t.dirrand, 0);
    EXPECT_EQ(t.angmax, 0);
    EXPECT_EQ(t.grav, 0);
    EXPECT_EQ(t.gravdir, 270);
    EXPECT_EQ(t.colmode, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.colpar[k], 16777215);
    EXPECT_EQ(t.alphastart, 1);
    EXPECT_EQ(t.alphamiddle, 1);
    EXPECT_EQ(t.alphaend, 1);
}

TEST_F(ParticleTables, TypeSlotsAreReusedWithTheirDefaults) {
    const int a = ParticleType_Create(), b = ParticleType_Create();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    ParticleType_SetSpeed(a, 1, 2, 3, 4);
    ParticleType_SetColor2(a, 255, 65280);
    ParticleType_SetBlend(a, true);
    // Destroying a type also resets its fields, so spmax reads 0 again at once.
    ParticleType_Destroy(a);
    EXPECT_FALSE(ParticleType_Exists(a));
    // The destroyed slot is reset: particles still of that type read defaults.
    EXPECT_EQ(ParticleTypes[0].spmax, 0);
    EXPECT_EQ(ParticleType_Create(), a);
    ExpectDefaults(ParticleTypes[0]);
    // Slot 0 was reused, so the next create takes 2, the first slot never used.
    EXPECT_EQ(ParticleType_Create(), 2);
}

// Whatever the order of destroys, a create takes the lowest free slot, and
// the table grows only when none is free.
TEST_F(ParticleTables, CreatesTakeTheLowestFreeSlot) {
    const int sys = ParticleSystem_Create();
    // Runs the same slot pattern on types, systems and the emitters of sys. Ids are taken relative
    // to the first one made because sys already holds a system slot.
    const struct {
        const char* what;
        std::function<int()> create;
        std::function<void(int)> destroy;
    } tables[] = {
        {"types", [] { return ParticleType_Create(); }, [](int i) { ParticleType_Destroy(i); }},
        {"systems", [] { return ParticleSystem_Create(); }, [](int i) { ParticleSystem_Destroy(i); }},
        {"emitters", [&] { return ParticleEmitter_Create(sys); }, [&](int i) { ParticleEmitter_Destroy(sys, i); }},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.what);
        std::vector<int> made;
        for (int i = 0; i < 6; ++i) made.push_back(t.create());
        const int first = made[0];
        // Slots first+1, first+3 and first+4 are freed out of order. Creates return first+1 and
        // then first+3, lowest first, not in the order they were freed.
        t.destroy(first + 4);
        t.destroy(first + 1);
        t.destroy(first + 3);
        EXPECT_EQ(t.create(), first + 1);
        EXPECT_EQ(t.create(), first + 3);
        t.destroy(first + 2);
        EXPECT_EQ(t.create(), first + 2);
        EXPECT_EQ(t.create(), first + 4);
        // With first+2 and first+4 refilled and no free slot left, the table grows to first+6.
        EXPECT_EQ(t.create(), first + 6);
    }
}

TEST_F(ParticleTables, SettersStoreTheirValuesAndIgnoreMissingIds) {
    const int t = ParticleType_Create();
    ParticleType_SetColorRGB(t, 1, 2, 3, 4, 5, 6);
    // Setting one colour switches the mode to 0 and overwrites only colpar[0]. Entries 1 to 5 keep
    // 2 to 6 from the RGB call.
    ParticleType_SetColor1(t, 255);
    EXPECT_EQ(ParticleTypes[0].colmode, 0);
    EXPECT_EQ(ParticleTypes[0].colpar[0], 255);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(ParticleTypes[0].colpar[k], k + 1) << k;
    ParticleType_SetAlpha2(t, 1, 0);
    EXPECT_EQ(ParticleTypes[0].alphastart, 1);
    // With alpha going from 1 to 0, the middle value is their average, 0.5.
    EXPECT_EQ(ParticleTypes[0].alphamiddle, 0.5);
    EXPECT_EQ(ParticleTypes[0].alphaend, 0);
    ParticleType_SetSprite(t, 7, false, true, true);
    ParticleType_SetShape(t, 4);
    // After sprite 7 and then shape 4 are set, the type holds sprite -1 and shape 4.
    EXPECT_EQ(ParticleTypes[0].sprite, -1);
    EXPECT_EQ(ParticleTypes[0].shape, 4);

    const int gone = ParticleType_Create();
    ParticleType_Destroy(gone);
    // Snapshot of the destroyed slot, compared after the calls below to show they changed nothing.
    const RParticleType before = ParticleTypes[static_cast<std::size_t>(gone)];
    // The ids are a negative one, a destroyed one and one past the end. Setters, reset and destroy
    // must all ignore them.
    for (int id : {-1, gone, static_cast<int>(ParticleTypes.size())}) {
        ParticleType_SetLife(id, 5, 6);
        ParticleType_SetShape(id, 3);
        ParticleType_SetColor1(id, 1);
        ParticleType_Reset(id);
        ParticleType_Destroy(id);
    }
    // No out-of-range id grew the table.
    EXPECT_EQ(ParticleTypes.size(), 2u);
    EXPECT_EQ(ParticleTypes[1].lifemax, before.lifemax);
    EXPECT_EQ(ParticleTypes[1].shape, before.shape);
    EXPECT_FALSE(ParticleTypes[1].created);
}

TEST_F(ParticleTables, SystemSlotsAreReusedWithTheirDefaults) {
    const int a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(b + 1, c);
    const int t = ParticleType_Create();
    ParticleSystem_SetDepth(b, 40);
    ParticleSystem_SetPosition(b, 3, 4);
    ParticleSystem_SetDrawOrder(b, false);
    ParticleSystem_SetAutomaticDraw(b, false);
    ParticleSystem_SetAutomaticUpdate(b, false);
    ParticleSystem_CreateParticles(b, 0, 0, t, 5);
    ParticleEmitter_Create(b);
    ParticleSystem_Destroy(b);
    EXPECT_FALSE(ParticleSystem_Exists(b));
    // The freed middle slot is reused. Its particles, emitters and settings come back at their
    // defaults: depth 0, offset (0, 0), old-to-new order, and automatic drawing and updating on.
    EXPECT_EQ(ParticleSystem_Create(), b);
    const RParticleSystem& s = ParticleSystems[static_cast<std::size_t>(b)];
    EXPECT_EQ(s.pcount, 0);
    EXPECT_TRUE(s.emitters.empty());
    EXPECT_TRUE(s.oldtonew && s.automaticdraw && s.automaticupdate);
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.xdraw, 0);
    EXPECT_EQ(s.ydraw, 0);
    // Bad system ids: nothing happens, the answers are -1, false and 0.
    for (int id : {-1, 99}) {
        EXPECT_FALSE(ParticleSystem_Exists(id));
        EXPECT_EQ(ParticleSystem_ParticleCount(id), 0);
        EXPECT_EQ(ParticleEmitter_Create(id), -1);
        EXPECT_EQ(ParticleAttractor_Create(id), -1);
        EXPECT_EQ(ParticleDestroyer_Create(id), -1);
        EXPECT_EQ(ParticleDeflector_Create(id), -1);
        EXPECT_EQ(ParticleChanger_Create(id), -1);
        ParticleSystem_CreateParticles(id, 0, 0, t, 3);
        ParticleSystem_Update(id);
        ParticleSystem_Draw(id);
        ParticleSystem_SetDepth(id, 5);
    }
    // Still three systems: id 99 did not extend the table.
    EXPECT_EQ(ParticleSystems.size(), 3u);
}

TEST_F(ParticleTables, ParticlesGrowByHundredsAndNeedAnExistingType) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    for (int k = 0; k < 250; ++k) ParticleSystem_CreateParticles(ps, 1, 2, t, 1);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 250);
    // 250 particles leave room for 300, because the array grows in steps of 100.
    EXPECT_EQ(ParticleSystems[static_cast<std::size_t>(ps)].particles.size(), 300u);
    ParticleSystem_ClearParticles(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
    ParticleSystem_CreateParticles(ps, 0, 0, t, 0);
    ParticleSystem_CreateParticles(ps, 0, 0, t, -5);
    const int gone = ParticleType_Create();
    ParticleType_Destroy(gone);
    // A destroyed type and the unknown id 77 add nothing, and neither does a count of 0 or a
    // negative count.
    ParticleSystem_CreateParticles(ps, 0, 0, gone, 4);
    ParticleSystem_CreateParticles(ps, 0, 0, 77, 4);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
    // A runaway count stops at the per-system limit instead of exhausting memory.
    ParticleSystem_CreateParticlesColor(ps, 0, 0, t, 255, 2000000000);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), kParticleMaxPerSystem);
    // Index 999999 holds the requested colour, so the capped array fills at least a million
    // entries.
    EXPECT_EQ(ParticleSystems[static_cast<std::size_t>(ps)].particles[999999].color, 255u);
}

TEST_F(ParticleTables, ElementsShareOneSlotPatternAndStartInert) {
    const int ps = ParticleSystem_Create();
    EXPECT_EQ(ParticleEmitter_Create(ps), 0);
    EXPECT_EQ(ParticleEmitter_Create(ps), 1);
    // The third argument is the number kept in the emitter, 9.
    ParticleEmitter_SetStream(ps, 0, 3, 9);
    ParticleEmitter_SetRegion(ps, 0, 1, 2, 3, 4, 1, 2);
    ParticleEmitter_Destroy(ps, 0);
    // Setting a destroyed emitter or one beyond the array changes nothing.
    ParticleEmitter_SetStream(ps, 0, 5, 5);
    ParticleEmitter_SetStream(ps, 2, 5, 5);
    // Neither the destroyed id 0 nor id 2, past the two emitters, took the new number 5.
    EXPECT_EQ(ParticleSystems[0].emitters[0].number, 9);
    EXPECT_FALSE(ParticleEmitter_Exists(ps, 0));
    EXPECT_FALSE(ParticleEmitter_Exists(ps, -1));
    // The destroyed emitter slot is reused with its fields reset to zero, and the array stays at
    // two entries.
    EXPECT_EQ(ParticleEmitter_Create(ps), 0);
    const REmitter& e = ParticleSystems[0].emitters[0];
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(e.xmax, 0);
    EXPECT_EQ(e.shape, 0);
    EXPECT_EQ(ParticleSystems[0].emitters.size(), 2u);
    ParticleEmitter_DestroyAll(ps);
    EXPECT_TRUE(ParticleSystems[0].emitters.empty());

    const int a = ParticleAttractor_Create(ps);
    EXPECT_TRUE(ParticleSystems[0].attractors[static_cast<std::size_t>(a)].additive);
    ParticleAttractor_SetForce(ps, a, 3, 4, 2, false);
    ParticleAttractor_Clear(ps, a);
    // Clearing an attractor puts it back to its creation state, additive with force 0, undoing
    // SetForce.
    EXPECT_TRUE(ParticleSystems[0].attractors[0].additive);
    EXPECT_EQ(ParticleSystems[0].attractors[0].force, 0);
    const int c = ParticleChanger_Create(ps);
    // A new changer starts with both types set to -1.
    EXPECT_EQ(ParticleSystems[0].changers[static_cast<std::size_t>(c)].part1, -1);
    EXPECT_EQ(ParticleSystems[0].changers[static_cast<std::size_t>(c)].part2, -1);
    const int d = ParticleDeflector_Create(ps);
    ParticleDeflector_SetFriction(ps, d, 0.5);
    ParticleDeflector_SetKind(ps, d, 1);
    EXPECT_EQ(ParticleSystems[0].deflectors[0].friction, 0.5);
    EXPECT_EQ(ParticleSystems[0].deflectors[0].kind, 1);
    EXPECT_TRUE(ParticleDestroyer_Exists(ps, ParticleDestroyer_Create(ps)));
    // Clearing the system drops every element.
    ParticleSystem_Clear(ps);
    EXPECT_FALSE(ParticleChanger_Exists(ps, c));
    EXPECT_FALSE(ParticleDeflector_Exists(ps, d));
    EXPECT_TRUE(ParticleSystems[0].changers.empty());
}

}  // namespace
