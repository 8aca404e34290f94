-- The Lua side of bench_game_programs_vs_lua: the same programs as a Lua
-- user would write them (locals, tables, functions), each timed with
-- os.clock (best of the given number of runs) and printed as one line:
-- "<name> <seconds> <result>".
--   lua5.4 game_programs_vs_lua.lua [runs] [program name]
local runs = tonumber(arg[1]) or 3
local only = arg[2]
local timing = dofile((arg[0]:match("^(.*)/") or ".") .. "/bench_timing.lua")
local sqrt, floor, abs = math.sqrt, math.floor, math.abs

local function next_random(x) return (x * 16807) % 2147483647 end

-- n-body: the bodies as records
local function nbody()
  local solar, days = 4 * math.pi * math.pi, 36524 / 100
  local bodies = {
    {x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, mass = solar},
    {x = 484143144246472 / 100000000000000, y = -116032004402743 / 100000000000000, z = -103622044471123 / 1000000000000000,
     vx = 166007664274404 / 100000000000000000 * days, vy = 769901118419740 / 100000000000000000 * days,
     vz = -690460016972063 / 10000000000000000000 * days, mass = 954791938424327 / 1000000000000000000 * solar},
    {x = 834336671824458 / 100000000000000, y = 412479856412430 / 100000000000000, z = -403523417114321 / 1000000000000000,
     vx = -276742510726862 / 100000000000000000 * days, vy = 499852801234917 / 100000000000000000 * days,
     vz = 230417297573764 / 10000000000000000000 * days, mass = 285885980666131 / 1000000000000000000 * solar},
    {x = 128943695621391 / 10000000000000, y = -151111514016986 / 10000000000000, z = -223307578892656 / 1000000000000000,
     vx = 296460137564762 / 100000000000000000 * days, vy = 237847173959481 / 100000000000000000 * days,
     vz = -296589568540238 / 10000000000000000000 * days, mass = 436624404335156 / 10000000000000000000 * solar},
    {x = 153796971148509 / 10000000000000, y = -259193146099880 / 10000000000000, z = 179258772950371 / 1000000000000000,
     vx = 268067772490389 / 100000000000000000 * days, vy = 162824170038242 / 100000000000000000 * days,
     vz = -951592254519716 / 10000000000000000000 * days, mass = 515138902046611 / 10000000000000000000 * solar},
  }
  local n = #bodies
  local px, py, pz = 0, 0, 0
  for i = 1, n do
    local b = bodies[i]
    px = px + b.vx * b.mass
    py = py + b.vy * b.mass
    pz = pz + b.vz * b.mass
  end
  bodies[1].vx, bodies[1].vy, bodies[1].vz = -px / solar, -py / solar, -pz / solar

  local function advance(dt)
    for i = 1, n do
      local bi = bodies[i]
      for j = i + 1, n do
        local bj = bodies[j]
        local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z
        local d2 = dx * dx + dy * dy + dz * dz
        local mag = dt / (sqrt(d2) * d2)
        local m = bj.mass * mag
        bi.vx, bi.vy, bi.vz = bi.vx - dx * m, bi.vy - dy * m, bi.vz - dz * m
        m = bi.mass * mag
        bj.vx, bj.vy, bj.vz = bj.vx + dx * m, bj.vy + dy * m, bj.vz + dz * m
      end
    end
    for i = 1, n do
      local b = bodies[i]
      b.x, b.y, b.z = b.x + dt * b.vx, b.y + dt * b.vy, b.z + dt * b.vz
    end
  end

  local function energy()
    local e = 0
    for i = 1, n do
      local bi = bodies[i]
      e = e + 0.5 * bi.mass * (bi.vx * bi.vx + bi.vy * bi.vy + bi.vz * bi.vz)
      for j = i + 1, n do
        local bj = bodies[j]
        local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z
        e = e - bi.mass * bj.mass / sqrt(dx * dx + dy * dy + dz * dz)
      end
    end
    return e
  end

  local e = energy()
  for _ = 1, 100000 do advance(1 / 100) end
  return e + energy()
end

-- spectral norm
local function A(i, j)
  local ij = i + j
  return 1 / (ij * (ij + 1) / 2 + i + 1)
end
local function Av(x, y, n)
  for i = 0, n - 1 do
    local s = 0
    for j = 0, n - 1 do s = s + A(i, j) * x[j] end
    y[i] = s
  end
end
local function Atv(x, y, n)
  for i = 0, n - 1 do
    local s = 0
    for j = 0, n - 1 do s = s + A(j, i) * x[j] end
    y[i] = s
  end
