-- The same scene as bench/draw_sprites.cpp: SPRITES animated sprites of four
-- 32 x 32 frames (one image per frame), each drawn every frame with its own
-- frame, scale, rotation, blend colour and alpha.
package.path = os.getenv("BENCH_DIR") .. "/?.lua;" .. package.path
local bench = require("love_bench")

local SPRITES = tonumber(os.getenv("BENCH_SPRITES") or "10000")
local WARMUP = tonumber(os.getenv("BENCH_WARMUP") or "10")
local FRAMES = tonumber(os.getenv("BENCH_FRAMES") or "100")

local images = {}
local xs, ys, phase, colours = {}, {}, {}, {}

function love.load()
    for f = 0, 3 do
        local data = love.image.newImageData(32, 32)
        data:mapPixel(function(x, y)
            local dx, dy = x - 15.5, y - 15.5
            local d = math.sqrt(dx * dx + dy * dy) / 16
            local a = math.max(0, 1 - d)
            return ((x + 8 * f) % 32) / 31, y / 31, f / 3, a
        end)
        images[f] = love.graphics.newImage(data)
        images[f]:setFilter("linear", "linear")
    end
    for i = 1, SPRITES do
        xs[i] = math.floor(bench.random(640))
        ys[i] = math.floor(bench.random(480))
        phase[i] = math.floor(bench.random(360))
        colours[i] = {math.floor(bench.random(256)) / 255, math.floor(bench.random(256)) / 255,
                      math.floor(bench.random(256)) / 255}
    end
    love.graphics.setBlendMode("alpha")
end

bench.run(WARMUP, FRAMES, function() end, function(frame)
    for i = 1, SPRITES do
        local p = phase[i] + frame
        local s = 0.5 + (p % 100) / 100
        local c = colours[i]
        love.graphics.setColor(c[1], c[2], c[3], 0.25 + (p % 4) * 0.25)
        -- counter-clockwise in degrees on the runner side: clockwise radians here
        love.graphics.draw(images[(i + frame) % 4], xs[i], ys[i], -(p * 2 % 360) * math.pi / 180, s, s, 16, 16)
    end
end)
