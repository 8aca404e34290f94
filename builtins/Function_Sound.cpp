// The sound built-ins: playing and shaping sound resources, CD audio and raw
// multimedia command strings. Sound arguments are sound resource indexes;
// the engine works with the sample of the resource (made on first use).
#include "builtins/Function_Families.h"
#include "builtins/Function_Game_Args.h"
#include "platform/audio/Platform_MCI.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "sound/Sound_DirectX.h"
#include "sound/Sound_Main.h"
#include "sound/Support_CD.h"

namespace {

using game::Int32;
using game::Real;
using game::Text;

// The engine's id of the sound argument's sample (possibly -1), or false
// after reporting a sound that does not exist.
bool SoundArg(const RValue& v, int& id) {
    // The sound's resource index is looked up, not the engine sample id; the sample id is read
    // only once the resource is found.
    CSound* snd = Sound_Get(Int32(v));
    if (!snd) {
        Error_Runtime("Sound does not exist.", false);
        return false;
    }
    // The id is taken from the resource as it is now, so every call reads the current sample id.
    id = snd->GetSoundId();
    return true;
}

// The macro declares `id` in the calling routine, so it can be used only once per routine. It ends
// in a bare `return`, and the semicolon written after the macro completes that statement, leaving
// the routine when the sound is missing.
#define WITH_SOUND(arg)                                                                                                \
    int id = -1;                                                                                                       \
    if (!SoundArg(arg, id)) return

BUILTIN_ROUTINE(F_SoundPlay) {
    WITH_SOUND(a[0]);
    // The second argument picks looping; sound_play passes false and sound_loop passes true for
    // the same sample.
    Sound_PlaySample(id, false);
}
BUILTIN_ROUTINE(F_SoundLoop) {
    WITH_SOUND(a[0]);
    Sound_PlaySample(id, true);
}
BUILTIN_ROUTINE(F_SoundStop) {
    WITH_SOUND(a[0]);
    Sound_StopSample(id);
}
BUILTIN_ROUTINE(F_SoundStopAll) { Sound_StopAll(); }
// Unlike the routines that use WITH_SOUND, this one reports no error for a missing sound; it just
// returns 0.
BUILTIN_ROUTINE(F_SoundIsPlaying) {
    CSound* snd = Sound_Get(Int32(a[0]));
    r.SetReal(snd && Sound_IsSamplePlaying(snd->GetSoundId()) ? 1 : 0);
}
BUILTIN_ROUTINE(F_SoundVolume) {
    WITH_SOUND(a[0]);
    // Here the time argument is 0, where sound_fade passes its own third script argument.
    Sound_SetSampleVolume(id, 0, Real(a[1]));
}
BUILTIN_ROUTINE(F_SoundFade) {
    WITH_SOUND(a[0]);
    // The script order is (sound, volume, time), so a[2] becomes the time and a[1] the volume, the
    // reverse of their order in the call.
    Sound_SetSampleVolume(id, Int32(a[2]), Real(a[1]));
}
BUILTIN_ROUTINE(F_SoundPan) {
    WITH_SOUND(a[0]);
    Sound_SetSamplePan(id, Real(a[1]));
}
BUILTIN_ROUTINE(F_SoundBackgroundTempo) { Sound_SetBackgroundTempo(Real(a[0])); }
BUILTIN_ROUTINE(F_SoundGlobalVolume) { Sound_SetGlobalVolume(Real(a[0])); }
BUILTIN_ROUTINE(F_SoundSetSearchDirectory) { Sound_SetSearchDirectory(Text(a[0])); }
BUILTIN_ROUTINE(F_SoundEffectSet) {
    WITH_SOUND(a[0]);
    Sound_SetSampleEffects(id, Int32(a[1]));
}
BUILTIN_ROUTINE(F_SoundEffectChorus) {
    WITH_SOUND(a[0]);
    Sound_EffectChorus(id, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Int32(a[5]), Real(a[6]), Int32(a[7]));
}
BUILTIN_ROUTINE(F_SoundEffectCompressor) {
    WITH_SOUND(a[0]);
    Sound_EffectCompressor(id, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]));
}
BUILTIN_ROUTINE(F_SoundEffectEcho) {
    WITH_SOUND(a[0]);
    Sound_EffectEcho(id, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Int32(a[5]));
}
BUILTIN_ROUTINE(F_SoundEffectFlanger) {
    WITH_SOUND(a[0]);
    Sound_EffectFlanger(id, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Int32(a[5]), Real(a[6]), Int32(a[7]));
}
BUILTIN_ROUTINE(F_SoundEffectGargle) {
    WITH_SOUND(a[0]);
    Sound_EffectGargle(id, Int32(a[1]), Int32(a[2]));
}
BUILTIN_ROUTINE(F_SoundEffectEqualizer) {
    WITH_SOUND(a[0]);
    Sound_EffectEqualizer(id, Real(a[1]), Real(a[2]), Real(a[3]));
}
BUILTIN_ROUTINE(F_SoundEffectReverb) {
    WITH_SOUND(a[0]);
    Sound_EffectReverb(id, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]));
}
BUILTIN_ROUTINE(F_Sound3DPosition) {
    WITH_SOUND(a[0]);
    Sound_3D_SetPosition(id, Real(a[1]), Real(a[2]), Real(a[3]));
}
BUILTIN_ROUTINE(F_Sound3DVelocity) {
    WITH_SOUND(a[0]);
    Sound_3D_SetVelocity(id, Real(a[1]), Real(a[2]), Real(a[3]));
}
BUILTIN_ROUTINE(F_Sound3DDistance) {
    WITH_SOUND(a[0]);
    Sound_3D_SetDistance(id, Real(a[1]), Real(a[2]));
}
BUILTIN_ROUTINE(F_Sound3DCone) {
    WITH_SOUND(a[0]);
    Sound_3D_SetCone(id, Real(a[1]), Real(a[2]), Real(a[3]), Int32(a[4]), Int32(a[5]), Real(a[6]));
}

