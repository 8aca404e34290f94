-- Timing for the Lua sides of the benchmarks, loaded with dofile:
-- best(runs, f) runs f `runs` times and returns the least processor time
-- of one run (os.clock) and the value f returned; show(v) prints a result
-- as the runner's side does (floats to 17 digits).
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

function timing.show(v)
  if math.type(v) == "float" then return string.format("%.17g", v) end
  return tostring(v)
end

return timing
