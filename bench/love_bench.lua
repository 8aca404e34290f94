-- What the LÖVE side of every drawing benchmark shares: the measured frames
-- are timed as the runner side times its own.
--
-- bench.run(warmup, frames, step, draw) replaces love.run: each frame calls
-- step(frame) (the scene's own work, as the runner's step), clears the
-- picture and calls draw(frame), then presents, as fast as it can (no vertical
-- blank, no sleep between frames). A screenshot reads the finished picture
-- back, so it waits until every frame before it is drawn: one ends the
-- warm-up, one the measured frames. It prints "fps F" (frames per second of
-- the measured frames), "cpu C" (the main thread's processor seconds per
-- measured frame, from the thread's own counters) and "all A" (the whole
-- process's, rasteriser threads included) and quits.
--
-- bench.random(n) is the runner's generator: seed := seed * 134775813 + 1
-- (mod 2^32), a real in [0, n); the product is split so that every step
-- stays exact in a double. bench.seed(s) restarts it.
local bench = {}

local seed = 12345

function bench.seed(s) seed = s end

function bench.random(n)
    local lo = seed * 33797 -- 134775813 = 2056 * 65536 + 33797
    local hi = (seed * 2056) % 65536
    seed = (lo + hi * 65536 + 1) % 4294967296
    return seed / 4294967296 * n
end

-- The processor time of the calling thread in seconds.
local function threadSeconds()
    local f = io.open("/proc/thread-self/schedstat")
    if not f then return 0 end
    local ns = f:read("n")
    f:close()
    return (ns or 0) / 1e9
end

-- The processor time of the whole process in seconds (/proc/self/stat).
local function processSeconds()
    local f = io.open("/proc/self/stat")
    if not f then return 0 end
    local line = f:read("*l")
    f:close()
    local fields = {}
    for v in line:sub(line:find(")", 1, true) + 2):gmatch("%S+") do fields[#fields + 1] = v end
    -- utime and stime, fields 14 and 15 of the line, in clock ticks
    return (tonumber(fields[12]) + tonumber(fields[13])) / 100
end

function bench.run(warmup, frames, step, draw)
    love.run = function()
        if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
        local frame, t0, c0, p0 = 0, 0, 0, 0
        local done = false
        return function()
            love.event.pump()
            for name in love.event.poll() do
                if name == "quit" then return 0 end
            end
            if done then return 0 end
            frame = frame + 1
            step(frame)
            love.graphics.origin()
            love.graphics.clear(0, 0, 0, 1)
            draw(frame)
            if frame == warmup then
                love.graphics.captureScreenshot(function()
                    t0 = love.timer.getTime()
                    c0 = threadSeconds()
                    p0 = processSeconds()
                end)
            elseif frame == warmup + frames then
                love.graphics.captureScreenshot(function()
                    local dt = love.timer.getTime() - t0
                    local cpu = threadSeconds() - c0
                    local all = processSeconds() - p0
                    io.write(string.format("fps %.3f\ncpu %.6f\nall %.6f\n", frames / dt, cpu / frames,
                                           all / frames))
                    io.flush()
                    done = true
                end)
            end
            love.graphics.present()
        end
    end
end

return bench
