-- The Lua side of bench_script_vs_lua: each program twice, as a Lua user
-- would write it (numeric for, locals, nested tables) and as the "while"
-- twin that mirrors the language's for loop (a test and a step statement
-- each time round). Each is timed with os.clock (best of the given number of
-- runs) and printed as one line: "<name> <seconds> <check value>", the twin
-- as "<name>_while ...".
--   lua5.4 script_vs_lua.lua [runs] [program name] [first]
-- With "first" the "while" twins are left out (to count one program's
-- instructions alone).
local runs = tonumber(arg[1]) or 3
local only = arg[2]
local first = arg[3] == "first"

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

local sqrt = math.sqrt

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

-- The instances of the step program: x from 0 to 639, hspeed 1 to 5.
local function steppers()
  local objs = {}
  for k = 0, 9999 do objs[k + 1] = {x = k % 640, hspeed = 1 + k % 5} end
  return objs
end
local function xsum(objs)
  local s = 0.0
  for k = 1, #objs do s = s + objs[k].x end
  return s
end

local programs = {
  {"numeric_loop", function()
    local s = 0
    for i = 0, 49999999 do s = s + i end
    return s
  end, function()
    local s, i = 0, 0
    while i < 50000000 do s = s + i; i = i + 1 end
    return s
  end},
  {"array_2d", function()
    local a = {}
    for i = 0, 1999 do
      local row = {}
      a[i] = row
      for j = 0, 1999 do row[j] = i * j end
    end
    return a[1999][1999]
  end, function()
    local a = {}
    local i = 0
    while i < 2000 do
      a[i] = {}
      local j = 0
      while j < 2000 do a[i][j] = i * j; j = j + 1 end
      i = i + 1
    end
    return a[1999][1999]
  end},
  {"string_building", function()
    local s = ""
    for _ = 0, 99999 do s = s .. "ab" end
    return #s
  end, function()
    local s, i = "", 0
    while i < 100000 do s = s .. "ab"; i = i + 1 end
    return #s
  end},
  {"recursive_script", function() return fib(33) end},
  {"with_1000_instances", function()
    local insts = {}
    for k = 1, 1000 do insts[k] = {v = 0} end
    for _ = 1, 1000 do
      for k = 1, #insts do local inst = insts[k]; inst.v = inst.v + 1 end
    end
    return insts[1000].v
  end, function()
    local insts = {}
    for k = 1, 1000 do insts[k] = {v = 0} end
    local n = 0
    while n < 1000 do
      local k = 1
      while k <= #insts do insts[k].v = insts[k].v + 1; k = k + 1 end
      n = n + 1
    end
    return insts[1000].v
  end},
  {"builtin_sqrt", function()
    local s = 0
    for i = 0, 9999999 do s = s + sqrt(i) end
    return s
  end, function()
    local s, i = 0, 0
    while i < 10000000 do s = s + math.sqrt(i); i = i + 1 end
    return s
  end},
  {"builtin_point_distance", function()
    local s = 0
    for i = 0, 9999999 do
      local dx, dy = i - 0, i + 1 - 0
      s = s + sqrt(dx * dx + dy * dy)
    end
    return s
  end, function()
    local s, i = 0, 0
    while i < 10000000 do
      local dx, dy = i - 0, i + 1 - 0
      s = s + math.sqrt(dx * dx + dy * dy)
      i = i + 1
    end
    return s
  end},
  {"step_10000_instances", function()
    local objs = steppers()
    local room_width = 640
    for _ = 1, 1000 do
      for k = 1, #objs do
        local o = objs[k]
        o.x = o.x + o.hspeed
        if o.x > room_width then o.x = 0 end
      end
    end
    return xsum(objs)
  end, function()
    local objs = steppers()
    local room_width = 640
    local n = 0
    while n < 1000 do
      local k = 1
      while k <= #objs do
        objs[k].x = objs[k].x + objs[k].hspeed
        if objs[k].x > room_width then objs[k].x = 0 end
        k = k + 1
      end
      n = n + 1
    end
    return xsum(objs)
  end},
}

local function show(v)
  if math.type(v) == "float" then return string.format("%.17g", v) end
  return tostring(v)
end

for _, p in ipairs(programs) do
  if not only or only == p[1] then
    local t, v = best(p[2])
    print(string.format("%s %.6f %s", p[1], t, show(v)))
    if p[3] and not first then
      t, v = best(p[3])
      print(string.format("%s_while %.6f %s", p[1], t, show(v)))
    end
  end
end
