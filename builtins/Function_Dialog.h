#pragma once
// The dialog, splash and high-score built-ins (Function_Dialog.cpp) and the
// action functions that show those windows (Function_Dialog_Action.cpp).
#include "script/Code_Function.h"

// Adds the dialog, splash and high-score rows; Function_Interaction_Register
// calls it before its own rows.
void Function_Dialog_Register();

// The text a message built-in shows for a value: a string as it is, a real
// without fraction as an integer, else with two decimals.
std::string Dialog_ValueText(const RValue& v);
// The integer of a typed text (optional sign and digits, blanks around
// allowed), or nothing.
bool Dialog_ParseInteger(const std::string& text, double& out);
// In secure mode reports "In secure mode you cannot open webpages." and
// answers true: every way a game shows a web page (a web splash, the
// browser) asks this first.
bool Dialog_WebpagesRefused();

void FA_ShowInfo(CInstance*, CInstance*, int, RValue*, RValue&);        // none
void FA_ShowVideo(CInstance*, CInstance*, int, RValue*, RValue&);       // file, full screen, loop
void FA_SplashVideo(CInstance*, CInstance*, int, RValue*, RValue&);     // file, loop
void FA_SplashText(CInstance*, CInstance*, int, RValue*, RValue&);      // file
void FA_SplashImage(CInstance*, CInstance*, int, RValue*, RValue&);     // file
void FA_SplashWeb(CInstance*, CInstance*, int, RValue*, RValue&);       // address, where
void FA_SplashSettings(CInstance*, CInstance*, int, RValue*, RValue&);  // caption, mode, close, key, mouse
void FA_Webpage(CInstance*, CInstance*, int, RValue*, RValue&);         // address
void FA_HighscoreShow(CInstance*, CInstance*, int, RValue*, RValue&);   // background, border, new, other, font
void FA_HighscoreClear(CInstance*, CInstance*, int, RValue*, RValue&);  // none
