#include "core/graphics2d/asset_loader.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "core/base/asset.h"
#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/graphics2d/texture_atlas.h"

namespace TS50 {

class TAssetLoaderImpl {
 public:
  // Prefix -> options.
  std::map<TString, TString> flags;
  // Index keys, each possibly followed by its options.
  std::set<TString> loadSet;
  std::set<TString> atlasSet;
  std::vector<std::shared_ptr<TTextureAtlas>> atlases;
  std::vector<std::shared_ptr<TAsset>> heldAssets;
  // Open atlas blocks; an unmatched close makes it negative, which also counts as open.
  int atlasDepth = 0;
  TString atlasName;

  // The name with the options of every flag prefix that applies to it: walking back from the name's
  // place among the prefixes while they are prefixes of it (a prefix equal to the name does not
  // apply; the walk ends at the first one that is not a prefix).
  TString ApplyFlags(const TString& key) const;
};

namespace {

// A name set's animation descriptions keep their sheet images (and whatever else starts with the
// description's base name) out of the set.
void DropXmlCompanions(std::set<TString>& names) {
  for (auto it = names.begin(); it != names.end(); ++it) {
    const TString& name = *it;
    if (!std::string_view(name.CStr()).ends_with(".xml")) continue;
    const TString base = name.Substring(0, name.Length() - 4);
    auto other = names.lower_bound(base);
    while (other != names.end() && other->StartsWith(base)) {
      if (other == it)
        ++other;
      else
        other = names.erase(other);
    }
  }
}

}  // namespace

TString TAssetLoaderImpl::ApplyFlags(const TString& key) const {
  TString name = key;
  auto it = flags.lower_bound(key);
  while (it != flags.begin()) {
    --it;
    if (!key.StartsWith(it->first)) break;
    name += name.Find('?') >= 0 ? "," : "?";
    name += it->second;
  }
  return name;
}

TAssetLoader::TAssetLoader() : impl_(std::make_unique<TAssetLoaderImpl>()) {}

TAssetLoader::~TAssetLoader() = default;

TString TAssetLoader::FindNextFile(const TString& prefix, const TString& previous, bool recurse) {
  TString key = previous;
  return FindNextAssetFile(prefix, key, recurse) ? key : TString();
}

TString TAssetLoader::GetNextFile(const TString& prefix, const TString& previous, bool recurse) {
  return FindNextFile(prefix, previous, recurse);
}

int TAssetLoader::AddFiles(const TString& name, bool exclude, bool recurse) {
  TAssetLoaderImpl& impl = *impl_;
  std::set<TString>& names = impl.atlasDepth != 0 ? impl.atlasSet : impl.loadSet;
  TString cursor;
  for (;;) {
    const TString key = FindNextFile(name, cursor, recurse);
    if (key.IsEmpty()) break;
    if (exclude)
      names.erase(key);
    else if (!names.contains(key))
      names.insert(impl.ApplyFlags(key));
    cursor = key;
  }
  return 0;
}

void TAssetLoader::SetFlags(const TString& prefix, const TString& options) { impl_->flags[prefix] = options; }

void TAssetLoader::StartAtlas(const TString& name) {
  TAssetLoaderImpl& impl = *impl_;
  ++impl.atlasDepth;
  if (name.NotEmpty() && impl.atlasName.IsEmpty()) impl.atlasName = name;
}

void TAssetLoader::EndAtlas() {
  TAssetLoaderImpl& impl = *impl_;
  if (--impl.atlasDepth != 0) return;
  DropXmlCompanions(impl.atlasSet);
  if (impl.atlasSet.empty()) {
    // An empty outermost block leaves no name behind for the next one.
    impl.atlasName = TString();
    return;
  }
  std::shared_ptr<TTextureAtlas> atlas = TTextureAtlas::Create(impl.atlasName);
  impl.atlases.push_back(atlas);
  for (const TString& name : impl.atlasSet) atlas->AddFile(name);
  impl.atlasSet.clear();
  atlas->Load(false);
  impl.atlasName = TString();
}

void TAssetLoader::Start() {
  TAssetLoaderImpl& impl = *impl_;
  // Every level left open (a Lua error inside an AsAtlas block) is closed, so its names are packed.
  while (impl.atlasDepth > 0) EndAtlas();
  if (impl.atlasDepth < 0) {
    // Closes past the outermost one: one more close ends at 0 and builds what was collected since.
    impl.atlasDepth = 1;
    EndAtlas();
  }
  if (impl.loadSet.empty()) return;
  DropXmlCompanions(impl.loadSet);
  TAssetManager* manager = TAssetManager::GetInstance();
  for (const TString& name : impl.loadSet) {
    std::shared_ptr<TAsset> asset = manager ? manager->LoadAsset(name, false, false) : nullptr;
    if (asset)
      impl.heldAssets.push_back(std::move(asset));
    else
      DebugLog(TString::Format("TAssetLoader Failed to load %s", name));
  }
  impl.loadSet.clear();
}

std::vector<TString> TAssetLoader::GetCollectedNames() const {
  return std::vector<TString>(impl_->loadSet.begin(), impl_->loadSet.end());
}

bool TAssetLoader::IsLoaded() const {
  const auto settled = [](const auto& asset) { return asset->GetLoadState() != TAssetLoadState::kNotLoaded; };
  return std::all_of(impl_->heldAssets.begin(), impl_->heldAssets.end(), settled) &&
         std::all_of(impl_->atlases.begin(), impl_->atlases.end(), settled);
}

size_t TAssetLoader::GetHeldAssetCount() const { return impl_->heldAssets.size(); }

size_t TAssetLoader::GetAtlasCount() const { return impl_->atlases.size(); }

}  // namespace TS50
