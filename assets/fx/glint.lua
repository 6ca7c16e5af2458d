-- A glint: one star that swells and shrinks over half a second, drawn in front of its parent effect. A
-- child effect is given no texture, so it names the star's picture itself (without one a particle is a
-- square of light).
pAge = Allocate(1)
SetNumParticles(1)
SetBlendMode(kBlendAdditiveAlpha)
SetTexture("images/fx/spark.png")
local size = 1

pPosition:Init(dLocus)
pScale:Init(0)
pColor:Init(Color(1, 0.9, 0.6, 0.8))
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
