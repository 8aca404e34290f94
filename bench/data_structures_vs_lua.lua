-- The Lua side of bench_data_structures_vs_lua: the same work on Lua tables,
-- each timed with os.clock (best of the given number of runs), one line per
-- program: "<name> <seconds> <check value>". The loops are while loops, as
-- the script language's for loop tests and steps each time round.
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
  {"list_add_read", function()
    local l, n = {}, 0
    local i = 0
    while i < 200000 do n = n + 1; l[n] = i; i = i + 1 end
    local s = 0
    i = 0
    while i < n do s = s + l[i + 1]; i = i + 1 end
    return s
  end},
  {"list_insert_delete", function()
    local l = {}
    local i = 0
    while i < 5000 do table.insert(l, 1, i); i = i + 1 end
    i = 0
    while i < 2500 do table.remove(l, 1); i = i + 1 end
    return #l
  end},
  {"list_sort_2000", function()
    local l = {}
    local i = 0
    while i < 2000 do l[i + 1] = (i * 7919) % 2000; i = i + 1 end
    table.sort(l)
    return l[1] + l[2000]
  end},
  {"map_string_keys", function()
    local m, n = {}, 0
    local i = 0
    while i < 20000 do m["k" .. tostring(i)] = i; n = n + 1; i = i + 1 end
    local s = 0
    i = 0
    while i < 20000 do s = s + m["k" .. tostring(i)]; i = i + 1 end
    return s
  end},
  {"queue_200000", function()
    local q, first, last = {}, 1, 1
    local i = 0
    local s = 0
    while i < 200000 do
      q[last] = i; last = last + 1
      if i % 3 == 2 then s = s + q[first]; q[first] = nil; first = first + 1 end
      i = i + 1
    end
    while first < last do s = s + q[first]; q[first] = nil; first = first + 1 end
    return s
  end},
  {"priority_3000", function()
    local v, p, n = {}, {}, 0
    local i = 0
    while i < 3000 do n = n + 1; v[n] = i; p[n] = (i * 7919) % 3000; i = i + 1 end
    local s = 0
    while n > 0 do
      local b = 1
      for k = 2, n do if p[k] < p[b] then b = k end end
      s = s + v[b]
      v[b] = v[n]; p[b] = p[n]; v[n] = nil; p[n] = nil; n = n - 1
    end
    return s
  end},
  {"grid_cells_300", function()
    local g = {}
    local x = 0
    while x < 300 do
      local col = {}
      local y = 0
      while y < 300 do col[y] = x + y; y = y + 1 end
      g[x] = col
      x = x + 1
    end
    local s = 0
    x = 0
    while x < 300 do
      local y = 0
      while y < 300 do s = s + g[x][y]; y = y + 1 end
      x = x + 1
    end
    return s
  end},
  {"grid_regions_300", function()
    local g = {}
    for x = 0, 299 do
      local col = {}
      for y = 0, 299 do col[y] = 0 end
      g[x] = col
    end
    local s = 0
    local k = 0
    while k < 20 do
      for x = k, 299 - k do
        local col = g[x]
        for y = k, 299 - k do col[y] = col[y] + 1 end
      end
      local t = 0
      for x = 0, 299 do
        local col = g[x]
        for y = 0, 299 do t = t + col[y] end
      end
      s = s + t
      k = k + 1
    end
    return s
  end},
}

for _, p in ipairs(programs) do
  local t, v = best(p[2])
  print(string.format("%s %.6f %s", p[1], t, tostring(v)))
end
