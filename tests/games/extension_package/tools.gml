Text before the first section is not part of any function.
#define tools_start
global.lines = 'started';
#define join_section   

return argument0 + TOOLS_SEPARATOR + argument1;
#define tools_stop
var f;
f = file_text_open_write('results.txt');
file_text_write_string(f, tools_join(global.lines, 'stopped'));
file_text_close(f);
