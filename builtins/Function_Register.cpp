#include "builtins/Function_Families.h"
#include "script/Code_Function.h"

void Function_RegisterAll() {
    static bool done = false;
    if (done) return;
    done = true;
    // Families register in this fixed order; one line per family as it exists.
    Function_Graphics_Register();
    Function_Action_Register();
    Function_Math_Register();
    Function_Game_Register();
    Function_File_Register();
    Function_Interaction_Register();
    Function_DPlay_Register();
    Function_Misc_Register();
    Function_Resource_Register();
    Function_Particles_Register();
    Function_Data_Structures_Register();
    Function_Sound_Register();
    Function_3D_Register();
}
