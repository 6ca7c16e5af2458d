#include "game/fx_sprite.h"

#include <utility>

#include "core/app/script.h"
#include "core/base/log.h"
#include "game/fx_sprite_task.h"

namespace TS50 {

namespace {

// The effect whose script runs now; Lua's "CreateFx" serves it in the shared particle state, where the
// global names whichever effect bound it last.
std::weak_ptr<TFxSprite> gRunningEffect;

// Effects whose scripts make children while they load nest loads inside loads; one that makes itself
// would nest until the stack runs out.
constexpr int kMaxNestedLoads = 24;
int gNestedLoads = 0;
// And one that makes itself twice would nest 2^24 loads: the loads one outermost load may start are
// counted too.
constexpr int kMaxLoadsInOneLoad = 256;
int gLoadsInOutermost = 0;
// An effect that makes a child later, as it runs, deepens its tree a level each time: the walks over a
// sprite tree (drawing, bounds, hit tests, its destruction) recurse once a level.
constexpr int kMaxEffectNesting = 64;

}  // namespace

// Makes the effect's script the running one, for CreateFx and for the particle system's own globals,
// and gives both back to the outer effect at the end: child effects are loaded from inside their
// parent's script.
class TFxSprite::TScriptScope {
 public:
  explicit TScriptScope(TFxSprite& effect) : shared_(&effect.particles_), outer_(std::move(gRunningEffect)) {
    gRunningEffect = std::static_pointer_cast<TFxSprite>(effect.weak_from_this().lock());
  }
  ~TScriptScope() { gRunningEffect = std::move(outer_); }
  TScriptScope(const TScriptScope&) = delete;
  TScriptScope& operator=(const TScriptScope&) = delete;

 private:
  TLuaParticleSystem::TSharedScope shared_;
  std::weak_ptr<TFxSprite> outer_;
};

std::shared_ptr<TFxSprite> CreateFxSprite(int layer, const TString& spec, const TString& texture,
                                          TFxSpriteAnimTask* task) {
  // Making a particle system points the shared state's globals at it; the script running now keeps them.
  const TLuaParticleSystem::TSharedScope keep(nullptr);
  std::shared_ptr<TFxSprite> sprite(new TFxSprite(layer));
  sprite->BindScriptGlobals();
  const int slash = spec.Find('/');
  sprite->specFolder_ = slash >= 0 ? spec.Substring(0, slash) : spec;
  if (!spec.IsEmpty()) sprite->SetupScript(spec, task, texture);
  return sprite;
}

TClassId TFxSprite::ClassId() { return reinterpret_cast<TClassId>(&TFxSprite::ClassId); }

TFxSprite::TFxSprite(int layer) : TSprite(layer) {}

TFxSprite::~TFxSprite() = default;

std::shared_ptr<TFxSprite> TFxSprite::GetRunningEffect() { return gRunningEffect.lock(); }

bool TFxSprite::SetupScript(const TString& spec, TFxSpriteAnimTask* task, const TString& texture) {
  if (spec.IsEmpty()) return true;
  particles_.AddValueFunction("fSin", &FSin::Create);
  particles_.AddParticleSource("dLocus", &locus_);
  particles_.AddParticleSource("dUp", &up_);
  particles_.AddParticleSource("dRect", &rect_);
  particles_.AddParticleSource("dUser", &user_);
  if (!texture.IsEmpty()) PublishTexture(texture);
  // A name ending in "/" is a folder, as "CreateFx" without a spec makes; it would otherwise run as
  // Lua text, fail, and leave an effect that never finishes.
  bool loaded = spec.CharAt(spec.Length() - 1) != '/';
  if (gNestedLoads == 0) gLoadsInOutermost = 0;
  if (loaded && gNestedLoads == kMaxNestedLoads) {
    DebugLog(TString::Format("TFxSprite: the effect %s is made by %d effects loading inside each other", spec,
                             kMaxNestedLoads));
    loaded = false;
  }
  if (loaded && gLoadsInOutermost == kMaxLoadsInOneLoad) {
    DebugLog(TString::Format("TFxSprite: the effect %s is one of more than %d effects made while one loads", spec,
                             kMaxLoadsInOneLoad));
    loaded = false;
  }
  if (loaded) {
    const TScriptScope running(*this);
    ++gNestedLoads;
    ++gLoadsInOutermost;
    loaded = particles_.Load(spec);
    --gNestedLoads;
  }
  if (loaded) {
    specName_ = spec;
  } else {
    DebugLog(TString::Format("TFxSprite: the effect %s does not load; it is finished", spec));
    finished_ = true;
  }
  if (task == nullptr) task = TFxSpriteAnimTask::GetInstance();
  if (task != nullptr) {
    task->Register(std::static_pointer_cast<TFxSprite>(shared_from_this()));
  } else {
    DebugLog(TString::Format("TFxSprite: no task list to advance the effect %s", spec));
  }
  return loaded;
}

void TFxSprite::Step(int ms) {
  if (!positioned_) return;
  const TScriptScope running(*this);
  particles_.Update(ms);
}

void TFxSprite::RunScript(const TString& code) {
  const TScriptScope running(*this);
  particles_.GetScript()->DoLuaString(code);
}

void TFxSprite::SetPosition(const TVec2& position) { params_.transform[2] = TVec3(position.x, position.y, 1.0f); }

void TFxSprite::SetEmitterRect(const TVec2& first, const TVec2& second) { rect_.Set(first, second); }

void TFxSprite::SetUserParams(const TVec4& values) { user_.Set(values); }

void TFxSprite::DrawSelf(const TDrawParams& params) {
  const TMat3& transform = params.transform;
  locus_.Set(TVec2(transform[2].x, transform[2].y));
  // Where the sprite's local up (0, -1) points on screen.
  up_.Set(TVec2(-transform[1].x, -transform[1].y));
  positioned_ = true;
  TSprite::DrawSelf(params);
  particles_.Draw(&particleOrigin_);
}

std::shared_ptr<TFxSprite> TFxSprite::CreateChild(const TVec2& position, int layer, const TString& spec) {
  const TString childSpec = specFolder_.IsEmpty() ? spec : specFolder_ + "/" + spec;
  int level = 2;  // the child's
  for (const TSprite* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) ++level;
  if (level > kMaxEffectNesting) {
    DebugLog(TString::Format("CreateFx: effects nest at most %d deep; the effect %s is not made", kMaxEffectNesting,
                             childSpec));
    return nullptr;
  }
  std::shared_ptr<TFxSprite> child = CreateFxSprite(layer, childSpec, TString());
  child->SetPosition(position);
  AddChild(child);
  return child;
}

}  // namespace TS50
