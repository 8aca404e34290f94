-- The same scene as bench/draw_particles.cpp: one particle system whose
-- emitter streams 75 particles per step into a rectangle of 400 x 300 around
-- the centre; each lives 80 to 120 steps, moves at 0.5 to 2 pixels per step
-- in any direction, turns from white to yellow and fades out; drawn with the
-- image BENCH_IMAGE at the size BENCH_SIZE, blended normally or additively
-- (BENCH_BLEND "alpha" or "add"). One step per frame, 1/60 s each.
package.path = os.getenv("BENCH_DIR") .. "/?.lua;" .. package.path
local bench = require("love_bench")

local WARMUP = tonumber(os.getenv("BENCH_WARMUP") or "10")
local FRAMES = tonumber(os.getenv("BENCH_FRAMES") or "100")
local STEP = 1 / 60

local ps

function love.load()
    local f = io.open(os.getenv("BENCH_IMAGE"), "rb")
    local image = love.graphics.newImage(love.filesystem.newFileData(f:read("*a"), "shape.png"))
    f:close()
    ps = love.graphics.newParticleSystem(image, 20000)
    ps:setParticleLifetime(80 * STEP, 120 * STEP)
    ps:setEmissionRate(75 / STEP)
    ps:setEmissionArea("uniform", 200, 150)
    ps:setPosition(320, 240)
    ps:setSpeed(0.5 / STEP, 2 / STEP)
    ps:setDirection(0)
    ps:setSpread(2 * math.pi)
    ps:setSizes(tonumber(os.getenv("BENCH_SIZE")))
    ps:setColors(1, 1, 1, 1, 1, 1, 0, 0)
    for _ = 1, 120 do ps:update(STEP) end -- the steady population
    love.graphics.setBlendMode(os.getenv("BENCH_BLEND"))
end

bench.run(WARMUP, FRAMES, function() ps:update(STEP) end, function()
    love.graphics.setColor(1, 1, 1, 1)
    love.graphics.draw(ps)
end)
