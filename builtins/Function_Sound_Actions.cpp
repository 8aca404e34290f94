// The sound and CD actions of the action family.
#include <filesystem>

#include "builtins/Function_Action.h"
#include "builtins/Function_Action_Args.h"
#include "builtins/Function_File.h"
#include "script/Code_Error.h"
#include "sound/Sound_DirectX.h"
#include "sound/Sound_Main.h"
#include "sound/Support_CD.h"

using action::Int32;
using action::Real;
using action::Text;

// The second argument chooses looping by threshold: 1 loops, while 0 or 0.4 plays once.
BUILTIN_ROUTINE(FA_Sound) {
    CSound* snd = Sound_Get(Int32(a[0]));
    if (!snd) return Error_Runtime("Trying to play non-existing sound.", false);
    Sound_PlaySample(snd->GetSoundId(), Real(a[1]) >= 0.5);
}
BUILTIN_ROUTINE(FA_EndSound) {
    CSound* snd = Sound_Get(Int32(a[0]));
    if (!snd) return Error_Runtime("Trying to stop non-existing sound.", false);
    Sound_StopSample(snd->GetSoundId());
}
// A missing sound gives 0 here rather than an error, so the question action simply answers false.
BUILTIN_ROUTINE(FA_IfSound) {
    CSound* snd = Sound_Get(Int32(a[0]));
    r.SetReal(snd && Sound_IsSamplePlaying(snd->GetSoundId()) ? 1 : 0);
}
BUILTIN_ROUTINE(FA_ReplaceSound) {
    const int ind = Int32(a[0]);
    CSound* snd = Sound_Get(ind);
    // The kind and preload flag are read from this resource and reused below, so the replacement
    // keeps both.
    if (!snd) return Error_Runtime("Trying to replace non-existing resource.", false);
    const std::string file = File_MapName(Text(a[1]));
    std::error_code ec;
    // The error_code overload gives false instead of throwing, so a path that cannot be examined
    // reports the same "File does not exist." error.
    if (!std::filesystem::is_regular_file(file, ec)) return Error_Runtime("File does not exist.", false);
    Sound_Replace(ind, file, snd->Kind(), snd->Preload());
}
BUILTIN_ROUTINE(FA_CDPlay) { CD_Play(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(FA_CDStop) { CD_Stop(); }
BUILTIN_ROUTINE(FA_CDPause) { CD_Pause(); }
BUILTIN_ROUTINE(FA_CDResume) { CD_Resume(); }
BUILTIN_ROUTINE(FA_CDPresent) { r.SetReal(CD_Present() ? 1 : 0); }
BUILTIN_ROUTINE(FA_CDPlaying) { r.SetReal(CD_Playing() ? 1 : 0); }