end
local function AtAv(x, y, t, n)
  Av(x, t, n)
  Atv(t, y, n)
end
local function spectral_norm()
  local n = 200
  local u, v, t = {}, {}, {}
  for i = 0, n - 1 do u[i] = 1 end
  for _ = 1, 10 do
    AtAv(u, v, t, n)
    AtAv(v, u, t, n)
  end
  local vbv, vv = 0, 0
  for i = 0, n - 1 do
    vbv = vbv + u[i] * v[i]
    vv = vv + v[i] * v[i]
  end
  return sqrt(vbv / vv)
end

-- quicksort
local function qsort(a, lo, hi)
  if lo >= hi then return end
  local p = a[(lo + hi) // 2]
  local i, j = lo, hi
  while i <= j do
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i, j = i + 1, j - 1
    end
  end
  qsort(a, lo, j)
  qsort(a, i, hi)
end
local function quicksort()
  local n, a, x = 200000, {}, 1
  for k = 1, n do
    x = next_random(x)
    a[k] = x % 1000000
  end
  qsort(a, 1, n)
  local s, bad = 0, 0
  for k = 2, n do
    if a[k - 1] > a[k] then bad = bad + 1 end
    s = s + (a[k] % 1000) * ((k - 1) % 100)
  end
  return s + bad * 1000000000000
end

-- string processing
local function strings()
  local words = {"quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"}
  local total, x = 0, 1
  for _ = 1, 20 do
    local parts = {}
    for i = 1, 3000 do
      x = next_random(x)
      parts[i] = words[x % 8 + 1]
    end
    local text = table.concat(parts, " ") .. " "
    local n = #text
    local vowels, spaces = 0, 0
    for i = 1, n do
      local c = text:sub(i, i)
      if c == "a" or c == "e" or c == "i" or c == "o" or c == "u" then
        vowels = vowels + 1
      elseif c == " " then
        spaces = spaces + 1
      end
    end
    local found, t = 0, text
    local p = t:find("fox", 1, true)
    while p do
      found = found + 1
      t = t:sub(p + 3)
      p = t:find("fox", 1, true)
    end
    t = text:gsub("fox", "wolf")
    local u = t:upper()
    if u:lower() == t then total = total + 1 end
    total = total + vowels + spaces * 3 + found * 7 + #u + (u:find("LAZY DOG", 1, true) or 0)
  end
  return total
end

-- A* with a binary heap of {priority, cell}
local function heap_push(h, n, pri, v)
  n = n + 1
  local i = n
  while i > 1 do
    local p = i // 2
    if h[p][1] <= pri then break end
    h[i] = h[p]
    i = p
  end
  h[i] = {pri, v}
  return n
end
local function heap_pop(h, n)
  local top, last = h[1], h[n]
  h[n] = nil
  n = n - 1
  if n > 0 then
    local i = 1
    while true do
      local c = 2 * i
      if c > n then break end
      if c < n and h[c + 1][1] < h[c][1] then c = c + 1 end
      if last[1] <= h[c][1] then break end
      h[i] = h[c]
      i = c
    end
    h[i] = last
  end
  return top[2], n
end
local function astar(cost, sx, sy, tx, ty)
  local w, h = 150, 150
  local g, closed = {}, {}
  for i = 0, w * h - 1 do g[i] = -1; closed[i] = false end
  local open, n = {}, 0
  g[sx * h + sy] = 0
  n = heap_push(open, n, abs(tx - sx) + abs(ty - sy), sx * h + sy)
  local steps = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}
  while n > 0 do
    local c
    c, n = heap_pop(open, n)
    if not closed[c] then
      closed[c] = true
      local cx, cy = c // h, c % h
      if cx == tx and cy == ty then return g[c] end
      for k = 1, 4 do
        local nx, ny = cx + steps[k][1], cy + steps[k][2]
        if nx >= 0 and nx < w and ny >= 0 and ny < h then
          local nc = nx * h + ny
          local step = cost[nx][ny]
          if not closed[nc] and step > 0 then
            local ng = g[c] + step
            local d = g[nc]
            if d < 0 or ng < d then
              g[nc] = ng
              n = heap_push(open, n, ng + abs(tx - nx) + abs(ty - ny), nc)
            end
          end
        end
      end
    end
  end
  return -1
