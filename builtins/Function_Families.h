#pragma once
// The registration routine of each built-in function family, called by
// Function_RegisterAll in this order.
void Function_Graphics_Register();
void Function_Action_Register();
void Function_Math_Register();
void Function_Game_Register();
void Function_File_Register();
void Function_Interaction_Register();
void Function_DPlay_Register();
void Function_Misc_Register();
void Function_Resource_Register();
void Function_Particles_Register();
void Function_Data_Structures_Register();
void Function_Sound_Register();
void Function_3D_Register();
