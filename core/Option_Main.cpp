/*
 * Holds the one global settings record and fills it from the game data: loading resets every field
 * to its default, checks a version integer, then reads the fields from a nested stream in a fixed
 * order.
 */
#include "core/Option_Main.h"

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

GameSettings_t GameSettings;

void Option_SetDefaults() { GameSettings = GameSettings_t(); }

bool Option_LoadFromStream(CStream& s) {
    Option_SetDefaults();
    // The fields carry no tags, so each read below must keep the writer's order and type, or every
    // later field is read wrongly.
    if (s.ReadInteger() != kVersionSettings) return false;
    std::unique_ptr<CStream> c = s.ReadStreamC();
    GameSettings_t& g = GameSettings;
    g.fullscreen = c->ReadBoolean();
    g.interpolate = c->ReadBoolean();
    g.noborder = c->ReadBoolean();
    g.showcursor = c->ReadBoolean();
    g.scale = c->ReadInteger();
    g.sizeable = c->ReadBoolean();
    g.stayontop = c->ReadBoolean();
    g.windowcolor = c->ReadInteger();
    g.changeresolution = c->ReadBoolean();
    g.colordepth = c->ReadInteger();
    g.resolution = c->ReadInteger();
    g.frequency = c->ReadInteger();
    g.nobuttons = c->ReadBoolean();
    g.vsync = c->ReadBoolean();
    g.noscreensaver = c->ReadBoolean();
    g.keyf4 = c->ReadBoolean();
    g.keyf1 = c->ReadBoolean();
    g.keyesc = c->ReadBoolean();
    g.keyf5f6 = c->ReadBoolean();
    g.keyf9 = c->ReadBoolean();
    g.closeasesc = c->ReadBoolean();
    g.priority = c->ReadInteger();
    g.freezeinactive = c->ReadBoolean();
    g.showprogress = c->ReadBoolean();
    // The two progress bitmaps are in the data only when showprogress is set; otherwise nothing is
    // read for them and both pointers stay empty from the reset.
    if (g.showprogress) {
        g.progressback = c->ReadBitmap();
        g.progressfront = c->ReadBitmap();
    }
    g.loadimage = c->ReadBitmap();
    g.loadtransparent = c->ReadBoolean();
    g.loadalpha = c->ReadInteger();
    g.scaleprogress = c->ReadBoolean();
    g.showerrors = c->ReadBoolean();
    g.logerrors = c->ReadBoolean();
    g.aborterrors = c->ReadBoolean();
    // Two flags share one integer: bit value 1 sets undefinedzero and bit value 2 sets
    // argumenterrors, so 3 sets both and 2 only the second; other bits are ignored.
    int flags = c->ReadInteger();
    g.undefinedzero = (flags & 1) != 0;
    g.argumenterrors = (flags & 2) != 0;
    return true;
}