end
local function astar_150()
  local cost, x = {}, 1
  for i = 0, 149 do
    local col = {}
    for j = 0, 149 do
      x = next_random(x)
      local v = x % 10
      col[j] = v < 2 and 0 or 1 + v % 4
    end
    cost[i] = col
  end
  cost[0][0], cost[149][149], cost[0][149], cost[149][0] = 1, 1, 1, 1
  return astar(cost, 0, 0, 149, 149) * 1000000 + astar(cost, 0, 149, 149, 0) * 1000 + astar(cost, 75, 75, 0, 0)
end

-- Mandelbrot
local function mandelbrot()
  local w, h, count = 400, 300, 0
  for py = 0, h - 1 do
    local ci = py * 2 / h - 1
    for px = 0, w - 1 do
      local cr = px * 3 / w - 2
      local zr, zi, n = 0.0, 0.0, 0
      while n < 100 and zr * zr + zi * zi <= 4 do
        zr, zi = zr * zr - zi * zi + cr, 2 * zr * zi + ci
        n = n + 1
      end
      count = count + n
    end
  end
  return count
end

-- movers in parallel arrays
local function point_distance(x1, y1, x2, y2)
  local dx, dy = x2 - x1, y2 - y1
  return sqrt(dx * dx + dy * dy)
end
local function movers()
  local n, seed = 2000, 7
  local mx, my, tx, ty, state, spd, wait = {}, {}, {}, {}, {}, {}, {}
  for i = 0, n - 1 do
    seed = next_random(seed); mx[i] = seed % 640
    seed = next_random(seed); my[i] = seed % 480
    seed = next_random(seed); tx[i] = seed % 640
    seed = next_random(seed); ty[i] = seed % 480
    state[i] = i % 3; spd[i] = 1 + i % 4; wait[i] = 0
  end
  for _ = 1, 300 do
    for i = 0, n - 1 do
      local d = point_distance(mx[i], my[i], tx[i], ty[i])
      local st = state[i]
      if st == 0 then
        if d < spd[i] + 0.5 then
          mx[i], my[i] = tx[i], ty[i]
          state[i], wait[i] = 2, 10
        else
          mx[i] = mx[i] + (tx[i] - mx[i]) / d * spd[i]
          my[i] = my[i] + (ty[i] - my[i]) / d * spd[i]
        end
      elseif st == 1 then
        if d > 200 or d == 0 then
          state[i] = 0
        else
          mx[i] = mx[i] - (tx[i] - mx[i]) / d * spd[i]
          my[i] = my[i] - (ty[i] - my[i]) / d * spd[i]
          if mx[i] < 0 then mx[i] = 0 elseif mx[i] > 640 then mx[i] = 640 end
          if my[i] < 0 then my[i] = 0 elseif my[i] > 480 then my[i] = 480 end
        end
      elseif st == 2 then
        wait[i] = wait[i] - 1
        if wait[i] <= 0 then
          seed = next_random(seed)
          tx[i], ty[i] = seed % 640, (seed // 640) % 480
          state[i] = seed % 2
        end
      end
    end
  end
  local s = 0
  for i = 0, n - 1 do s = s + floor(mx[i]) + floor(my[i]) * 3 + state[i] end
  return s
end

-- recursive flood fill
local function flood_fill()
  local w, h, x = 120, 120, 1
  local cell = {}
  for i = 0, w - 1 do
    local col = {}
    for j = 0, h - 1 do
      x = next_random(x)
      col[j] = x % 100 < 30 and -1 or 0
    end
    cell[i] = col
  end
  local from, to, filled
  local function flood(i, j)
    if cell[i][j] ~= from then return end
    cell[i][j] = to
    filled = filled + 1
    if i > 0 then flood(i - 1, j) end
    if i < w - 1 then flood(i + 1, j) end
    if j > 0 then flood(i, j - 1) end
    if j < h - 1 then flood(i, j + 1) end
  end
  local s = 0
  for k = 0, 29 do
    from, to, filled = k, k + 1, 0
    for i = 0, w - 1 do
      for j = 0, h - 1 do flood(i, j) end
    end
    s = s + filled
  end
  return s
end

local programs = {
  {"nbody", nbody},
  {"spectral_norm", spectral_norm},
  {"quicksort_200000", quicksort},
  {"strings", strings},
  {"astar_150", astar_150},
  {"mandelbrot", mandelbrot},
  {"movers_2000", movers},
  {"flood_fill", flood_fill},
}

local show = timing.show

for _, p in ipairs(programs) do
  if not only or only == p[1] then
    local t, v = timing.best(runs, p[2])
    print(string.format("%s %.6f %s", p[1], t, show(v)))
  end
end
