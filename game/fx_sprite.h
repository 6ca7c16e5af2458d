// Effect sprites: a sprite that runs its own particle effect, described by a Lua spec (a ".lua" file or
// Lua text). The sprite keeps four emitter values up to date for the script ("dLocus", "dUp", "dRect",
// "dUser"), lets the script make child effects at positions relative to itself ("CreateFx") and is
// advanced by the effects' shared task (fx_sprite_task.h) in fixed steps once it has been drawn.
//
// Main thread only. Always held by shared pointers (the sprite tree, the play field's registry).
#pragma once

#include <lua.hpp>

#include <memory>

#include "core/base/math/vec.h"
#include "core/base/string.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "core/graphics2d/sprite.h"
#include "game/fx_emitters.h"

namespace TS50 {

class TFxSprite;
class TFxSpriteAnimTask;

// A new effect sprite of that layer running the effect file (none when empty), with the texture name
// published to its script as "dTexture" (when not empty), registered with the task given or, with null,
// the shared one. An effect file that fails to load leaves the effect finished (logged with its name).
// The caller positions it (SetPosition) and gives it a parent sprite or keeps it.
std::shared_ptr<TFxSprite> CreateFxSprite(int layer, const TString& spec, const TString& texture,
                                          TFxSpriteAnimTask* task = nullptr);

class TFxSprite : public TSprite {
 public:
  static TClassId ClassId();
  const char* GetClassName() const override { return "TFxSprite"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TSprite::IsKindOf(id); }
  ~TFxSprite() override;

  // Loads the effect file with the emitter members and "fSin" published, and registers the effect with the
  // task (null: the shared one). An empty name does nothing and answers true. A file that does not load
  // (or names a folder) is logged, marks the effect finished and is still registered, so the task's
  // next tick takes it out of its parent; false then.
  bool SetupScript(const TString& spec, TFxSpriteAnimTask* task, const TString& texture);
  // One simulation step of the particle system; nothing until the sprite has been drawn once.
  void Step(int ms);
  // Runs Lua text in the effect's script, as the effect's own (the play field's "ScriptGFX").
  void RunScript(const TString& code);

  // The translation of the sprite's own transform (parent coordinates).
  void SetPosition(const TVec2& position);
  // "dRect" and "dUser".
  void SetEmitterRect(const TVec2& first, const TVec2& second);
  void SetUserParams(const TVec4& values);
  // Added to every particle position when drawn; zero draws particle positions as screen positions.
  void SetParticleOrigin(const TVec3& origin) { particleOrigin_ = origin; }

  // The script called Done, Finish was called, or the effect file failed to load: the task drops the
  // effect and takes it out of its parent at its next tick, the play field drops its entry.
  bool IsFinished() const { return finished_ || particles_.IsDone(); }
  void Finish() { finished_ = true; }

  bool IsPositioned() const { return positioned_; }
  // The effect file loaded (empty until a load succeeded), and the part of its name before its first "/"
  // (the whole name when it has none), which prefixes the effect files of the children "CreateFx" makes.
  const TString& GetSpecName() const { return specName_; }
  const TString& GetSpecFolder() const { return specFolder_; }
  const TVec3& GetParticleOrigin() const { return particleOrigin_; }
  TLuaParticleSystem& GetParticleSystem() { return particles_; }

  // A child effect at position (relative to this sprite) of that layer, running folder + "/" + spec
  // when this effect has a spec folder; it joins this sprite's children in layer order. Null, logged,
  // where the sprite tree is as deep as effects may nest.
  std::shared_ptr<TFxSprite> CreateChild(const TVec2& position, int layer, const TString& spec);

  // Between children of negative layer and the others: the texture, then the particles. Takes the
  // emitter's screen position and up direction from the combined parameters.
  void DrawSelf(const TDrawParams& params) override;

 protected:
  explicit TFxSprite(int layer);

 private:
  friend std::shared_ptr<TFxSprite> CreateFxSprite(int, const TString&, const TString&, TFxSpriteAnimTask*);
  class TScriptScope;

  // The globals "CreateFx" (holding a weak reference to this sprite) and "gParent" (fx_sprite_lua.cpp).
  void BindScriptGlobals();
  void PublishTexture(const TString& texture);
  static int LuaCreateFx(lua_State* L);
  // The effect whose script runs now (load, step or RunScript), or null.
  static std::shared_ptr<TFxSprite> GetRunningEffect();

  TVec3 particleOrigin_;
  TEmitterLocus locus_;
  TEmitterUp up_;
  TEmitterRect rect_;
  TEmitterUserParams user_;
  // After the emitters, which it reads but does not own: it goes first.
  TLuaParticleSystem particles_;
  TString specName_;
  TString specFolder_;
  bool positioned_ = false;
  bool finished_ = false;
};

}  // namespace TS50
