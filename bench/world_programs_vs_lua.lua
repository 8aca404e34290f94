-- The Lua side of bench_world_programs_vs_lua: the same games as a Lua user
-- would write them (classes of entities in lists stepped every frame, dead
-- ones swept at the end of the frame, the built-in motion and alarms written
-- out), each timed with os.clock (best of the given number of runs) and
-- printed as one line: "<name> <seconds> <result>".
--   lua5.4 world_programs_vs_lua.lua [runs] [program name]
local floor, sqrt, atan, cos, sin, pi = math.floor, math.sqrt, math.atan, math.cos, math.sin, math.pi
local W
local NALARM = 3
local function new_world(classes)
  local w = { classes = classes, lists = {}, all = {} }
  for i, c in ipairs(classes) do w.lists[c] = {}; c.index = i end
  return w
end
local function create(cls, x, y)
  local o = { x = x, y = y, cls = cls, dead = false, alarm = { -1, -1, -1 } }
  local l = W.lists[cls]; l[#l + 1] = o
  local a = W.all; a[#a + 1] = o
  if cls.create then cls.create(o) end
  return o
end
local function destroy(o) o.dead = true end
local function count(cls)
  local n = 0
  for _, o in ipairs(W.lists[cls]) do if not o.dead then n = n + 1 end end
  return n
end
local function nearest(cls, x, y)
  local best, bd = nil, 1e300
  for _, o in ipairs(W.lists[cls]) do
    if not o.dead then
      local dx, dy = o.x - x, o.y - y
      local d = dx * dx + dy * dy
      if d < bd then bd = d; best = o end
    end
  end
  return best
end
local function run_event(name)
  local lists = W.lists
  for _, c in ipairs(W.classes) do
    local f = c[name]
    if f then
      local l = lists[c]
      for i = 1, #l do
        local o = l[i]
        if not o.dead then f(o) end
      end
    end
  end
end
local function sweep(l)
  local j = 0
  for i = 1, #l do
    local o = l[i]
    if not o.dead then j = j + 1; l[j] = o end
  end
  for i = #l, j + 1, -1 do l[i] = nil end
end
local function step_world()
  local classes, lists = W.classes, W.lists
  for a = 1, NALARM do
    for _, c in ipairs(classes) do
      local f = c.alarms and c.alarms[a]
      if f then
        local l = lists[c]
        for i = 1, #l do
          local o = l[i]
          if not o.dead and o.alarm[a] >= 0 then
            o.alarm[a] = o.alarm[a] - 1
            if o.alarm[a] == 0 then f(o) end
          end
        end
      end
    end
  end
  if W.begin_step then run_event("begin_step") end
  run_event("step")
  if W.motion then
    for _, o in ipairs(W.all) do if not o.dead then W.motion(o) end end
  end
  if W.collide then W.collide() end
  run_event("end_step")
  for _, c in ipairs(classes) do sweep(lists[c]) end
  sweep(W.all)
end
local function lcg(s) return (s * 16807) % 2147483647 end
local function sign(v) if v > 0 then return 1 elseif v < 0 then return -1 else return 0 end end
local function int(v) return string.format("%d", v) end
local function str(v)
  if v == floor(v) then return string.format("%d", v) end
  return string.format("%.2f", v)
end
local function dist(x1, y1, x2, y2) local dx, dy = x2 - x1, y2 - y1; return sqrt(dx * dx + dy * dy) end

-- The built-in motion as the runtime keeps it: speed and direction beside
-- the horizontal and vertical speeds, near-integers snapped.
local DEG = pi / 180
local function snap(v)
  local r = floor(v + 0.5)
  if v - floor(v) == 0.5 and r % 2 == 1 then r = r - 1 end
  return math.abs(v - r) <= 1e-4 and r or v
end
local function reduce(d) return d - 360.0 * floor(d / 360.0) end
local function compute_direction(o)
  local d
  if o.hs ~= 0 then
    local t = atan(o.vs, o.hs) / DEG
    d = t > 0 and 360 - t or -t
  else
    d = o.vs > 0 and 270 or (o.vs < 0 and 90 or 0)
  end
  o.dir = reduce(snap(d))
  o.speed = snap(sqrt(o.hs * o.hs + o.vs * o.vs))
end
local function compute_hv(o)
  o.hs = snap(cos(o.dir * DEG) * o.speed)
  o.vs = snap(-sin(o.dir * DEG) * o.speed)
end
local function set_speed(o, v) if v ~= o.speed then o.speed = v; compute_hv(o) end end
local function set_dir(o, v) if v ~= o.dir then o.dir = reduce(v); compute_hv(o) end end
local function set_hs(o, v) if v ~= o.hs then o.hs = v; compute_direction(o) end end
local function set_vs(o, v) if v ~= o.vs then o.vs = v; compute_direction(o) end end
local function motion_set(o, d, s) set_dir(o, d); set_speed(o, s) end
local function new_motion(o) o.hs, o.vs, o.speed, o.dir, o.grav, o.gravdir, o.fric = 0, 0, 0, 0, 0, 270, 0 end
local function motion(o)
  if o.fric ~= 0 then
    local s = o.speed
    local n = s > 0 and s - o.fric or s + o.fric
    if (s > 0 and n < 0) or (s < 0 and n > 0) then set_speed(o, 0)
    elseif s ~= 0 then set_speed(o, n) end
  end
  if o.grav ~= 0 then
    o.hs = o.hs + cos(o.gravdir * DEG) * o.grav
    o.vs = o.vs - sin(o.gravdir * DEG) * o.grav
    compute_direction(o)
  end
  o.x = o.x + o.hs; o.y = o.y + o.vs
end

local programs = {}

programs[#programs + 1] = { "digger", 1000, function()
  local G = {}
  local ctrl, digger = {}, {}
  -- The ground as a map of cells, each holding its tile or nothing.
  local ground = {}
  local function tile_at(x, y)
    if x < 0 or y < 0 then return nil end
    return ground[(x // 16) * 1000 + y // 16]
  end
  ctrl.create = function()
    G.seed = 31; G.dug = 0; G.falls = 0; G.turns = 0; G.sx = 0
    for j = 6, 59 do
      for i = 0, 79 do
        G.seed = lcg(G.seed)
        if G.seed % 100 < 75 and not tile_at(i * 16 + 8, j * 16 + 8) then
          ground[i * 1000 + j] = { x = i * 16, y = j * 16, depth = 1000 }
        end
      end
    end
    for _ = 1, 40 do G.seed = lcg(G.seed); create(digger, 16 * (G.seed % 80) + 8, 8) end
  end
  local function remove(t) ground[(t.x // 16) * 1000 + t.y // 16] = nil end
  digger.create = function(o) o.s = G.seed; o.dir = 1 - 2 * (o.s % 2) end
  digger.step = function(o)
    local t = tile_at(o.x, o.y + 16)
    if not t then
      o.y = o.y + 16; G.falls = G.falls + 1
      if o.y > 960 then o.y = 8 end
    else
      o.s = lcg(o.s)
      if o.s % 5 == 0 then G.sx = G.sx + t.x + t.y; remove(t); G.dug = G.dug + 1
      else
        t = tile_at(o.x + o.dir * 16, o.y)
        if t and o.s % 3 == 0 then remove(t); G.dug = G.dug + 1
        elseif t or o.x + o.dir * 16 < 0 or o.x + o.dir * 16 > 1280 then o.dir = -o.dir; G.turns = G.turns + 1
        else o.x = o.x + o.dir * 16 end
      end
    end
  end
  return { ctrl, digger }, function()
    local sx = 0
    for _, o in ipairs(W.lists[digger]) do sx = sx + o.x + o.y end
    return int(G.dug) .. "/" .. int(G.falls) .. "/" .. int(G.turns) .. "/" .. int(G.sx) .. "/" .. int(sx)
  end
end }

programs[#programs + 1] = { "family", 2000, function()
  local G = {}
  local ctrl, enemy = {}, {}
  local grunt = setmetatable({}, { __index = enemy })
  local archer = setmetatable({}, { __index = enemy })
  local boss = setmetatable({}, { __index = grunt })
  local family = { enemy, grunt, archer, boss }
  local function family_count()
    local n = 0
    for _, c in ipairs(family) do n = n + count(c) end
    return n
  end
  ctrl.create = function(o) G.seed = 5; G.kills = 0; G.arrows = 0; G.rage = 0; G.made = 0; o.t = 0 end
  ctrl.step = function(o)
    o.t = o.t + 1
    while family_count() < 200 do
      G.seed = lcg(G.seed)
      local k = G.seed % 10
      G.made = G.made + 1
      if k < 6 then create(grunt, G.seed % 640, 0)
      elseif k < 9 then create(archer, G.seed % 640, 0)
      else create(boss, G.seed % 640, 0) end
    end
    if o.t % 5 == 0 then
      for _, c in ipairs(family) do
        for _, e in ipairs(W.lists[c]) do
          if not e.dead then
            e.hp = e.hp - (1 + e.s % 3)
            if e.hp <= 0 then e.cls.user2(e) end
          end
        end
      end
    end
  end
  enemy.create = function(o)
    o.s = G.seed; o.hp = 10; o.vx = 1 + o.s % 3
    if o.s % 2 ~= 0 then o.vx = -o.vx end
  end
  enemy.step = function(o)
    o.x = o.x + o.vx
    if o.x < 0 or o.x > 640 then o.vx = -o.vx end
    o.s = lcg(o.s)
    if o.s % 50 == 0 and o.hp < 10 then o.hp = o.hp + 1 end
  end
  enemy.user0 = function() G.arrows = G.arrows + 1 end
  enemy.user1 = function(o) G.rage = G.rage + 1; o.hp = o.hp + 5 end
  enemy.user2 = function(o) G.kills = G.kills + 1; destroy(o) end
  grunt.create = function(o) enemy.create(o); o.hp = 5 end
  grunt.step = function(o)
    enemy.step(o)
    o.y = o.y + 1
    if o.y > 480 then o.y = 0 end
  end
  archer.create = function(o) enemy.create(o); o.cool = o.s % 30 end
  archer.step = function(o)
    enemy.step(o)
    o.cool = o.cool - 1
    if o.cool <= 0 then o.cool = 30; archer.user0(o) end
  end
  archer.user0 = function(o) enemy.user0(o); G.arrows = G.arrows + 2 end
  boss.create = function(o) grunt.create(o); o.hp = 60 end
  boss.step = function(o)
    grunt.step(o)
    if o.hp < 50 then boss.user1(o) end
  end
  return { ctrl, enemy, grunt, archer, boss }, function()
    return int(G.kills) .. "/" .. int(G.arrows) .. "/" .. int(G.rage) .. "/" .. int(G.made)
  end
end }

programs[#programs + 1] = { "collide", 1000, function()
  local G = {}
  local ctrl, ball, coin = {}, {}, {}
  ctrl.create = function()
    G.seed = 7; G.touches = 0; G.coins = 0
    for _ = 1, 250 do G.seed = lcg(G.seed); create(ball, 8 + G.seed % 624, 8 + (G.seed // 624) % 464) end
    for _ = 1, 60 do G.seed = lcg(G.seed); create(coin, 8 + G.seed % 624, 8 + (G.seed // 624) % 464) end
  end
  ball.create = function(o)
    o.s = G.seed; o.hs = o.s % 5 - 2; o.vs = (o.s // 5) % 5 - 2; o.touches = 0; o.px = 0; o.py = 0
  end
  ball.step = function(o)
    if (o.x < 10 and o.hs < 0) or (o.x > 630 and o.hs > 0) then o.hs = -o.hs end
    if (o.y < 10 and o.vs < 0) or (o.y > 470 and o.vs > 0) then o.vs = -o.vs end
  end
  ball.end_step = function(o)
    if o.touches > 0 then
      G.touches = G.touches + o.touches
      if o.px ~= 0 then o.hs = 2 * sign(o.px) end
      if o.py ~= 0 then o.vs = 2 * sign(o.py) end
      o.touches = 0; o.px = 0; o.py = 0
    end
  end
  coin.create = function(o) o.hit = 0 end
  coin.end_step = function(o)
    if o.hit ~= 0 then
      o.hit = 0; o.x = (o.x * 7 + 13) % 624 + 8; o.y = (o.y * 5 + 29) % 464 + 8
    end
  end
  -- 16 x 16 boxes overlap when both distances are under 16; balls are put in
  -- cells of 32 pixels and each checks the cells around it.
  local function collide()
    local cells = {}
    local balls = W.lists[ball]
    for _, b in ipairs(balls) do
      local k = (b.x // 32) * 64 + b.y // 32
      local c = cells[k]
      if not c then c = {}; cells[k] = c end
      c[#c + 1] = b
    end
    for _, b in ipairs(balls) do
      local cx, cy = b.x // 32, b.y // 32
      for i = cx - 1, cx + 1 do
        for j = cy - 1, cy + 1 do
          local c = cells[i * 64 + j]
          if c then
            for _, o in ipairs(c) do
              if o ~= b and math.abs(o.x - b.x) < 16 and math.abs(o.y - b.y) < 16 then
                b.touches = b.touches + 1; b.px = b.px + sign(b.x - o.x); b.py = b.py + sign(b.y - o.y)
              end
            end
          end
        end
      end
    end
    for _, k in ipairs(W.lists[coin]) do
      local cx, cy = k.x // 32, k.y // 32
      for i = cx - 1, cx + 1 do
        for j = cy - 1, cy + 1 do
          local c = cells[i * 64 + j]
          if c then
            for _, o in ipairs(c) do
              if math.abs(o.x - k.x) < 16 and math.abs(o.y - k.y) < 16 then k.hit = 1; G.coins = G.coins + 1 end
            end
          end
        end
      end
    end
  end
  return { ctrl, ball, coin }, function()
    local sx = 0
    for _, b in ipairs(W.lists[ball]) do sx = sx + b.x * 3 + b.y end
    return int(G.touches) .. "/" .. int(G.coins) .. "/" .. int(sx)
  end, function(w)
    w.motion = function(o) if o.hs then o.x = o.x + o.hs; o.y = o.y + o.vs end end
    w.collide = collide
  end
end }

programs[#programs + 1] = { "waves", 2000, function()
  local G = {}
  local ctrl, foe, shot = {}, {}, {}
  ctrl.create = function(o)
    G.seed = 29; G.shots = 0; G.left = 0; G.waves = 0; G.turns = 0
    o.alarm[1] = 1
  end
  ctrl.alarms = { function(o)
    G.waves = G.waves + 1
    for _ = 1, 25 do G.seed = lcg(G.seed); create(foe, G.seed % 640, G.seed % 200) end
    o.alarm[1] = 40
  end }
  foe.create = function(o)
    o.s = G.seed; o.dir = o.s % 4
    o.alarm[1] = 10 + o.s % 20; o.alarm[2] = 5 + o.s % 30; o.alarm[3] = 200 + o.s % 100
  end
  foe.alarms = {
    function(o) o.s = lcg(o.s); o.dir = o.s % 4; G.turns = G.turns + 1; o.alarm[1] = 10 + o.s % 20 end,
    function(o)
      local b = create(shot, o.x, o.y)
      motion_set(b, o.s % 360, 3)
      G.shots = G.shots + 1; o.alarm[2] = 25
    end,
    function(o) G.left = G.left + 1; destroy(o) end,
  }
  foe.step = function(o)
    local d = o.dir
    if d == 0 then o.x = o.x + 1 elseif d == 1 then o.y = o.y + 1 elseif d == 2 then o.x = o.x - 1 else o.y = o.y - 1 end
  end
  shot.create = function(o) new_motion(o) end
  shot.step = function(o)
    if o.x < -10 or o.x > 650 or o.y < -10 or o.y > 490 then destroy(o) end
  end
  return { ctrl, foe, shot }, function()
    local sx = 0
    for _, o in ipairs(W.lists[foe]) do sx = sx + o.x + o.y end
    return int(G.waves) .. "/" .. int(G.shots) .. "/" .. int(G.left) .. "/" .. int(G.turns) .. "/" .. int(count(shot)) .. "/" .. int(sx)
  end, function(w) w.motion = function(o) if o.hs then motion(o) end end end
end }

local runs = tonumber(arg[1]) or 3
local only = arg[2]
for _, p in ipairs(programs) do
  local name, steps, make = p[1], p[2], p[3]
  if not only or only == name then
    local best, res = math.huge, nil
    for _ = 1, runs do
      local t0 = os.clock()
      local classes, result, setup = make()
      W = new_world(classes)
      if setup then setup(W) end
      create(classes[1], 0, 0)
      for _ = 1, steps do step_world() end
      best = math.min(best, os.clock() - t0)
      res = result()
    end
    print(string.format("%s %.6f %s", name, best, res))
  end
end
