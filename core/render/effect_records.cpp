// Effects to and from scene-file effect records, and the factory that picks the class of a record.
#include "core/render/effect_records.h"

#include <array>
#include <atomic>

#include "core/base/log.h"
#include "core/base/scene_record.h"
#include "core/render/basic_effect.h"
#include "core/render/effect_2d.h"
#include "core/render/texture.h"

namespace TS50 {
namespace {

// Lies below every runtime range used here, so a value read as unknown is written back as 1.
constexpr int kUnknownRuntimeValue = -1;

// Runtime values 0..count-1 sit at file values firstFileValue.. ; everything else is the unknown value 1.
int RuntimeToFile(int value, int firstRuntimeValue, int count) {
  // File values start at 2 whatever the runtime range starts at. With first 0 and count 5, runtime
  // 4 becomes 6 and runtime 5 becomes 1; with first 1 and count 3, runtime 1 becomes 2.
  return value >= firstRuntimeValue && value < firstRuntimeValue + count ? value - firstRuntimeValue + 2 : 1;
}

// The inverse of RuntimeToFile inside the range. With first 1 and count 3, file value 4 gives 3,
// while 0, 1 and 5 all give -1.
int FileToRuntime(int fileValue, int firstRuntimeValue, int count) {
  return fileValue >= 2 && fileValue < 2 + count ? fileValue - 2 + firstRuntimeValue : kUnknownRuntimeValue;
}

using TCreatorTable = std::array<std::atomic<TEffect::TCreator>, 3>;

// The table is a local static, so it exists by the time of the first call, even one made while
// other globals are being initialised. Slots start null and are indexed by the TEffectRecordClass
// value, so the enumeration must stay within 0 to 2 unless the array grows with it.
TCreatorTable& Creators() {
  static TCreatorTable creators{};
  return creators;
}

const char* RecordPartName(TEffectRecordClass recordClass) {
  switch (recordClass) {
    case TEffectRecordClass::kEffect3d:
      return "effect3d";
    case TEffectRecordClass::kToonShadingEffect:
      return "toon_shading_effect";
    case TEffectRecordClass::kInkingEffect:
      return "inking_effect";
  }
  return "?";
}

std::shared_ptr<TEffect> CreateRegistered(TEffectRecordClass recordClass) {
  // Loaded once into a local, so the null test and the call below use the same pointer even if
  // RegisterRecordCreator changes the slot in between.
  const TEffect::TCreator creator = Creators()[static_cast<size_t>(recordClass)].load();
  if (creator == nullptr) {
    DebugLog(TString::Format("An %s effect was found in the p3d file, but no effect class is registered for it.",
                             RecordPartName(recordClass)));
    return nullptr;
  }
  return creator();
}

// The folder of a scene base name: the text before its last "/", or "" when it has none.
TString FolderOf(const TString& sceneBaseName) {
  // Searching backwards finds the last slash: "a/b/c" gives "a/b".
  const int slash = sceneBaseName.Find(static_cast<uint32_t>('/'), kReverse);
  return slash < 0 ? TString() : sceneBaseName.Substring(0, slash);
}

}  // namespace

TsProtoBuf::AbstractEffect::BlendMode BlendModeToProto(TBlendMode mode) {
  return static_cast<TsProtoBuf::AbstractEffect::BlendMode>(RuntimeToFile(mode, kBlendNormal, 5));
}

TBlendMode BlendModeFromProto(int fileValue) { return static_cast<TBlendMode>(FileToRuntime(fileValue, kBlendNormal, 5)); }

TsProtoBuf::AbstractEffect::CullMode CullModeToProto(TCullMode mode) {
  return static_cast<TsProtoBuf::AbstractEffect::CullMode>(RuntimeToFile(mode, kCullNone, 3));
}

TCullMode CullModeFromProto(int fileValue) { return static_cast<TCullMode>(FileToRuntime(fileValue, kCullNone, 3)); }

TsProtoBuf::BasicEffect::FilterMode FilterToProto(TTextureFilter filter) {
  return static_cast<TsProtoBuf::BasicEffect::FilterMode>(RuntimeToFile(filter, kFilterPoint, 2));
}

TTextureFilter FilterFromProto(int fileValue) {
  return static_cast<TTextureFilter>(FileToRuntime(fileValue, kFilterPoint, 2));
}

TsProtoBuf::BasicEffect::AddressMode AddressToProto(TTextureAddress address) {
  return static_cast<TsProtoBuf::BasicEffect::AddressMode>(RuntimeToFile(address, kAddressClamp, 3));
}

TTextureAddress AddressFromProto(int fileValue) {
  return static_cast<TTextureAddress>(FileToRuntime(fileValue, kAddressClamp, 3));
}

TsProtoBuf::Effect3d::ShadeMode ShadeModeToProto(int shadeMode) {
  return static_cast<TsProtoBuf::Effect3d::ShadeMode>(RuntimeToFile(shadeMode, kShadeFlat, 2));
}

int ShadeModeFromProto(int fileValue) { return FileToRuntime(fileValue, kShadeFlat, 2); }

void TEffect::SaveToProto(TsProtoBuf::Effect& record) const {
  // Asking for the mutable part creates it, so every record saved through here has an abstract
  // part, whatever the effect's class. CreateFromProto therefore cannot take that part alone as
  // proof of a plain TEffect.
  TsProtoBuf::AbstractEffect& part = *record.mutable_abstract_effect();
  part.set_depth_write(depthWrite_);
  part.set_depth_test(depthTest_);
  part.set_color_write(writeColor_);
  part.set_blend_mode(BlendModeToProto(blendMode_));
  part.set_cull_mode(CullModeToProto(cullMode_));
  // The call is virtual, so a later effect writes the parts of its own class into the nested
  // record. Without a next effect the field stays absent, which is how loading knows where the
  // chain ends.
  if (next_) next_->SaveToProto(*record.mutable_next());
}

void TEffect::LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) {
  // The alpha writes and the alpha reference are not in the record: they keep their constructed values.
  const TsProtoBuf::AbstractEffect& part = record.abstract_effect();
  Change(depthWrite_, part.depth_write());
  Change(depthTest_, part.depth_test());
  Change(writeColor_, part.color_write());
  // Goes to the field directly and not through SetBlendMode, which would also change the alpha
  // reference.
  Change(blendMode_, BlendModeFromProto(part.blend_mode()));
  Change(cullMode_, CullModeFromProto(part.cull_mode()));
  // CreateFromProto loads the nested record in turn, so the chain is rebuilt one level of
  // recursion per pass. If it returns empty, the chain ends here and any passes after that one are
  // dropped. A record without a next pass leaves the present next effect in place.
  if (record.has_next()) SetNext(CreateFromProto(sceneBaseName, record.next()));
}

