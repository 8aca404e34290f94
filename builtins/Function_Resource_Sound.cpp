/*
 * Each routine reads a sound index from argument 0, looks the resource up through the sound
 * module, and either writes a property into the result or acts on the resource. A missing sound
 * gives -1 for the kind and preload queries. Discard and restore skip a missing sound, while
 * replace and delete report a non-fatal run-time error for it. Add and replace pass the script's
 * file name through File_MapName before loading.
 */
#include "builtins/Function_Resource_Sound.h"

#include "builtins/Function_File.h"
#include "builtins/Function_Game_Args.h"
#include "script/Code_Error.h"
#include "sound/Sound_Main.h"

using game::Bool;
using game::Int32;
using game::Text;

BUILTIN_ROUTINE(FR_SoundExists) { r.SetReal(Sound_Exists(Int32(a[0])) ? 1 : 0); }
BUILTIN_ROUTINE(FR_SoundName) { r.SetString(Sound_GetName(Int32(a[0]))); }
BUILTIN_ROUTINE(FR_SoundGetKind) {
    const CSound* snd = Sound_Get(Int32(a[0]));
    // -1 cannot be mistaken for a real kind, so scripts can tell a missing sound apart.
    r.SetReal(snd ? snd->Kind() : -1);
}
BUILTIN_ROUTINE(FR_SoundGetPreload) {
    const CSound* snd = Sound_Get(Int32(a[0]));
    r.SetReal(snd ? (snd->Preload() ? 1 : 0) : -1);
}
BUILTIN_ROUTINE(FR_SoundDiscard) {
    if (CSound* snd = Sound_Get(Int32(a[0]))) snd->Discard();
}
BUILTIN_ROUTINE(FR_SoundRestore) {
    if (CSound* snd = Sound_Get(Int32(a[0]))) snd->Restore();
}
// The index that Sound_AddFromFile returns goes straight into the result.
BUILTIN_ROUTINE(FR_SoundAdd) { r.SetReal(Sound_AddFromFile(File_MapName(Text(a[0])), Int32(a[1]), Bool(a[2]))); }
BUILTIN_ROUTINE(FR_SoundReplace) {
    const int ind = Int32(a[0]);
    // The existence check comes first, so a bad index reports an error instead of a 0 from
    // Sound_Replace.
    if (!Sound_Exists(ind)) return Error_Runtime("Trying to replace non-existing sound.", false);
    r.SetReal(Sound_Replace(ind, File_MapName(Text(a[1])), Int32(a[2]), Bool(a[3])) ? 1 : 0);
}
BUILTIN_ROUTINE(FR_SoundDelete) {
    const int ind = Int32(a[0]);
    if (!Sound_Exists(ind)) return Error_Runtime("Trying to delete non-existing sound.", false);
    Sound_Delete(ind);
    r.SetReal(1);
}
