// Effects: the render state that travels with drawn geometry. Each effect of a chain writes its
// state into the back end's pending state and the vertices are drawn once per effect, so a chain
// is a multi-pass effect.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/asset.h"
#include "core/base/string.h"
#include "core/render/render_types.h"
#include "core/render/vertex_array.h"

namespace TsProtoBuf {
class Effect;
}  // namespace TsProtoBuf

namespace TS50 {

class TRendererImpl;
class TRendererState;
class TTexture;

// The 3D effect classes that effect records name. They live above the renderer, so their creators
// reach the record factory through a table filled at start-up.
enum class TEffectRecordClass { kEffect3d, kToonShadingEffect, kInkingEffect };

class TEffect : public std::enable_shared_from_this<TEffect> {
 public:
  using TCreator = std::shared_ptr<TEffect> (*)();

  // Blend normal, no culling, colour and alpha writes on, no depth, alpha reference 1.
  TEffect() = default;
  // Copies every field, the dirty flag included, and shares the next effect with the source.
  TEffect(const TEffect& other);
  TEffect& operator=(const TEffect&) = delete;
  virtual ~TEffect() = default;

  static TClassId ClassId();
  virtual const char* GetTypeName() const { return "TEffect"; }
  virtual bool IsKindOf(TClassId id) const { return id == ClassId(); }

  virtual std::shared_ptr<TEffect> Clone() const;
  // Writes this effect's state into the back end's pending state. True: the renderer draws the
  // vertices through its draw cache; false: the effect draws them itself through Draw.
  virtual bool Apply(TRendererImpl& backEnd, TRendererState& state);
  virtual void Draw(TRendererState& state, int primitiveType, const TVertexArray& vertices, const uint16_t* indices,
                    int indexCount);
  // Whether this effect or a later one of the chain changed since the last question; clears
  // this effect's own flag.
  virtual bool IsDirty();
  // The 3D defaults: counter-clockwise culling, depth test and write; not marked dirty.
  virtual void SetDefaults();
  virtual std::shared_ptr<TTexture> GetTexture() const { return nullptr; }
  // Writes this effect's part of the record (a derived class adds its own part and calls its base's),
  // and the rest of the chain into the record's next pass.
  virtual void SaveToProto(TsProtoBuf::Effect& record) const;
  // Sets this effect's state from the record; an absent part reads as its defaults. A next pass in the
  // record becomes the next effect. Texture names are looked up beside the scene file named
  // sceneBaseName first.
  virtual void LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record);

  // A new effect of the class the record's parts name, loaded from the record; empty when the record
  // names no class, only a textured base (logged), or a 3D class with no creator registered (logged).
  static std::shared_ptr<TEffect> CreateFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record);
  // Installs the creator of a 3D effect class; a null creator removes it.
  static void RegisterRecordCreator(TEffectRecordClass recordClass, TCreator creator);

  // Also sets the alpha reference: 0 for opaque and copy, 1 for every other mode.
  void SetBlendMode(TBlendMode mode);
  void SetCullMode(TCullMode mode);
  void SetWriteColor(bool on);
  void SetWriteAlpha(bool on);
  void SetDepthTest(bool on);
  void SetDepthWrite(bool on);
  // 0 disables the alpha test.
  void SetAlphaRef(uint8_t reference);
  // The chain owns its later effects.
  void SetNext(std::shared_ptr<TEffect> next);

  TBlendMode GetBlendMode() const { return blendMode_; }
  TCullMode GetCullMode() const { return cullMode_; }
  bool GetWriteColor() const { return writeColor_; }
  bool GetWriteAlpha() const { return writeAlpha_; }
  bool GetDepthTest() const { return depthTest_; }
  bool GetDepthWrite() const { return depthWrite_; }
  uint8_t GetAlphaRef() const { return alphaRef_; }
  const std::shared_ptr<TEffect>& GetNext() const { return next_; }

 protected:
  // Stores value into field, marking the effect dirty when it changes.
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = value;
    dirty_ = true;
  }

 private:
  std::shared_ptr<TEffect> next_;
  TBlendMode blendMode_ = kBlendNormal;
  TCullMode cullMode_ = kCullNone;
  bool writeColor_ = true;
  bool writeAlpha_ = true;
  bool depthTest_ = false;
  bool depthWrite_ = false;
  uint8_t alphaRef_ = 1;
  bool dirty_ = false;
};

}  // namespace TS50