// Tests the parts from the most specific class to the plainest, because saving a derived effect
// also writes its bases' parts. A 2D record holds effect2d, basic_effect and abstract_effect
// together; testing abstract_effect first would turn it into a plain TEffect.
std::shared_ptr<TEffect> TEffect::CreateFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) {
  std::shared_ptr<TEffect> effect;
  if (record.has_inking_effect()) {
    effect = CreateRegistered(TEffectRecordClass::kInkingEffect);
  } else if (record.has_toon_shading_effect()) {
    effect = CreateRegistered(TEffectRecordClass::kToonShadingEffect);
  } else if (record.has_effect3d()) {
    effect = CreateRegistered(TEffectRecordClass::kEffect3d);
  } else if (record.has_effect2d()) {
    effect = T2dEffect::Create();
  } else if (record.has_basic_effect()) {
    DebugLog("An un-subclassed TBasicEffect was found in the p3d file.  TBasicEffects cannot be instantiated.");
  } else if (record.has_abstract_effect()) {
    effect = std::make_shared<TEffect>();
  }
  // The virtual call lets the chosen class read its own part before its base's.
  if (effect) effect->LoadFromProto(sceneBaseName, record);
  return effect;
}

void TEffect::RegisterRecordCreator(TEffectRecordClass recordClass, TCreator creator) {
  // Registering a class again replaces its earlier creator; effects already made are not affected.
  Creators()[static_cast<size_t>(recordClass)].store(creator);
}

void TBasicEffect::SaveToProto(TsProtoBuf::Effect& record) const {
  TsProtoBuf::BasicEffect& part = *record.mutable_basic_effect();
  part.set_filter(FilterToProto(filter_));
  part.set_address_u(AddressToProto(addressU_));
  part.set_address_v(AddressToProto(addressV_));
  // The name is written only when a texture is set, so has_texture tells the two cases apart on
  // loading. The record copies the text, so the temporary string may go away after the call.
  if (texture_) part.set_texture(texture_->GetName().CStr());
  TEffect::SaveToProto(record);
}

void TBasicEffect::LoadFromProto(const TString& sceneBaseName, const TsProtoBuf::Effect& record) {
  const TsProtoBuf::BasicEffect& part = record.basic_effect();
  Change(filter_, FilterFromProto(part.filter()));
  Change(addressU_, AddressFromProto(part.address_u()));
  Change(addressV_, AddressFromProto(part.address_v()));
  if (part.has_texture()) {
    const TString name = RecordText(part.texture());
    // For scene "levels/town" and texture "wall.png" this asks for "levels/wall.png" first; the
    // bare name is tried only if that gives nothing. A record without a texture leaves the current
    // one set.
    std::shared_ptr<TTexture> texture = TTexture::Get(FolderOf(sceneBaseName) + "/" + name);
    SetTexture(texture ? std::move(texture) : TTexture::Get(name));
  }
  TEffect::LoadFromProto(sceneBaseName, record);
}

void T2dEffect::SaveToProto(TsProtoBuf::Effect& record) const {
  TBasicEffect::SaveToProto(record);
  // Creates an empty part whose presence alone is the mark that CreateFromProto tests before
  // basic_effect.
  record.mutable_effect2d();
}

}  // namespace TS50
