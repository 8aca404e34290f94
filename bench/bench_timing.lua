-- Timing for the Lua sides of the benchmarks, loaded with dofile:
-- best(runs, f) runs f `runs` times and returns the least processor time
-- of one run (os.clock) and the value f returned.
local timing = {}

function timing.best(runs, f)
  local t, v = math.huge, nil
  for _ = 1, runs do
    local s = os.clock()
    v = f()
    t = math.min(t, os.clock() - s)
  end
  return t, v
end

return timing
