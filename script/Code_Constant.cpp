/*
 * Keeps one process-wide table of named script constants and fills it with the built-in names.
 * Rows live in two parallel vectors, names and values, that share the same index, while a hash map
 * sends each name to the newest row holding it. Adding a name again therefore shadows the older
 * row instead of replacing it. Constant_InitBuiltIns should run before any other constant is
 * added, because it records the row count at its end as the built-in boundary, and
 * Constant_ResetToBuiltIns later cuts the table back to that boundary. Lookups go only through the
 * map, so shadowed rows still count in Constant_Count but can never be found.
 */
#include "script/Code_Constant.h"

#include <unordered_map>
#include <vector>

namespace {
// Row names in insertion order; row i here pairs with row i of g_values, and both vectors must
// always have the same length.
std::vector<std::string> g_names;
// Row values, grown and shrunk together with g_names so an index taken from g_last is valid in
// both.
std::vector<RValue> g_values;
std::unordered_map<std::string, int> g_last;  // name -> last row of that name
// Number of rows, counted from row zero, that survive Constant_ResetToBuiltIns; it stays 0 until
// Constant_InitBuiltIns finishes, so a reset before then empties the whole table.
int g_builtInCount = 0;
// Set on the first call to Constant_InitBuiltIns so a second call adds nothing and built-in rows
// are never doubled.
bool g_initialised = false;
}  // namespace

// Appends a row and makes it the visible one for its name. With N rows already present, the new
// row is N; adding "x" twice gives rows N and N+1, g_last["x"] ends at N+1, and Constant_Count
// grows by two even though only the second value can be found.
void Constant_Add(std::string_view name, const RValue& value) {
    g_names.emplace_back(name);
    g_values.push_back(value);
    // The key is copied from the stored std::string because name is only a view. The index is size
    // minus one, taken after both pushes, so it points at the row just written.
    g_last[g_names.back()] = static_cast<int>(g_names.size()) - 1;
}

// Wraps the number in an RValue so numeric constants go through the same append path as any other
// value.
void Constant_AddReal(std::string_view name, double number) { Constant_Add(name, RValue(number)); }

// Returns false and leaves value untouched when the name is unknown. On success it copies the
// value of the newest row with that name, so callers see the shadowing rule of Constant_Add.
bool Constant_FindInTable(std::string_view name, RValue& value) {
    // A temporary std::string is built because the map is keyed by std::string and find here takes
    // that key type, not a view.
    auto it = g_last.find(std::string(name));
    if (it == g_last.end()) return false;
    // The stored index always lies below the vectors' size, because Constant_Add records it right
    // after growing them and Constant_ResetToBuiltIns rebuilds the map from surviving rows only.
    value = g_values[static_cast<std::size_t>(it->second)];
    return true;
}

// Counts every row, shadowed duplicates included, so it can exceed the number of distinct names.
int Constant_Count() { return static_cast<int>(g_names.size()); }

// Drops every row added after the built-ins and restores the map to what it was when
// Constant_InitBuiltIns ended. Since rows are only ever appended and g_builtInCount equals the
// size at that time, the resizes below can only shrink the vectors.
void Constant_ResetToBuiltIns() {
    g_names.resize(static_cast<std::size_t>(g_builtInCount));
    g_values.resize(static_cast<std::size_t>(g_builtInCount));
    // The map is cleared rather than trimmed because entries may point at removed rows, and a
    // removed row may have shadowed a built-in of the same name, hiding it.
    g_last.clear();
    // Walking rows in ascending order lets a later row overwrite an earlier one with the same
    // name, which gives the same last-row-wins result as the original calls to Constant_Add.
    for (int i = 0; i < g_builtInCount; ++i) g_last[g_names[static_cast<std::size_t>(i)]] = i;
}

