-- A glint: one star that swells and shrinks over half a second, drawn in front of its parent effect.
pAge = Allocate(1)
SetNumParticles(1)
SetBlendMode(kBlendAdditiveAlpha)
local size = 10
if dTexture then
  SetTexture(dTexture)
  size = 1.5
end

pPosition:Init(dLocus)
pScale:Init(0)
pAge:Anim(pAge + fAge())
pScale:Anim(fSin(pAge / 500 * 3.1415927) * size)
Anim(fExpire(fLessEqual(500, pAge)))

local started = false
function Update(s)
  if not started then
    started = true
    CreateParticles(1)
  elseif GetParticleCount() == 0 then
    Done()
  end
end
