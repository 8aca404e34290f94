// The particle built-ins and the particle actions called by name from code:
// the family's rows in order, argument conversions, answers for ids that do
// not exist, and the action slots with their one report.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "builtins/Function_Particles.h"
#include "core/Event_Action.h"
#include "core/Option_Main.h"
#include "core/Support_Various.h"
#include "particles/Particle_Effect.h"
#include "particles/Particle_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Reset.h"

namespace {

// Each test starts from an empty function table with only the particle built-ins and then the
// actions registered, so the particle family occupies the first rows. Errors are neither shown nor
// logged, but Error_Occurred and Error_Last still record them for the tests to check.
class ParticleBuiltins : public testrun::FreshRuntime, public ::testing::Test {
protected:
    void SetUp() override {
        // The row-order test counts from index 0, so nothing may be registered before
        // Function_Particles_Register.
        Function_Clear();
        Function_Particles_Register();
        Function_Action_Register();
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
    }
    // Freeing everything lets each test find its first type, system and emitter at index 0, which
    // the tests index directly.
    void TearDown() override { Particle_FreeAll(); }
    // Runs a program and gives the variable `x` of the throwaway instance.
    double Run(const std::string& code, CInstance* self = nullptr) {
        // Clearing the error state first means Error_Occurred afterwards reflects only this
        // program.
        Error_Reset(false);
        auto r = w.Run(code, self);
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
        // The result is read from `self` when given, otherwise from the throwaway instance the
        // program ran on.
        return w.Get(self ? self : w.Throwaway(), "x").val;
    }
    ScriptWorld w;
};

TEST_F(ParticleBuiltins, TheFamilyHasItsRowsInOrder) {
    // Counting stops at the first row whose name starts with neither prefix, so 82 also proves
    // that the family is contiguous from row 0.
    int rows = 0;
    while (rows < Function_Count() &&
           (Function_Get(rows).f_name.rfind("part_", 0) == 0 || Function_Get(rows).f_name.rfind("effect_", 0) == 0))
        ++rows;
    EXPECT_EQ(rows, 82);
    EXPECT_EQ(Function_Get(0).f_name, "part_type_create");
    EXPECT_EQ(Function_Get(27).f_name, "part_system_create");
    EXPECT_EQ(Function_Get(42).f_name, "part_emitter_create");
    EXPECT_EQ(Function_Get(79).f_name, "effect_create_below");
    int color = -1, color3 = -1, alpha = -1, alpha3 = -1, region = -1;
    ASSERT_TRUE(Function_Find("part_type_color", color) && Function_Find("part_type_color3", color3));
    ASSERT_TRUE(Function_Find("part_type_alpha", alpha) && Function_Find("part_type_alpha3", alpha3));
    // Sharing one routine means the three-colour form and the plain form must leave the same
    // state.
    EXPECT_EQ(Function_Get(color).f_routine, Function_Get(color3).f_routine);
    EXPECT_EQ(Function_Get(alpha).f_routine, Function_Get(alpha3).f_routine);
    ASSERT_TRUE(Function_Find("part_emitter_region", region));
    EXPECT_EQ(Function_ArgCount(region), 8);
}

TEST_F(ParticleBuiltins, ArgumentsAreRoundedOrPassedOn) {
    // The expectations below show half values going to the even integer (life 2.5 becomes 2 and
    // 3.5 becomes 4, colour mode 1.5 becomes 2 and 2.5 becomes 2), 3.49 becoming 3, and the size
    // arguments passing through unrounded.
    EXPECT_EQ(Run("t = part_type_create(); x = part_type_exists(t);"
                  "part_type_sprite(t, 3, 0.49, 0.5, 1); part_type_life(t, 2.5, 3.5);"
                  "part_type_size(t, 0.25, 0.75, 0.125, 0.5); part_type_color(t, 1.5, 2.5, 3.49)"),
              1);
    const RParticleType& t = ParticleTypes[0];
    EXPECT_EQ(t.sprite, 3);
    EXPECT_FALSE(t.spriteanim);
    EXPECT_TRUE(t.spritestretch && t.spriterandom);
    EXPECT_EQ(t.lifemin, 2);
    EXPECT_EQ(t.lifemax, 4);
    EXPECT_EQ(t.sizemin, 0.25);
    EXPECT_EQ(t.sizeincr, 0.125);
    EXPECT_EQ(t.colmode, 2);
    EXPECT_EQ(t.colpar[0], 2);
    EXPECT_EQ(t.colpar[1], 2);
    EXPECT_EQ(t.colpar[2], 3);
    Run("part_type_color3(1 - 1, 2, 2, 3)");  // colour3 and colour leave the same state
    EXPECT_EQ(ParticleTypes[0].colpar[0], 2);
    EXPECT_EQ(Run("part_type_destroy(0); x = part_type_exists(0)"), 0);
    // Systems and particles.
    EXPECT_EQ(Run("s = part_system_create(); t = part_type_create(); part_system_depth(s, 2.5);"
                  "part_particles_create(s, 1.5, 2.5, t, 3.5); part_particles_create_color(s, 0, 0, t, 255.4, 1);"
                  "x = part_particles_count(s)"),
              5);
    EXPECT_EQ(ParticleSystems[0].depth, 2.5);
    EXPECT_EQ(ParticleSystems[0].particles[0].x, 1.5);
    EXPECT_EQ(ParticleSystems[0].particles[4].color, 255u);
    // One update ages each particle by a step without removing any, because the life was never set
    // on this type.
    EXPECT_EQ(Run("part_system_update(0); x = part_particles_count(0)"), 5);
    EXPECT_EQ(ParticleSystems[0].particles[0].age, 1);
}

TEST_F(ParticleBuiltins, IdsThatDoNotExistAnswerQuietly) {
    // Creating on a missing system answers -1.
    EXPECT_EQ(Run("x = part_emitter_create(-1)"), -1);
    EXPECT_EQ(Run("x = part_changer_create(3)"), -1);
    // Asking about a missing emitter or system answers 0.
    EXPECT_EQ(Run("s = part_system_create(); x = part_emitter_exists(s, -1) + part_particles_count(9)"), 0);
    EXPECT_EQ(Run("e = part_emitter_create(0); part_emitter_region(0, e, 0, 10, 0, 10, 1, 0);"
                  "part_emitter_burst(0, e, 7, 10); part_emitter_stream(0, 4, 0, 10);"
                  "part_system_drawit(5); part_attractor_force(0, 2, 1, 1, 1, 1); x = part_particles_count(0)"),
              0);
    // None of the calls on missing ids raises a report.
    EXPECT_FALSE(Error_Occurred);
    // The sum is 0 only if each of the three creators answers 0 on the system made above.
    EXPECT_EQ(Run("x = part_attractor_create(0) + part_destroyer_create(0) * 10 + part_deflector_create(0) * 100"), 0);
    // Effect kind 12 runs without failing the program.
    EXPECT_EQ(Run("effect_create_above(12, 0, 0, 1, 0); x = 1"), 1);
}

TEST_F(ParticleBuiltins, EffectsFromCodeAndClearing) {
    // 250001 traces as 250 particles in system 1 and 1 in system 0, so the above call and the
    // below call fill different systems.
    EXPECT_EQ(Run("effect_create_above(3, 10, 20, 2, 255); effect_create_below(6, 0, 0, 0, 0);"
                  "x = part_particles_count(1) * 1000 + part_particles_count(0)"),
              250001);
    // Clearing keeps both effect systems (the sum 2) while emptying their particles.
    EXPECT_EQ(Run("effect_clear(); x = part_system_exists(0) + part_system_exists(1) + part_particles_count(1)"), 2);
}

TEST_F(ParticleBuiltins, ActionsDriveTheirOwnSystemThroughSlots) {
    // Bursting before the emitter slot is filled is the one report.
    Run("action_partemit_burst(0, 0, 5)");
    EXPECT_TRUE(Error_Occurred);
    EXPECT_NE(Error_Last.find("The particle emitter must first be created."), std::string::npos) << Error_Last;
    // The system depth 7.6 is rounded to 8, and the burst of 30 on slot 4 gives the 30 particles
    // checked below.
    Run("action_partsyst_create(7.6); action_parttype_create(2, 1, -1, 0.5, 1.5, 0.1);"
        "action_parttype_color(2, 1, 255, 65280, 1, 0); action_parttype_life(2, 4.5, 5.5);"
        "action_parttype_speed(2, 1, 2, 10, 20, 0.25); action_parttype_gravity(2, 0.5, 90);"
        "action_parttype_secondary(2, 9, 3, 2, 1);"
        "action_partemit_create(4, 1, 0, 100, 0, 50); action_partemit_burst(4, 2, 30);"
        "action_partemit_stream(4, 2, 2)");
    EXPECT_FALSE(Error_Occurred) << Error_Last;
    ASSERT_TRUE(ParticleSystem_Exists(0));
    EXPECT_EQ(ParticleSystems[0].depth, 8);
    ASSERT_EQ(ParticleTypes.size(), 1u);
    const RParticleType& t = ParticleTypes[0];
    EXPECT_EQ(t.shape, 1);
    EXPECT_EQ(t.sprite, -1);
    EXPECT_EQ(t.sizeincr, 0.1);
    EXPECT_EQ(t.colmode, 1);
    EXPECT_EQ(t.alphamiddle, 0.5);
    EXPECT_EQ(t.lifemin, 4);
    EXPECT_EQ(t.lifemax, 6);
    EXPECT_EQ(t.spincr, -0.25);
    EXPECT_EQ(t.dirmax, 20);
    EXPECT_EQ(t.grav, 0.5);
    EXPECT_EQ(t.steptype, -1) << "an empty slot reads as no type";
    EXPECT_EQ(t.stepnumber, 3);
    EXPECT_EQ(t.deathtype, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(0), 30);
    // The emitter created on slot 4 is the first entry of the system's emitter list, and its
    // particle type is the type made on slot 2, stored at index 0.
    const REmitter& e = ParticleSystems[0].emitters[0];
    EXPECT_EQ(e.shape, 1);
    EXPECT_EQ(e.xmax, 100);
    EXPECT_EQ(e.number, 2);
    EXPECT_EQ(e.parttype, 0);
    // Destroying and creating the slot again makes a new emitter (the entry is reused).
    Run("action_partemit_destroy(4); action_partemit_create(4, 0, 1, 2, 3, 4)");
    EXPECT_EQ(ParticleSystems[0].emitters.size(), 1u);
    EXPECT_EQ(ParticleSystems[0].emitters[0].number, 0);
    // Slots outside 0..15 are ignored.
    Run("action_parttype_life(16, 1, 1); action_partemit_create(-1, 0, 0, 1, 0, 1); "
        "action_partemit_burst(20, 0, 1)");
    EXPECT_FALSE(Error_Occurred);
    EXPECT_EQ(ParticleTypes.size(), 1u);
    // Clearing removes the particles; destroying forgets the system, and the
    // next action makes a new one.
    Run("action_partsyst_clear()");
    EXPECT_EQ(ParticleSystem_ParticleCount(0), 0);
    Run("action_partsyst_destroy(); action_partemit_create(0, 0, 0, 1, 0, 1)");
    EXPECT_TRUE(ParticleSystem_Exists(0));
    EXPECT_EQ(ParticleSystems[0].emitters.size(), 1u);
}

TEST_F(ParticleBuiltins, TheEffectActionIsRelativeToSelf) {
    // The instance sits at (100, 200), so relative coordinates (5, 6) land at (105, 206).
    CInstance* self = w.Add(0, 100, 200);
    // ArgumentRelative is global state, so it is reset right after the one run that needs it and
    // the second effect uses absolute coordinates.
    ArgumentRelative = true;
    // With 0.4 as the last argument the particle goes to EffectSystemBelow; the run with 0.5 puts
    // it in EffectSystemAbove.
    Run("action_effect(6, 5, 6, 0, 255, 0.4)", self);
    ArgumentRelative = false;
    ASSERT_EQ(ParticleSystem_ParticleCount(EffectSystemBelow), 1);
    EXPECT_EQ(ParticleSystems[static_cast<std::size_t>(EffectSystemBelow)].particles[0].x, 105);
    EXPECT_EQ(ParticleSystems[static_cast<std::size_t>(EffectSystemBelow)].particles[0].y, 206);
    Run("action_effect(6, 5, 6, 0, 255, 0.5)", self);
    EXPECT_EQ(ParticleSystem_ParticleCount(EffectSystemAbove), 1);
    EXPECT_EQ(ParticleSystems[static_cast<std::size_t>(EffectSystemAbove)].particles[0].x, 5);
}

}  // namespace
