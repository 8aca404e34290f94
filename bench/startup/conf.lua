-- LÖVE's empty program beside the runner's empty game (bench/startup.cpp):
-- every module as LÖVE starts it by default, a window of the game's room size.
function love.conf(t)
    t.identity = "startup_bench"
    t.window.title = "startup"
    t.window.width = 640
    t.window.height = 480
    t.window.vsync = 0
end