// Adds every built-in constant once, in a fixed order, and then marks the boundary used by
// Constant_ResetToBuiltIns. Values may repeat across names and groups, since the table only maps
// names to values.
void Constant_InitBuiltIns() {
    if (g_initialised) return;
    // The flag is set before any row is added, so any later call returns at the check above.
    g_initialised = true;
    // Qualifiers and truth
    Constant_AddReal("self", -1);
    Constant_AddReal("other", -2);
    Constant_AddReal("all", -3);
    Constant_AddReal("noone", -4);
    Constant_AddReal("global", -5);
    Constant_AddReal("local", -7);
    Constant_AddReal("true", 1);
    Constant_AddReal("false", 0);
    Constant_AddReal("pi", 3.141592653589793);
    // Primitive kinds
    Constant_AddReal("pr_pointlist", 1);
    Constant_AddReal("pr_linelist", 2);
    Constant_AddReal("pr_linestrip", 3);
    Constant_AddReal("pr_trianglelist", 4);
    Constant_AddReal("pr_trianglestrip", 5);
    Constant_AddReal("pr_trianglefan", 6);
    // Colours, red in the lowest byte
    Constant_AddReal("c_aqua", 16776960);
    Constant_AddReal("c_black", 0);
    Constant_AddReal("c_blue", 16711680);
    Constant_AddReal("c_dkgray", 4210752);
    Constant_AddReal("c_fuchsia", 16711935);
    Constant_AddReal("c_gray", 8421504);
    Constant_AddReal("c_green", 32768);
    Constant_AddReal("c_lime", 65280);
    Constant_AddReal("c_ltgray", 12632256);
    Constant_AddReal("c_maroon", 128);
    Constant_AddReal("c_navy", 8388608);
    Constant_AddReal("c_olive", 32896);
    Constant_AddReal("c_purple", 8388736);
    Constant_AddReal("c_red", 255);
    Constant_AddReal("c_silver", 12632256);
    Constant_AddReal("c_teal", 8421376);
    Constant_AddReal("c_white", 16777215);
    Constant_AddReal("c_yellow", 65535);
    Constant_AddReal("c_orange", 4235519);
    // Blend modes and blend factors
    Constant_AddReal("bm_normal", 0);
    Constant_AddReal("bm_add", 1);
    Constant_AddReal("bm_max", 2);
    Constant_AddReal("bm_subtract", 3);
    // The blend factors reuse numbers already taken by the blend modes above, so bm_zero and
    // bm_add both read as 1; the table keeps them as separate names with equal values.
    Constant_AddReal("bm_zero", 1);
    Constant_AddReal("bm_one", 2);
    Constant_AddReal("bm_src_color", 3);
    Constant_AddReal("bm_inv_src_color", 4);
    Constant_AddReal("bm_src_alpha", 5);
    Constant_AddReal("bm_inv_src_alpha", 6);
    Constant_AddReal("bm_dest_alpha", 7);
    Constant_AddReal("bm_inv_dest_alpha", 8);
    Constant_AddReal("bm_dest_color", 9);
    Constant_AddReal("bm_inv_dest_color", 10);
    Constant_AddReal("bm_src_alpha_sat", 11);
    // Sound effects, bit flags
    Constant_AddReal("se_none", 0);
    Constant_AddReal("se_chorus", 1);
    Constant_AddReal("se_echo", 2);
    Constant_AddReal("se_flanger", 4);
    Constant_AddReal("se_gargle", 8);
    Constant_AddReal("se_reverb", 16);
    Constant_AddReal("se_compressor", 32);
    Constant_AddReal("se_equalizer", 64);
    // Text alignment
    Constant_AddReal("fa_left", 0);
    Constant_AddReal("fa_center", 1);
    Constant_AddReal("fa_right", 2);
    // Vertical alignment reuses 0 to 2 from horizontal alignment, so fa_top equals fa_left and
    // fa_bottom equals fa_right.
    Constant_AddReal("fa_top", 0);
    Constant_AddReal("fa_middle", 1);
    Constant_AddReal("fa_bottom", 2);
    // Mouse buttons
    Constant_AddReal("mb_any", -1);
    Constant_AddReal("mb_none", 0);
    Constant_AddReal("mb_left", 1);
    Constant_AddReal("mb_right", 2);
    Constant_AddReal("mb_middle", 3);
    // Virtual keys
    Constant_AddReal("vk_nokey", 0);
    Constant_AddReal("vk_anykey", 1);
    // Two names with the same value become two separate rows; both can be found because their
    // names differ.
    Constant_AddReal("vk_enter", 13);
    Constant_AddReal("vk_return", 13);
    Constant_AddReal("vk_shift", 16);
    Constant_AddReal("vk_control", 17);
    Constant_AddReal("vk_alt", 18);
    Constant_AddReal("vk_escape", 27);
    Constant_AddReal("vk_space", 32);
    Constant_AddReal("vk_backspace", 8);
    Constant_AddReal("vk_tab", 9);
    Constant_AddReal("vk_pause", 19);
    Constant_AddReal("vk_printscreen", 44);
    Constant_AddReal("vk_left", 37);
    Constant_AddReal("vk_right", 39);
    Constant_AddReal("vk_up", 38);
    Constant_AddReal("vk_down", 40);
    Constant_AddReal("vk_home", 36);
    Constant_AddReal("vk_end", 35);
    Constant_AddReal("vk_delete", 46);
    Constant_AddReal("vk_insert", 45);
    Constant_AddReal("vk_pageup", 33);
    Constant_AddReal("vk_pagedown", 34);
    Constant_AddReal("vk_f1", 112);
    Constant_AddReal("vk_f2", 113);
    Constant_AddReal("vk_f3", 114);
    Constant_AddReal("vk_f4", 115);
    Constant_AddReal("vk_f5", 116);
    Constant_AddReal("vk_f6", 117);
    Constant_AddReal("vk_f7", 118);
    Constant_AddReal("vk_f8", 119);
    Constant_AddReal("vk_f9", 120);
    Constant_AddReal("vk_f10", 121);
    Constant_AddReal("vk_f11", 122);
    Constant_AddReal("vk_f12", 123);
    Constant_AddReal("vk_numpad0", 96);
    Constant_AddReal("vk_numpad1", 97);
    Constant_AddReal("vk_numpad2", 98);
    Constant_AddReal("vk_numpad3", 99);
    Constant_AddReal("vk_numpad4", 100);
    Constant_AddReal("vk_numpad5", 101);
    Constant_AddReal("vk_numpad6", 102);
    Constant_AddReal("vk_numpad7", 103);
    Constant_AddReal("vk_numpad8", 104);
    Constant_AddReal("vk_numpad9", 105);
    Constant_AddReal("vk_divide", 111);
    Constant_AddReal("vk_multiply", 106);
    Constant_AddReal("vk_subtract", 109);
    Constant_AddReal("vk_add", 107);
    Constant_AddReal("vk_decimal", 110);
    Constant_AddReal("vk_lshift", 160);
    Constant_AddReal("vk_lcontrol", 162);
    Constant_AddReal("vk_lalt", 164);
    Constant_AddReal("vk_rshift", 161);
    Constant_AddReal("vk_rcontrol", 163);
    Constant_AddReal("vk_ralt", 165);
    // Event kinds
    Constant_AddReal("ev_create", 0);
    Constant_AddReal("ev_destroy", 1);
    Constant_AddReal("ev_step", 3);
    Constant_AddReal("ev_alarm", 2);
    Constant_AddReal("ev_keyboard", 5);
    Constant_AddReal("ev_mouse", 6);
    Constant_AddReal("ev_collision", 4);
    Constant_AddReal("ev_other", 7);
    Constant_AddReal("ev_draw", 8);
    Constant_AddReal("ev_keypress", 9);
    Constant_AddReal("ev_keyrelease", 10);
    Constant_AddReal("ev_trigger", 11);
    // Mouse event numbers
    Constant_AddReal("ev_left_button", 0);
    Constant_AddReal("ev_right_button", 1);
    Constant_AddReal("ev_middle_button", 2);
    Constant_AddReal("ev_no_button", 3);
    Constant_AddReal("ev_left_press", 4);
    Constant_AddReal("ev_right_press", 5);
    Constant_AddReal("ev_middle_press", 6);
    Constant_AddReal("ev_left_release", 7);
    Constant_AddReal("ev_right_release", 8);
    Constant_AddReal("ev_middle_release", 9);
    Constant_AddReal("ev_mouse_enter", 10);
    Constant_AddReal("ev_mouse_leave", 11);
    Constant_AddReal("ev_global_press", 12);
    Constant_AddReal("ev_global_release", 13);
    Constant_AddReal("ev_joystick1_left", 16);
    Constant_AddReal("ev_joystick1_right", 17);
    Constant_AddReal("ev_joystick1_up", 18);
    Constant_AddReal("ev_joystick1_down", 19);
    Constant_AddReal("ev_joystick1_button1", 21);
    Constant_AddReal("ev_joystick1_button2", 22);
    Constant_AddReal("ev_joystick1_button3", 23);
    Constant_AddReal("ev_joystick1_button4", 24);
    Constant_AddReal("ev_joystick1_button5", 25);
    Constant_AddReal("ev_joystick1_button6", 26);
    Constant_AddReal("ev_joystick1_button7", 27);
    Constant_AddReal("ev_joystick1_button8", 28);
    Constant_AddReal("ev_joystick2_left", 31);
    Constant_AddReal("ev_joystick2_right", 32);
    Constant_AddReal("ev_joystick2_up", 33);
    Constant_AddReal("ev_joystick2_down", 34);
    Constant_AddReal("ev_joystick2_button1", 36);
    Constant_AddReal("ev_joystick2_button2", 37);
    Constant_AddReal("ev_joystick2_button3", 38);
    Constant_AddReal("ev_joystick2_button4", 39);
    Constant_AddReal("ev_joystick2_button5", 40);
    Constant_AddReal("ev_joystick2_button6", 41);
    Constant_AddReal("ev_joystick2_button7", 42);
    Constant_AddReal("ev_joystick2_button8", 43);
    Constant_AddReal("ev_global_left_button", 50);
    Constant_AddReal("ev_global_right_button", 51);
    Constant_AddReal("ev_global_middle_button", 52);
    Constant_AddReal("ev_global_left_press", 53);
    Constant_AddReal("ev_global_right_press", 54);
    Constant_AddReal("ev_global_middle_press", 55);
    Constant_AddReal("ev_global_left_release", 56);
    Constant_AddReal("ev_global_right_release", 57);
    Constant_AddReal("ev_global_middle_release", 58);
    Constant_AddReal("ev_mouse_wheel_up", 60);
    Constant_AddReal("ev_mouse_wheel_down", 61);
    // Other event numbers
    Constant_AddReal("ev_outside", 0);
    Constant_AddReal("ev_boundary", 1);
    Constant_AddReal("ev_game_start", 2);
    Constant_AddReal("ev_game_end", 3);
    Constant_AddReal("ev_room_start", 4);
    Constant_AddReal("ev_room_end", 5);
    Constant_AddReal("ev_no_more_lives", 6);
    Constant_AddReal("ev_animation_end", 7);
    Constant_AddReal("ev_end_of_path", 8);
    Constant_AddReal("ev_no_more_health", 9);
    Constant_AddReal("ev_user0", 10);
    Constant_AddReal("ev_user1", 11);
    Constant_AddReal("ev_user2", 12);
    Constant_AddReal("ev_user3", 13);
    Constant_AddReal("ev_user4", 14);
    Constant_AddReal("ev_user5", 15);
    Constant_AddReal("ev_user6", 16);
    Constant_AddReal("ev_user7", 17);
    Constant_AddReal("ev_user8", 18);
    Constant_AddReal("ev_user9", 19);
    Constant_AddReal("ev_user10", 20);
    Constant_AddReal("ev_user11", 21);
    Constant_AddReal("ev_user12", 22);
    Constant_AddReal("ev_user13", 23);
    Constant_AddReal("ev_user14", 24);
    Constant_AddReal("ev_user15", 25);
    Constant_AddReal("ev_close_button", 30);
    // Step event numbers
    Constant_AddReal("ev_step_normal", 0);
    Constant_AddReal("ev_step_begin", 1);
    Constant_AddReal("ev_step_end", 2);
    // Value types and calling conventions of external functions
    Constant_AddReal("ty_real", 0);
    Constant_AddReal("ty_string", 1);
    Constant_AddReal("dll_cdecl", 0);
    Constant_AddReal("dll_stdcall", 1);
    // File attributes
    Constant_AddReal("fa_readonly", 1);
    Constant_AddReal("fa_hidden", 2);
    Constant_AddReal("fa_sysfile", 4);
    Constant_AddReal("fa_volumeid", 8);
    Constant_AddReal("fa_directory", 16);
    Constant_AddReal("fa_archive", 32);
    // Cursors
    Constant_AddReal("cr_default", 0);
    Constant_AddReal("cr_none", -1);
    Constant_AddReal("cr_arrow", -2);
    // This name and cr_arrow both give -2 and are kept as two distinct rows.
    Constant_AddReal("cr_arrrow", -2);
    Constant_AddReal("cr_cross", -3);
    Constant_AddReal("cr_beam", -4);
    Constant_AddReal("cr_size_nesw", -6);
    Constant_AddReal("cr_size_ns", -7);
    Constant_AddReal("cr_size_nwse", -8);
    Constant_AddReal("cr_size_we", -9);
    Constant_AddReal("cr_uparrow", -10);
    Constant_AddReal("cr_hourglass", -11);
    Constant_AddReal("cr_drag", -12);
    Constant_AddReal("cr_nodrop", -13);
    Constant_AddReal("cr_hsplit", -14);
    Constant_AddReal("cr_vsplit", -15);
    Constant_AddReal("cr_multidrag", -16);
    Constant_AddReal("cr_sqlwait", -17);
    Constant_AddReal("cr_no", -18);
    Constant_AddReal("cr_appstart", -19);
    Constant_AddReal("cr_help", -20);
    Constant_AddReal("cr_handpoint", -21);
    Constant_AddReal("cr_size_all", -22);
    // Particle shapes
    Constant_AddReal("pt_shape_pixel", 0);
    Constant_AddReal("pt_shape_disk", 1);
    Constant_AddReal("pt_shape_square", 2);
    Constant_AddReal("pt_shape_line", 3);
    Constant_AddReal("pt_shape_star", 4);
    Constant_AddReal("pt_shape_circle", 5);
    Constant_AddReal("pt_shape_ring", 6);
    Constant_AddReal("pt_shape_sphere", 7);
    Constant_AddReal("pt_shape_flare", 8);
    Constant_AddReal("pt_shape_spark", 9);
    Constant_AddReal("pt_shape_explosion", 10);
    Constant_AddReal("pt_shape_cloud", 11);
    Constant_AddReal("pt_shape_smoke", 12);
    Constant_AddReal("pt_shape_snow", 13);
    // Particle emitter distributions and shapes, attractor forces, deflector kinds, changer kinds
    Constant_AddReal("ps_distr_linear", 0);
    Constant_AddReal("ps_distr_gaussian", 1);
    Constant_AddReal("ps_distr_invgaussian", 2);
    Constant_AddReal("ps_shape_rectangle", 0);
    Constant_AddReal("ps_shape_ellipse", 1);
    Constant_AddReal("ps_shape_diamond", 2);
    Constant_AddReal("ps_shape_line", 3);
    Constant_AddReal("ps_force_constant", 0);
    Constant_AddReal("ps_force_linear", 1);
    Constant_AddReal("ps_force_quadratic", 2);
    Constant_AddReal("ps_deflect_vertical", 0);
    Constant_AddReal("ps_deflect_horizontal", 1);
    Constant_AddReal("ps_change_all", 0);
    Constant_AddReal("ps_change_shape", 1);
    Constant_AddReal("ps_change_motion", 2);
    // Effects
    Constant_AddReal("ef_explosion", 0);
    Constant_AddReal("ef_ring", 1);
    Constant_AddReal("ef_ellipse", 2);
    Constant_AddReal("ef_firework", 3);
    Constant_AddReal("ef_smoke", 4);
    Constant_AddReal("ef_smokeup", 5);
    Constant_AddReal("ef_star", 6);
    Constant_AddReal("ef_spark", 7);
    Constant_AddReal("ef_flare", 8);
    Constant_AddReal("ef_cloud", 9);
    Constant_AddReal("ef_rain", 10);
    Constant_AddReal("ef_snow", 11);
    // Platforms and devices
    Constant_AddReal("os_win32", 0);
    Constant_AddReal("os_win64", 1);
    Constant_AddReal("os_macosx", 2);
    Constant_AddReal("os_psp", 3);
    Constant_AddReal("os_ios", 4);
    Constant_AddReal("os_android", 5);
    Constant_AddReal("device_ios_iphone", 0);
    Constant_AddReal("device_ios_iphone_retina", 1);
    Constant_AddReal("device_ios_ipad", 2);
    // Others
    Constant_AddReal("text_type", 0);
    Constant_AddReal("button_type", 1);
    Constant_AddReal("input_type", 2);
    // Font character sets
    Constant_AddReal("ANSI_CHARSET", 0);
    Constant_AddReal("DEFAULT_CHARSET", 1);
    Constant_AddReal("EASTEUROPE_CHARSET", 238);
    Constant_AddReal("RUSSIAN_CHARSET", 204);
    Constant_AddReal("SYMBOL_CHARSET", 2);
    Constant_AddReal("SHIFTJIS_CHARSET", 128);
    Constant_AddReal("HANGEUL_CHARSET", 129);
    Constant_AddReal("GB2312_CHARSET", 134);
    Constant_AddReal("CHINESEBIG5_CHARSET", 136);
    Constant_AddReal("JOHAB_CHARSET", 130);
    Constant_AddReal("HEBREW_CHARSET", 177);
    Constant_AddReal("ARABIC_CHARSET", 178);
    Constant_AddReal("GREEK_CHARSET", 161);
    Constant_AddReal("TURKISH_CHARSET", 162);
    Constant_AddReal("VIETNAMESE_CHARSET", 163);
    Constant_AddReal("THAI_CHARSET", 222);
    Constant_AddReal("MAC_CHARSET", 77);
    Constant_AddReal("BALTIC_CHARSET", 186);
    Constant_AddReal("OEM_CHARSET", 255);
    // Taken last, so every row present now, including any added before this call, is kept by
    // Constant_ResetToBuiltIns.
    g_builtInCount = Constant_Count();
}
