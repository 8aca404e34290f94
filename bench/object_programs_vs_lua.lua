-- The Lua side of bench_object_programs_vs_lua: the same games as a Lua
-- user would write them (classes of entities in lists stepped every frame,
-- dead ones swept at the end of the frame), each timed with os.clock (best
-- of the given number of runs) and printed as one line:
-- "<name> <seconds> <result>".
--   lua5.4 object_programs_vs_lua.lua [runs] [program name]
local floor, sqrt = math.floor, math.sqrt

local function new_world(classes)
  local w = { classes = classes, lists = {} }
  for i, c in ipairs(classes) do w.lists[c] = {}; c.index = i end
  return w
end
local W
local function create(cls, x, y)
  local o = { x = x, y = y, cls = cls, dead = false, alarm = { -1, -1 } }
  local l = W.lists[cls]; l[#l + 1] = o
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
  local best, bd = nil, 1e10
  for _, o in ipairs(W.lists[cls]) do
    if not o.dead then
      local dx, dy = o.x - x, o.y - y
      local d = dx * dx + dy * dy
      if d < bd then bd = d; best = o end
    end
  end
  return best
end
local function step_world()
  local classes, lists = W.classes, W.lists
  for a = 1, 2 do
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
  for _, c in ipairs(classes) do
    if c.step then
      local l = lists[c]
      for i = 1, #l do
        local o = l[i]
        if not o.dead then c.step(o) end
      end
    end
  end
  for _, c in ipairs(classes) do
    local l, j = lists[c], 0
    for i = 1, #l do
      local o = l[i]
      if not o.dead then j = j + 1; l[j] = o end
    end
    for i = #l, j + 1, -1 do l[i] = nil end
  end
end
local function lcg(s) return (s * 16807) % 2147483647 end
local function sign(v) if v > 0 then return 1 elseif v < 0 then return -1 else return 0 end end
local function int(v) return string.format("%d", v) end

local programs = {}

programs[#programs + 1] = { "shooter", 3000, function()
  local G = {}
  local ctrl, ship, bullet, enemy = {}, {}, {}, {}
  ctrl.create = function()
    G.seed = 1; G.kills = 0; G.shots = 0; G.escaped = 0; G.hudlen = 0
    create(ship, 320, 440)
    for _ = 1, 40 do
      G.seed = lcg(G.seed)
      create(enemy, 16 + G.seed % 608, 16 + (G.seed // 608) % 200)
    end
  end
  ctrl.step = function()
    while count(enemy) < 40 do
      G.seed = lcg(G.seed); create(enemy, 16 + G.seed % 608, 0)
    end
    local hud = "Score: " .. int(G.kills) .. "  Shots: " .. int(G.shots) .. "  Enemies: "
      .. int(count(enemy)) .. "  Bullets: " .. int(count(bullet))
    G.hudlen = G.hudlen + #hud
  end
  ship.create = function(o) o.t = 0 end
  ship.step = function(o)
    o.t = o.t + 1
    o.x = 320 + ((o.t * 7) % 560) - 280
    if o.t % 2 == 0 then G.shots = G.shots + 1; create(bullet, o.x, o.y - 16) end
  end
  bullet.step = function(o)
    o.y = o.y - 8
    if o.y < 0 then destroy(o); return end
    local e = nearest(enemy, o.x, o.y)
    if e then
      local dx, dy = e.x - o.x, e.y - o.y
      if sqrt(dx * dx + dy * dy) < 14 then
        e.hp = e.hp - 1
        if e.hp <= 0 then destroy(e); G.kills = G.kills + 1 end
        destroy(o)
      end
    end
  end
  enemy.create = function(o) o.hp = 3; G.seed = lcg(G.seed); o.dir = 1 - 2 * (G.seed % 2) end
  enemy.step = function(o)
    o.y = o.y + 1; o.x = o.x + o.dir * 2
    if o.x < 16 or o.x > 624 then o.dir = -o.dir end
    if o.y > 480 then G.escaped = G.escaped + 1; destroy(o) end
  end
  return { ctrl, ship, bullet, enemy }, function()
    return int(G.kills) .. "/" .. int(G.shots) .. "/" .. int(G.escaped) .. "/" .. int(G.hudlen)
  end
end }

programs[#programs + 1] = { "hud", 2000, function()
  local G = {}
  local ctrl, unit = {}, {}
  ctrl.create = function(o)
    G.seed = 11; G.log = {}; o.total = 0; G.score = 0
    for _ = 1, 50 do create(unit, 0, 0) end
  end
  ctrl.step = function(o)
    local parts = {}
    for _, u in ipairs(W.lists[unit]) do
      local pct = (u.hp * 100) // u.maxhp
      parts[#parts + 1] = u.name .. " HP " .. int(u.hp) .. "/" .. int(u.maxhp) .. " (" .. int(pct) .. "%) "
        .. string.rep("|", pct // 10) .. "#"
    end
    local hud = table.concat(parts)
    o.total = o.total + #hud
    if string.find(hud, "HP 0/", 1, true) then o.total = o.total + 1 end
    local lines = { "Score: " .. string.format("%8d", G.score) .. "#" }
    for i = 1, #G.log do lines[#lines + 1] = G.log[i] .. "#" end
    o.total = o.total + #table.concat(lines)
  end
  unit.create = function(o)
    G.seed = lcg(G.seed)
    o.name = "Unit" .. int(G.seed % 1000); o.maxhp = 50 + G.seed % 100; o.hp = o.maxhp
  end
  unit.step = function(o)
    G.seed = lcg(G.seed)
    if G.seed % 7 == 0 then
      local dmg = G.seed % 13
      o.hp = o.hp - dmg
      G.score = G.score + dmg * 10
      if o.hp < 0 then o.hp = o.maxhp end
      G.log[#G.log + 1] = o.name .. " took " .. int(dmg) .. " damage"
      if #G.log > 20 then table.remove(G.log, 1) end
    end
  end
  return { ctrl, unit }, function()
    local total = W.lists[ctrl][1].total
    return int(total) .. "/" .. int(#G.log) .. "/" .. int(G.score)
  end
end }

programs[#programs + 1] = { "walkers", 1500, function()
  local G = {}
  local ctrl, wall, walker = {}, {}, {}
  local solid = {}
  local function put_wall(i, j)
    create(wall, 16 * i + 8, 16 * j + 8)
    solid[i] = solid[i] or {}; solid[i][j] = true
  end
  -- whether a 16 x 16 box centred on (x, y) meets a wall tile
  local function meets(x, y)
    for i = (x - 8) // 16, (x + 7) // 16 do
      local col = solid[i]
      if col then for j = (y - 8) // 16, (y + 7) // 16 do if col[j] then return true end end end
    end
    return false
  end
  ctrl.create = function()
    G.seed = 21; G.turns = 0; G.jumps = 0
    for i = 0, 39 do put_wall(i, 29) end
    for j = 0, 28 do put_wall(0, j); put_wall(39, j) end
    for j = 8, 27, 3 do for i = 1, 38 do
      G.seed = lcg(G.seed)
      if G.seed % 3 == 0 then put_wall(i, j) end
    end end
    for _ = 1, 120 do
      G.seed = lcg(G.seed)
      create(walker, 16 * (1 + G.seed % 38) + 8, 16 * (1 + (G.seed // 38) % 5) + 8)
    end
  end
  walker.create = function(o) o.s = G.seed; o.vsp = 0; o.dir = 1 - 2 * (o.s % 2) end
  walker.step = function(o)
    o.vsp = o.vsp + 1; if o.vsp > 8 then o.vsp = 8 end
    if meets(o.x, o.y + o.vsp) then
      local sg = sign(o.vsp)
      while not meets(o.x, o.y + sg) do o.y = o.y + sg end
      if o.vsp > 0 then
        o.s = lcg(o.s)
        if o.s % 20 == 0 then o.vsp = -12; G.jumps = G.jumps + 1 else o.vsp = 0 end
      else o.vsp = 0 end
    else o.y = o.y + o.vsp end
    if meets(o.x + o.dir * 2, o.y) then o.dir = -o.dir; G.turns = G.turns + 1
    else o.x = o.x + o.dir * 2 end
  end
  return { ctrl, wall, walker }, function()
    local sx = 0
    for _, o in ipairs(W.lists[walker]) do sx = sx + o.x + o.y * 3 end
    return int(G.turns) .. "/" .. int(G.jumps) .. "/" .. int(sx)
  end
end }

programs[#programs + 1] = { "turrets", 300, function()
  local G = {}
  local ctrl, target, turret, shot = {}, {}, {}, {}
  ctrl.create = function()
    G.seed = 23; G.fired = 0; G.hits = 0
    G.target = create(target, 320, 240)
    for _ = 1, 300 do G.seed = lcg(G.seed); create(turret, G.seed % 640, (G.seed // 640) % 480) end
  end
  target.create = function(o) o.t = 0 end
  target.step = function(o) o.t = o.t + 1; o.x = 320 + (o.t * 3) % 200 - 100 end
  turret.create = function(o) o.s = G.seed; o.cool = o.s % 20 end
  turret.step = function(o)
    o.cool = o.cool - 1
    local tg = G.target
    if o.cool <= 0 and not tg.dead then
      local dx, dy = tg.x - o.x, tg.y - o.y
      local d = sqrt(dx * dx + dy * dy)
      local b = create(shot, o.x, o.y)
      b.vx = (tg.x - o.x) / d * 6; b.vy = (tg.y - o.y) / d * 6
      G.fired = G.fired + 1
      o.cool = 20
    end
  end
  shot.create = function(o) o.life = 60 end
  shot.step = function(o)
    o.x = o.x + o.vx; o.y = o.y + o.vy; o.life = o.life - 1
    local tg = G.target
    if math.abs(o.x - tg.x) < 8 and math.abs(o.y - tg.y) < 8 then G.hits = G.hits + 1; destroy(o)
    elseif o.life <= 0 then destroy(o) end
  end
  return { ctrl, target, turret, shot }, function()
    return int(G.fired) .. "/" .. int(G.hits) .. "/" .. int(count(shot))
  end
end }

local runs = tonumber(arg[1]) or 3
local only = arg[2]
for _, p in ipairs(programs) do
  local name, steps, make = p[1], p[2], p[3]
  if not only or only == name then
    local best, res = math.huge, nil
    for _ = 1, runs do
      local t0 = os.clock()
      local classes, result = make()
      W = new_world(classes)
      create(classes[1], 0, 0)
      for _ = 1, steps do step_world() end
      best = math.min(best, os.clock() - t0)
      res = result()
    end
    print(string.format("%s %.6f %s", name, best, res))
  end
end
