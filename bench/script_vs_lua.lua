-- The Lua side of bench_script_vs_lua: the same five programs, each timed
-- with os.clock (best of the given number of runs), one line per program:
-- "<name> <seconds> <check value>".
local runs = tonumber(arg[1]) or 3

local function best(f)
  local t, v = math.huge, nil
  for _ = 1, runs do
    local s = os.clock()
    v = f()
    local e = os.clock() - s
    if e < t then t = e end
  end
  return t, v
end

local programs = {
  -- The language's for loop tests its condition and runs its step statement
  -- each time round: a while loop is its exact equivalent. The lines with
  -- "(lua numeric for)" time Lua's own counted loop for comparison.
  {"numeric_loop", function()
    local s, i = 0, 0
    while i < 10000000 do s = s + i; i = i + 1 end
    return s
  end},
  {"numeric_loop_luafor", function()
    local s = 0
    for i = 0, 9999999 do s = s + i end
    return s
  end},
  {"array_2d", function()
    local a = {}
    local i = 0
    while i < 1000 do
      a[i] = {}
      local j = 0
      while j < 1000 do a[i][j] = i * j; j = j + 1 end
      i = i + 1
    end
    return a[999][999]
  end},
  {"array_2d_luafor", function()
    local a = {}
    for i = 0, 999 do
      a[i] = {}
      for j = 0, 999 do a[i][j] = i * j end
    end
    return a[999][999]
  end},
  {"string_building", function()
    local s = ""
    for i = 0, 99999 do s = s .. "ab" end
    return #s
  end},
  {"recursive_script", function()
    local function fib(n)
      if n < 2 then return n end
      return fib(n - 1) + fib(n - 2)
    end
    return fib(25)
  end},
  {"with_1000_instances", function()
    local insts = {}
    for k = 1, 1000 do insts[k] = {v = 0} end
    for _ = 1, 1000 do
      for _, inst in ipairs(insts) do inst.v = inst.v + 1 end
    end
    return insts[1000].v
  end},
}

for _, p in ipairs(programs) do
  local t, v = best(p[2])
  print(string.format("%s %.6f %s", p[1], t, tostring(v)))
end
