#include "core/model3d/container_file.h"

#include "core/base/asset_manager.h"
#include "core/base/log.h"

namespace TS50 {
namespace {

// Cuts the text from the first occurrence of `mark` on.
void CutAt(TString* text, uint32_t mark) {
  const int position = text->Find(mark);
  if (position >= 0) *text = text->Substring(0, position);
}

void DropSuffix(TString* text, const char* suffix) {
  const TString ending(suffix);
  if (text->Length() >= ending.Length() && text->Substring(-ending.Length()) == ending) {
    *text = text->Substring(0, text->Length() - ending.Length());
  }
}

void LoadOrQueue(TContainerFile& container, bool loadNow) {
  if (!loadNow) {
    container.Load(false);
  } else if (container.GetLoadState() == TAssetLoadState::kNotLoaded) {
    container.LoadNow();
  }
}

}  // namespace

std::shared_ptr<TContainerFile> TContainerFile::Get(const TString& name, bool loadNow) {
  TAssetManager* assets = TAssetManager::GetInstance();
  if (assets != nullptr) {
    if (auto cached = AssetCast<TContainerFile>(assets->FindAsset(name))) {
      if (loadNow && cached->GetLoadState() == TAssetLoadState::kNotLoaded) cached->LoadNow();
      return cached;
    }
  }
  std::shared_ptr<TContainerFile> container;
  if (name.Find(".p3d", kReverse) >= 0) {
    container = std::make_shared<TP3dFile>(name);
  } else if (name.Find(".dae", kReverse) >= 0) {
    container = std::make_shared<TDaeFile>(name);
  } else {
    if (assets == nullptr) return nullptr;
    // Already made and loaded (or queued) by the asset manager: nothing more to start.
    return AssetCast<TContainerFile>(assets->LoadAsset(name, loadNow, false));
  }
  if (assets != nullptr) assets->RegisterAsset(name, container, false);
  LoadOrQueue(*container, loadNow);
  return container;
}

void TContainerFile::RegisterAssetKinds() {
  TAssetKind kind;
  kind.create = [](const TString& name) -> std::shared_ptr<TAsset> { return Get(name, false); };
  kind.findChild = [](const std::shared_ptr<TAsset>& container, const TString& child) -> std::shared_ptr<TAsset> {
    auto file = AssetCast<TContainerFile>(container);
    return file ? file->GetAsset(child) : nullptr;
  };
  TAssetManager::RegisterKind("p3d", kind);
  TAssetManager::RegisterKind("dae", kind);
}

TString TContainerFileImpl::GetBaseName() const {
  TString base = GetFileName();
  CutAt(&base, '?');
  CutAt(&base, '<');
  DropSuffix(&base, ".dae");
  DropSuffix(&base, ".p3d");
  return base;
}

std::shared_ptr<TAsset> TContainerFile::GetAsset(const TString&) { return nullptr; }

bool TContainerFileImpl::DoLoad() {
  DebugLog(TString::Format("%s: no %s loader is built in", fileName_, format_));
  SetLoadState(TAssetLoadState::kFailed);
  return false;
}

}  // namespace TS50
