-- The Lua side of bench_ds_programs_vs_lua: the same programs on tables, as
-- a Lua user would write them, each timed with os.clock (best of the given
-- number of runs) and printed as one line: "<name> <seconds> <result>".
--   lua5.4 ds_programs_vs_lua.lua [runs] [program name]
local runs = tonumber(arg[1]) or 3
local only = arg[2]
local timing = dofile((arg[0]:match("^(.*)/") or ".") .. "/bench_timing.lua")

-- A binary min-heap of numbers in h[1..n].
local function heap_push(h, n, v)
  n = n + 1
  local i = n
  while i > 1 do
    local p = i // 2
    if h[p] <= v then break end
    h[i] = h[p]
    i = p
  end
  h[i] = v
  return n
end

local function heap_pop(h, n)
  local top, v = h[1], h[n]
  h[n] = nil
  n = n - 1
  if n > 0 then
    local i = 1
    while true do
      local c = 2 * i
      if c > n then break end
      if c < n and h[c + 1] < h[c] then c = c + 1 end
      if v <= h[c] then break end
      h[i] = h[c]
      i = c
    end
    h[i] = v
  end
  return top, n
end

-- Counts of 200,000 keys drawn from 50,000, the keys made by key_of.
local function counting(key_of)
  return function()
    local m, x = {}, 1
    for _ = 1, 200000 do
      x = (x * 16807) % 2147483647
      local k = key_of(x)
      m[k] = (m[k] or 0) + 1
    end
    local n, t = 0, 0
    for _, v in pairs(m) do n = n + 1; t = t + v end
    return n * 1000000 + t
  end
end

local programs = {
  {"list_add_sort_find", function()
    local l, x = {}, 1
    for i = 1, 100000 do
      x = (x * 16807) % 2147483647
      l[i] = x % 1000000
    end
    table.sort(l)
    local s = l[1] + l[100000]
    for _ = 1, 50 do
      x = (x * 16807) % 2147483647
      local v = l[x % 100000 + 1]
      local found = -1
      for j = 1, #l do
        if l[j] == v then found = j - 1; break end
      end
      s = s + found
    end
    return s
  end},
  {"map_word_counts", counting(function(x) return "w" .. tostring(x % 50000) end)},
  {"map_number_counts", counting(function(x) return x % 50000 end)},
  {"stack_and_queue", function()
    local st, s = {}, 0
    for i = 0, 199999 do st[#st + 1] = i end
    while #st > 0 do
      s = s + st[#st]
      st[#st] = nil
    end
    local q, first, last = {}, 1, 0
    for i = 0, 199999 do
      last = last + 1
      q[last] = i
      if i % 4 == 3 then
        s = s + q[first]
        q[first] = nil
        first = first + 1
      end
    end
    while first <= last do
      s = s + q[first]
      q[first] = nil
      first = first + 1
    end
    return s
  end},
  {"priority_search", function()
    local h, n, x, s = {}, 0, 1, 0
    for _ = 1, 1000 do
      x = (x * 16807) % 2147483647
      n = heap_push(h, n, x % 1000)
    end
    for i = 0, 99999 do
      local v
      v, n = heap_pop(h, n)
      s = s + v
      x = (x * 16807) % 2147483647
      n = heap_push(h, n, v + 1 + x % 50)
      if i % 3 == 0 then
        x = (x * 16807) % 2147483647
        n = heap_push(h, n, v + 1 + x % 50)
      end
      if i % 3 == 1 then
        v, n = heap_pop(h, n)
        s = s + v
      end
    end
    return s
  end},
  {"grid_fill_300", function()
    local w, h = 300, 300
    local g = {}
    for x = 0, w - 1 do
      local col = {}
      for y = 0, h - 1 do col[y] = (x * 7 + y * 13) % 11 == 0 and -1 or 0 end
      g[x] = col
    end
    local q, first, last = {h + 1}, 1, 1
    g[1][1] = 1
    local s = 0
    while first <= last do
      local c = q[first]
      q[first] = nil
      first = first + 1
      local x, y = c // h, c % h
      local d = g[x][y] + 1
      s = s + d
      if x > 0 and g[x - 1][y] == 0 then g[x - 1][y] = d; last = last + 1; q[last] = c - h end
      if x < w - 1 and g[x + 1][y] == 0 then g[x + 1][y] = d; last = last + 1; q[last] = c + h end
      if y > 0 and g[x][y - 1] == 0 then g[x][y - 1] = d; last = last + 1; q[last] = c - 1 end
      if y < h - 1 and g[x][y + 1] == 0 then g[x][y + 1] = d; last = last + 1; q[last] = c + 1 end
    end
    return s
  end},
}

for _, p in ipairs(programs) do
  if not only or only == p[1] then
    local t, v = timing.best(runs, p[2])
    print(string.format("%s %.6f %s", p[1], t, tostring(v)))
  end
end
