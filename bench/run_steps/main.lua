-- The scene of the drawn part of bench/run_steps.cpp: SPRITES 32 x 32 sprites
-- (a shaded disc) that each move by their own speed, wrap around the
-- 640 x 480 window and turn their angle every frame (the step event of the
-- runner's instances), drawn every frame at their position and angle (the
-- runner turns counter-clockwise in degrees, so clockwise radians here) with
-- nearest-texel sampling (the runner's default, interpolation off).
package.path = os.getenv("BENCH_DIR") .. "/?.lua;" .. package.path
local bench = require("love_bench")

local SPRITES = tonumber(os.getenv("BENCH_SPRITES") or "10000")
local WARMUP = 3
local FRAMES = tonumber(os.getenv("BENCH_FRAMES") or "60")

local image
local xs, ys, hs, vs, angles = {}, {}, {}, {}, {}

function love.load()
    local data = love.image.newImageData(32, 32)
    data:mapPixel(function(x, y)
        local dx, dy = x - 15.5, y - 15.5
        if dx * dx + dy * dy <= 256 then return x * 255 / 32 / 255, y * 255 / 32 / 255, 0.5, 1 end
        return 0, 0, 0, 0
    end)
    image = love.graphics.newImage(data)
    image:setFilter("nearest", "nearest")
    for i = 1, SPRITES do
        xs[i] = math.floor(bench.random(640))
        ys[i] = math.floor(bench.random(480))
        hs[i] = bench.random(4) - 2
        vs[i] = bench.random(4) - 2
        angles[i] = 0
    end
end

local function step()
    for i = 1, SPRITES do
        local x, y = xs[i] + hs[i], ys[i] + vs[i]
        if x < 0 then x = x + 640 elseif x >= 640 then x = x - 640 end
        if y < 0 then y = y + 480 elseif y >= 480 then y = y - 480 end
        xs[i], ys[i] = x, y
        angles[i] = angles[i] + 1
    end
end

bench.run(WARMUP, FRAMES, step, function()
    love.graphics.clear(0.75, 0.75, 0.75, 1)
    for i = 1, SPRITES do
        love.graphics.draw(image, xs[i], ys[i], -angles[i] * math.pi / 180, 1, 1, 16, 16)
    end
end)
