/*
 * Turns sound names into shared assets and assets into playing voices. Get parses the name, asks
 * the asset cache, resolves the file and registers a new sound before loading it; DoLoad makes the
 * data source. Play and GetDuration load a sound on demand, and Play hands the new voice to the
 * sound manager, whose tick refills it.
 */
#include "core/sound/sound.h"

#include "core/base/asset_manager.h"
#include "core/base/log.h"
#include "core/sound/sound_data_source.h"
#include "core/sound/sound_instance.h"
#include "core/sound/sound_manager.h"

namespace TS50 {

TSoundName ParseSoundName(const TString& name) {
  TSoundName parsed;
  const int question = name.Find(static_cast<uint32_t>('?'));
  if (question < 0) {
    parsed.file = name;
    return parsed;
  }
  // For "music/theme?group=1&inmemory" the "?" is at 11, so the file is "music/theme". The options
  // keep the "?", so "group=" ends at 7, where ToInt reads 1.
  parsed.file = name.Substring(0, question);
  const TString options = name.Substring(question);
  const int group = options.Find("group=", kAfterMatch);
  if (group >= 0) parsed.group = options.ToInt(group);
  parsed.inMemory = options.Find("inmemory") >= 0;
  return parsed;
}

std::shared_ptr<TSound> TSound::Get(const TString& name, bool loadNow, TFailureReport report) {
  if (name.IsEmpty()) return nullptr;
  const TSoundName parsed = ParseSoundName(name);
  TAssetManager* assets = TAssetManager::GetInstance();
  if (assets != nullptr) {
    // What the cache holds under a sound's own name is that sound; anything else is not reused.
    if (auto cached = AssetCast<TSound>(assets->FindAsset(name))) return cached;
  }
  const TString file = TSoundDataSourceBuilder::FindSoundFile(parsed.file);
  if (file.IsEmpty()) return nullptr;
  auto sound = std::make_shared<TSound>(file, parsed.group, parsed.inMemory);
  sound->failureLogged_ = report == TFailureReport::kLogged;
  // Registered before the load, so that a second Get for the name finds this sound while its load
  // is still queued. Names that differ only in their options are separate assets.
  if (assets != nullptr) assets->RegisterAsset(name, sound, false);
  sound->Load(loadNow);
  return sound;
}

void TSound::RegisterAssetKinds() {
  TAssetKind kind;
  kind.create = [](const TString& name) -> std::shared_ptr<TAsset> { return Get(name, false); };
  TAssetManager::RegisterKind("ogg", kind);
  TAssetManager::RegisterKind("spx", kind);
}

TSound::TSound(const TString& fileName, int group, bool inMemory)
    : group_(group), name_(fileName), inMemory_(inMemory) {}

TSound::~TSound() = default;

bool TSound::DoLoad() {
  source_ = TSoundDataSourceBuilder::CreateDataSource(name_, !inMemory_);
  if (source_) {
    // source_ is assigned before the state turns to loaded, so that code which goes by the state
    // finds the source in place.
    SetLoadState(TAssetLoadState::kLoaded);
    return true;
  }
  if (failureLogged_) DebugLog(TString::Format("TSound Loader: %s %s", name_, SoundFileProblem(name_)));
  SetLoadState(TAssetLoadState::kFailed);
  return false;
}

float TSound::GetDuration() {
  if (GetLoadState() == TAssetLoadState::kNotLoaded && !source_) LoadNow();
  if (GetLoadState() == TAssetLoadState::kFailed || !source_) return 0;
  return source_->GetDuration();
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop, float fadeIn) {
  if (GetLoadState() == TAssetLoadState::kNotLoaded) LoadNow();
  if (GetLoadState() == TAssetLoadState::kFailed) return nullptr;
  auto instance = std::make_shared<TSoundInstance>(std::static_pointer_cast<TSound>(GetPtr()), loop);
  instance->BindData();
  TSoundManager* manager = TSoundManager::GetInstance();
  instance->SetVolume(manager != nullptr ? manager->GetEffectiveVolume(group_) : 1.0f);
  instance->Play(fadeIn);
  // Play has only armed the voice: it is heard once the manager's tick has filled its buffer.
  if (manager != nullptr) manager->AddInstance(instance);
  return instance;
}

}  // namespace TS50
