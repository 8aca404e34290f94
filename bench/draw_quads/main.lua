-- The same scene as bench/draw_quads.cpp: QUADS textured 32 x 32 quads, alpha
-- blended, at the same pseudo-random places in a 640 x 480 window; prints the
-- frames per second over the measured frames.
local QUADS = tonumber(os.getenv("BENCH_QUADS") or "20000")
local WARMUP = tonumber(os.getenv("BENCH_WARMUP") or "10")
local FRAMES = tonumber(os.getenv("BENCH_FRAMES") or "60")

local img
local xs, ys = {}, {}
local frame = 0
local t0

-- seed := seed * 134775813 + 1 (mod 2^32), the same generator as the C++ side.
-- The product is split so that every step stays exact in a double.
local seed = 12345
local function nextRandom(n)
    local lo = seed * 33797                        -- 134775813 = 2056 * 65536 + 33797
    local hi = (seed * 2056) % 65536
    seed = (lo + hi * 65536 + 1) % 4294967296
    return math.floor(seed / 4294967296 * n)
end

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
        xs[i] = nextRandom(640 - 32)
        ys[i] = nextRandom(480 - 32)
    end
    love.graphics.setBlendMode("alpha")
end

-- A screenshot reads the finished picture back, so it waits until every
-- frame before it is drawn: one ends the warm-up, one the measured frames.
function love.draw()
    frame = frame + 1
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setColor(1, 1, 1, 1)
    for i = 1, QUADS do love.graphics.draw(img, xs[i], ys[i]) end
    if frame == WARMUP then
        love.graphics.captureScreenshot(function() t0 = love.timer.getTime() end)
    elseif frame == WARMUP + FRAMES then
        love.graphics.captureScreenshot(function()
            local dt = love.timer.getTime() - t0
            io.write(string.format("fps %.3f\n", FRAMES / dt))
            io.flush()
            love.event.quit()
        end)
    end
end