// --- CD audio ---
BUILTIN_ROUTINE(F_CDInit) { CD_Init(); }
// The CD routines only turn values into script reals, mapping true/false to 1/0, and pass
// arguments straight to the CD module without checks.
BUILTIN_ROUTINE(F_CDPresent) { r.SetReal(CD_Present() ? 1 : 0); }
BUILTIN_ROUTINE(F_CDNumber) { r.SetReal(CD_Number()); }
BUILTIN_ROUTINE(F_CDPlaying) { r.SetReal(CD_Playing() ? 1 : 0); }
BUILTIN_ROUTINE(F_CDPaused) { r.SetReal(CD_Paused() ? 1 : 0); }
BUILTIN_ROUTINE(F_CDTrack) { r.SetReal(CD_Track()); }
BUILTIN_ROUTINE(F_CDLength) { r.SetReal(CD_Length()); }
BUILTIN_ROUTINE(F_CDTrackLength) { r.SetReal(CD_TrackLength(Int32(a[0]))); }
BUILTIN_ROUTINE(F_CDPosition) { r.SetReal(CD_Position()); }
BUILTIN_ROUTINE(F_CDTrackPosition) { r.SetReal(CD_TrackPosition()); }
BUILTIN_ROUTINE(F_CDPlay) { CD_Play(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_CDStop) { CD_Stop(); }
BUILTIN_ROUTINE(F_CDPause) { CD_Pause(); }
BUILTIN_ROUTINE(F_CDResume) { CD_Resume(); }
BUILTIN_ROUTINE(F_CDSetPosition) { CD_SetPosition(Int32(a[0])); }
BUILTIN_ROUTINE(F_CDSetTrackPosition) { CD_SetTrackPosition(Int32(a[0])); }
BUILTIN_ROUTINE(F_CDOpenDoor) { CD_OpenDoor(); }
BUILTIN_ROUTINE(F_CDCloseDoor) { CD_CloseDoor(); }

// The reply up to its first null character.
BUILTIN_ROUTINE(F_MCICommand) {
    std::string reply;
    // The reply is requested with 255 as its limit.
    MCI_SendString(Text(a[0]), reply, 255);
    // Everything from the first null character onward is cut off, so the script sees only the text
    // before it, or the whole reply when it holds no null.
    if (const auto nul = reply.find('\0'); nul != std::string::npos) reply.resize(nul);
    r.SetString(reply);
}

// Each row gives the script name, the routine and the number of arguments it takes. That number is
// one more than the highest a[] index the routine reads; for example, sound_3d_set_sound_cone
// reads a[0] to a[6] and lists 7.
constexpr RFunctionRow kRows[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundPan, 2},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", F_SoundEffectSet, 2},
    {"sound_effect_chorus", F_SoundEffectChorus, 8},
    {"sound_effect_compressor", F_SoundEffectCompressor, 7},
    {"sound_effect_echo", F_SoundEffectEcho, 6},
    {"sound_effect_flanger", F_SoundEffectFlanger, 8},
    {"sound_effect_gargle", F_SoundEffectGargle, 3},
    {"sound_effect_equalizer", F_SoundEffectEqualizer, 4},
    {"sound_effect_reverb", F_SoundEffectReverb, 5},
    {"sound_3d_set_sound_position", F_Sound3DPosition, 4},
    {"sound_3d_set_sound_velocity", F_Sound3DVelocity, 4},
    {"sound_3d_set_sound_distance", F_Sound3DDistance, 3},
    {"sound_3d_set_sound_cone", F_Sound3DCone, 7},
    {"cd_init", F_CDInit, 0},
    {"cd_present", F_CDPresent, 0},
    {"cd_number", F_CDNumber, 0},
    {"cd_playing", F_CDPlaying, 0},
    {"cd_paused", F_CDPaused, 0},
    {"cd_track", F_CDTrack, 0},
    {"cd_length", F_CDLength, 0},
    {"cd_track_length", F_CDTrackLength, 1},
    {"cd_position", F_CDPosition, 0},
    {"cd_track_position", F_CDTrackPosition, 0},
    {"cd_play", F_CDPlay, 2},
    {"cd_stop", F_CDStop, 0},
    {"cd_pause", F_CDPause, 0},
    {"cd_resume", F_CDResume, 0},
    {"cd_set_position", F_CDSetPosition, 1},
    {"cd_set_track_position", F_CDSetTrackPosition, 1},
    {"cd_open_door", F_CDOpenDoor, 0},
    {"cd_close_door", F_CDCloseDoor, 0},
    {"MCI_command", F_MCICommand, 1},
};
// The table has 23 sound rows, 18 CD rows and one MCI row. Adding or removing a row means updating
// this count, or the build fails.
static_assert(sizeof kRows / sizeof kRows[0] == 42);

}  // namespace

// The whole table is registered in one call.
void Function_Sound_Register() { Function_AddRows(kRows); }
