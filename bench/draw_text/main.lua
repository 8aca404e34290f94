-- The same scene as bench/draw_text.cpp: LINES lines of text of about 55
-- characters per frame, each ending in the frame number, in the font file
-- BENCH_FONT at BENCH_PIXELS pixels, white, at the same places.
package.path = os.getenv("BENCH_DIR") .. "/?.lua;" .. package.path
local bench = require("love_bench")

local LINES = tonumber(os.getenv("BENCH_LINES") or "200")
local WARMUP = tonumber(os.getenv("BENCH_WARMUP") or "10")
local FRAMES = tonumber(os.getenv("BENCH_FRAMES") or "100")

local words = {"quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "while", "seven", "red", "kites",
               "drift", "past", "old", "towers"}
local texts, xs, ys = {}, {}, {}
local font

function love.load()
    local path = os.getenv("BENCH_FONT")
    local f = io.open(path, "rb")
    local data = love.filesystem.newFileData(f:read("*a"), "font.ttf")
    f:close()
    font = love.graphics.newFont(data, tonumber(os.getenv("BENCH_PIXELS")))
    love.graphics.setFont(font)
    for i = 1, LINES do
        local t = "Line " .. i .. ":"
        while #t < 48 do t = t .. " " .. words[math.floor(bench.random(#words)) + 1] end
        texts[i] = t .. " "
        xs[i] = math.floor(bench.random(200))
        ys[i] = math.floor(bench.random(460))
    end
end

bench.run(WARMUP, FRAMES, function() end, function(frame)
    love.graphics.setColor(1, 1, 1, 1)
    for i = 1, LINES do love.graphics.print(texts[i] .. frame, xs[i], ys[i]) end
end)
