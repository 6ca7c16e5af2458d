-- A sparkle for a gem: small stars rise from around the effect's position and twinkle as they fade,
-- for three seconds, with a glint flashing in front of them. With a texture ("texture" of StrikeGFX,
-- seen here as dTexture) the stars use it; without one they are small squares of light.
RequireVelocity()
pAge = Allocate(1)
pPhase = Allocate(1)
SetNumParticles(48)
SetBlendMode(kBlendAdditiveAlpha)
local size = 3
if dTexture then
  SetTexture(dTexture)
  size = 0.5
end

pPosition:Init(dLocus + fRange(Vec2(-14, -10), Vec2(14, 10)))
pVelocity:Init(dUp * fRange(10, 28))
pScale:Init(fRange(size * 0.5, size))
pPhase:Init(fRange(0, 6.2831853))
pColor:Init(Color(1, 0.95, 0.7, 1))

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pPhase:Anim(pPhase + fAge() / 90)
-- The twinkle: a sine of the phase, over a fade across the star's 1.2 seconds.
pColor:Anim(fAlpha(pColor, (fSin(pPhase) * 0.5 + 0.5) * (1 - pAge / 1200)))
Anim(fExpire(fLessEqual(1200, pAge)))

CreateFx{ x = 0, y = -4, layer = 1, spec = "glint.lua" }

local starsDue = NewParticleGenerator()
local running = NewTimeout(3)
function Update(s)
  if running(s) then
    if GetParticleCount() == 0 then Done() end
  else
    CreateParticles(starsDue(24, s * 1000))
  end
end
