// Particle effect scripts for the tests and the fuzz seeds: together they reach every particle function.
#pragma once

namespace TS50 {

// Offsets: pPosition 0, pUp 2, pScale 4, pColor 5, pFrame 9, then the script's own members.
constexpr const char* kSparks = R"(
RequireVelocity()
pLife = Allocate(1)
SetNumParticles(8)
pPosition:Init(Vec2(10, 20))
pVelocity:Init(f2dRadius(5))
pColor:Init(fHsl(Color(0, 0, 1, 1)))
pLife:Init(fOpenCycle(0, 40, 4))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity * 0.5)
pLife:Anim(pLife + fAge())
pColor:Anim(fAlpha(pColor, 1 - pLife / 200))
Anim(fExpire(fLessEqual(150, pLife)))
updates = 0
function Update(s)
  updates = updates + 1
  if updates <= 2 then CreateParticles(3) end
end
)";

// Does without RequireVelocity and moves its particles by subtracting a constant from pPosition.
// It also uses negation, division and indexing on particle members. The base of pSeed is asked for
// at run time, so the hand-built "newindex" value does not depend on a written-out offset.
constexpr const char* kSmoke = R"(
pAngle = Allocate(1)
pSeed = Allocate(2)
SetNumParticles(6)
pPosition:Init(fRange(Vec2(0, 0), Vec2(10, 10)))
pScale:Init(fPick(0.5, 1, 2))
pFrame:Init(fSelect(1, 5, 6, 7))
pAngle:Init(fClosedCycle(0, 90, 3))
pUp:Init(f2dRotation(pAngle / 90))
pSeed:Init(fVec(pAngle, 2))
pSeed:Anim(-pSeed)
pColor:Anim(Color(0.5, 0.5, 0.5, 1) * fFade(pAngle, 1, 90, 0))
pScale:Anim(pScale + pAngle / 90)
pPosition:Anim(pPosition - Vec2(1, 0))
pAngle:Anim(pPosition[2])
pFrame:Anim((pPosition + Vec2(0, 0))[1])
local seedBase = GetParticleMemberParts(pSeed)
Anim(CreateValue("newindex", { seedBase, 2, 9 }))
function Update(s) CreateParticles(2) end
)";

// Moves particles by their velocity under SetUpGravity. Each starts at the origin, and pScale
// carries its distance from there into the expiry test, which compares 5 with it; the pScale line
// therefore stands before that test. Update asks for half a particle per call, which exercises
// fractional counts.
constexpr const char* kFountain = R"(
RequireVelocity()
SetNumParticles(4)
pPosition:Init(Vec2(0, 0))
pVelocity:Init(Vec2(30, -40))
pUp:Init(fVec(0, -2))
Init(fDebug(pVelocity, 1.5))
SetUpGravity(100)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pScale:Anim(fDistance(pPosition, Vec2(0, 0)))
Anim(fExpire(fLess(5, pScale)))
function Update(s) CreateParticles(0.5) end
)";

}  // namespace TS50
