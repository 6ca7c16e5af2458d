-- The library every particle script runs with: blend-mode constants, the metatables that turn
-- expressions over members and values into value trees, the compile driver, and a few utilities.

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

ValueMT = {}

function CreateValue(name, args)
  return setmetatable({ cmd = name, params = args }, ValueMT)
end

-- The arithmetic and comparison operators build calls of the particle functions of the same name.
local function AddOperators(mt)
  mt.__lt = function(a, b) return CreateValue("lt", { a, b }) end
  mt.__le = function(a, b) return CreateValue("le", { a, b }) end
  mt.__add = function(a, b) return CreateValue("add", { a, b }) end
  mt.__sub = function(a, b) return CreateValue("sub", { a, b }) end
  mt.__div = function(a, b) return CreateValue("div", { a, b }) end
  mt.__mul = function(a, b) return CreateValue("mul", { a, b }) end
  mt.__unm = function(a) return CreateValue("unm", { a }) end
end

AddOperators(ValueMT)
ValueMT.__index = function(value, key)
  if type(key) == "number" then
    return CreateValue("vindex", { value, key })
  end
  return ValueMT[key]
end

AddOperators(ParticleMemberMT)
ParticleMemberMT.__index = function(member, key)
  if type(key) == "number" then
    local base = GetParticleMemberParts(member)
    return CreateValue("index", { base, key })
  end
  return ParticleMemberMT[key]
end

function ParticleMemberMT.Init(member, v)
  local base, size = GetParticleMemberParts(member)
  CompileParameters({ CreateValue("assign", { v, base, size }) })
  AccumulateInitStream()
end

function ParticleMemberMT.Anim(member, v)
  local base, size = GetParticleMemberParts(member)
  CompileParameters({ CreateValue("assign", { v, base, size }) })
  AccumulateAnimStream()
end

function fGreater(a, b) return fLess(b, a) end
function fGreaterEqual(a, b) return fLessEqual(b, a) end

function Init(statement)
  CompileParameters({ statement })
  AccumulateInitStream()
end

function Anim(statement)
  CompileParameters({ statement })
  AccumulateAnimStream()
end

-- Compiles each value onto the compile stream; the widths of their results, in order.
function CompileParameters(t)
  local sizes = {}
  for i = 1, #t do
    sizes[i] = CompileParam(t[i])
  end
  return sizes
end

function Spawn(num)
  CreateParticles(num)
  Create()
end

function Value(x) return setmetatable({ x }, ValueMT) end
function Vec2(x, y) return setmetatable({ x, y }, ValueMT) end
function Vec3(x, y, z) return setmetatable({ x, y, z }, ValueMT) end
function Color(r, g, b, a) return setmetatable({ r, g, b, a }, ValueMT) end

function SetBlendMode(mode) SetRendererOption1(kBlendMode, mode) end
function SetTexture(texture) _SetTexture(texture) end

-- A closure (particlesPerSecond, ms) that answers how many particles are due, carrying the rest.
function NewParticleGenerator()
  local accumulator = 0
  local generator = function(pps, ms)
    accumulator = accumulator + ms
    local n = math.floor(accumulator / 1000 * pps)
    accumulator = accumulator - math.floor(n * 1000 / pps)
    return n
  end
  ParticlesPerSecond = generator
  return generator
end

-- A closure (seconds) that answers true once the duration has run out.
function NewTimeout(seconds)
  local duration = seconds
  return function(s)
    if duration < 0 then return true end
    duration = duration - s
    return false
  end
end

function RequireVelocity()
  if pVelocity == nil then
    pVelocity = Allocate(2)
  end
end

function SetUpGravity(accel)
  RequireVelocity()
  pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update()
end

-- Hooks of the effect editor: outside it they hand back their defaults.
function GUI_Slider(default) return default end
function GUI_Texture(default) return default end
function GUI_Select(default) return default end
function GUI_PickTexture(default) return default end
function GUI_ColorPick(r, g, b, a) return r, g, b, a end
function GUI_Graph(t) return t end
