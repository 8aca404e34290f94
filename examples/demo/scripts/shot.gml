// Saves the screen when the demo runs headless: RUNNER_DEMO_SCREENSHOT names
// the file; argument0 is put before its extension (the title's shot keeps the
// name as it is).
var path, dot;
path = environment_get_variable("RUNNER_DEMO_SCREENSHOT");
if (path == "") exit;
dot = string_length(path) - 3;
if (argument0 != "" && string_lower(string_copy(path, dot, 4)) == ".png")
    path = string_copy(path, 1, dot - 1) + argument0 + ".png";
screen_save(path);
