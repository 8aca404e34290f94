-- The same scene as bench/draw_quads.cpp: QUADS textured 32 x 32 quads, alpha
-- blended, at the same pseudo-random places in a 640 x 480 window.
package.path = os.getenv("BENCH_DIR") .. "/?.lua;" .. package.path
local bench = require("love_bench")

local QUADS = tonumber(os.getenv("BENCH_QUADS") or "20000")
local WARMUP = tonumber(os.getenv("BENCH_WARMUP") or "10")
local FRAMES = tonumber(os.getenv("BENCH_FRAMES") or "60")

local img
local xs, ys = {}, {}

function love.load()
    local data = love.image.newImageData(32, 32)
    data:mapPixel(function(x, y)
        local dx, dy = x - 15.5, y - 15.5
        local d = math.sqrt(dx * dx + dy * dy) / 16
        local a = math.max(0, 1 - d)
        return x / 31, y / 31, 0.5, a
    end)
    img = love.graphics.newImage(data)
    img:setFilter("nearest", "nearest")
    for i = 1, QUADS do
        xs[i] = math.floor(bench.random(640 - 32))
        ys[i] = math.floor(bench.random(480 - 32))
    end
    love.graphics.setBlendMode("alpha")
end

bench.run(WARMUP, FRAMES, function() end, function()
    love.graphics.setColor(1, 1, 1, 1)
    for i = 1, QUADS do love.graphics.draw(img, xs[i], ys[i]) end
end)
