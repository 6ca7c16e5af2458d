#include "core/graphics2d/texture_atlas.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

#include "core/base/asset_manager.h"
#include "core/base/asset_names.h"
#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/graphics2d/animated_texture.h"
#include "core/render/proxy_texture.h"
#include "core/render/renderer_lock.h"
#include "core/render/surface_texture.h"

namespace TS50 {

namespace {

constexpr int kMaxPage = TTexture::GetMaxSize();
constexpr auto kPageRetryLogAfter = std::chrono::seconds(1);

// The abort test: the loader has been asked to stop (shut-down).
bool IsBuildAborted() {
  const TLoader* loader = TLoader::GetInstance();
  return loader && loader->IsStopRequested();
}

// The loader gave up device work of the build for a display change: what that work made may be
// incomplete, and the loader runs the build again afterwards.
bool DeviceWorkGaveUp() {
  const TLoader* loader = TLoader::GetInstance();
  return loader && loader->HasCurrentItemGivenUp();
}

// Runs a pending source's load on this thread (the loader's own: a waiting load would only queue it).
// False when the build gave up its device work for a display change: the source is left pending, to
// be loaded again, whole, when the build goes on.
bool LoadOnThisThread(TAsset& asset) {
  if (asset.GetLoadState() == TAssetLoadState::kNotLoaded) {
    // A failed source is marked so, or every size query would queue its load again.
    asset.SetLoadState(asset.DoLoad() ? TAssetLoadState::kLoaded : TAssetLoadState::kFailed);
  }
  if (!DeviceWorkGaveUp()) return true;
  asset.SetLoadState(TAssetLoadState::kNotLoaded);
  return false;
}

void ReleaseOnMainThread(const std::shared_ptr<TAsset>& asset) {
  if (TAssetManager* manager = TAssetManager::GetInstance()) manager->ReleaseOnMainThread(asset);
}

TString AtlasAddressName(const TTextureAtlas* atlas) {
  return TString::Printf("atlas:%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(atlas)));
}

TString ProxyName(const TString& name) { return RemoveAssetOptions(name, "slow,proxyload"); }

}  // namespace

bool TTextureImageInfo::IsValid() {
  const int width = source ? source->GetWidth() : 0;
  const int height = source ? source->GetHeight() : 0;
  TRect& r = sourceRect;
  if (r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height) return true;
  DebugLog(TString::Format("Bad TTextureInfo [%s] sourceRect[%d,%d][%d,%d] sourceTexture %d,%d", name, r.left, r.top,
                           r.right, r.bottom, width, height));
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  return false;
}

TTextureAtlasData::~TTextureAtlasData() {
  TMutexLock lock(atlasLock);
  for (TTextureImageInfo* info : imageInfos) delete info;
  for (auto& [duplicate, first] : duplicates) delete duplicate;
  imageInfos.clear();
  duplicates.clear();
  pageCopies.clear();
}

void TTextureAtlasData::AdvanceSteps(int step, int margin) {
  if (doneSteps.load() < totalSteps.load() - margin) doneSteps += step;
}

bool TTextureAtlasData::Process() {
  TMutexLock lock(atlasLock);
  BuildTextures();
  if (IsBuildAborted()) {
    DebugLog("TTextureAtlasData::Process: Error! Aborting the build!");
    return false;
  }
  if (DeviceWorkGaveUp()) return false;
  while (!imageInfos.empty()) {
    BuildPage();
    AdvanceSteps(2, 3);
    if (IsBuildAborted()) {
      DebugLog("TTextureAtlasData::Process: Error! Aborting the build!");
      return false;
    }
    if (DeviceWorkGaveUp()) return false;
  }
  while (!framedAnimations.empty()) {
    std::shared_ptr<TAnimatedTexture> animation = std::move(framedAnimations.front());
    framedAnimations.pop_front();
    animation->LoadFrameImages();
    const TAnimatedTextureData& data = animation->GetAnimationData();
    bool hasFrameTextures = !data.frameTextures.empty();
    for (const auto& frame : data.frameTextures) hasFrameTextures = hasFrameTextures && frame != nullptr;
    // Its frames live on the pages now; the asset cache finds them without the animation.
    if (hasFrameTextures)
      ReleaseOnMainThread(animation);
    else
      keptAnimations.push_back(std::move(animation));
    if (IsBuildAborted()) return false;
  }
  doneSteps = totalSteps.load();
  return true;
}

void TTextureAtlasData::BuildTextures() {
  while (!pendingTextures.empty()) {
    if (!LoadOnThisThread(*pendingTextures.front())) return;
    std::shared_ptr<TTexture> texture = std::move(pendingTextures.front());
    pendingTextures.pop_front();
    auto* info = new TTextureImageInfo;
    info->width = texture->GetWidth();
    info->height = texture->GetHeight();
    info->name = texture->GetName();
    info->noRotate = texture->IsNoRotate();
    info->source = std::move(texture);
    imageInfos.push_back(info);
    if (IsBuildAborted()) {
      DebugLog("TTextureAtlasData::BuildTextures: Aborting the build!");
      return;
    }
  }

  while (!pendingAnimations.empty()) {
    const std::shared_ptr<TAnimatedTexture>& animation = pendingAnimations.front();
    if (!LoadOnThisThread(*animation)) return;
    const std::shared_ptr<TTexture> sheet = animation->GetAnimationData().sheet;
    // Without a sheet (its frames came from an earlier atlas's proxies) there is nothing to pack.
    if (animation->GetLoadState() == TAssetLoadState::kLoaded && sheet) {
      const int frameCount = animation->GetFrameCount();
      totalSteps += frameCount - 1;
      const TString base = StripAssetOptions(animation->GetName());
      std::map<std::tuple<int, int, int, int>, TTextureImageInfo*> firstBySourceRect;
      for (int f = 0; f < frameCount; ++f) {
        animation->SetFrame(f);
        auto* info = new TTextureImageInfo;
        info->width = animation->GetWidth();
        info->height = animation->GetHeight();
        info->sourceRect = animation->GetFrameSourceRect(f);
        info->source = sheet;
        info->noRotate = animation->IsNoRotate();
        info->name = TString::Format("%s[%d]", base, f);
        info->IsValid();
        const TRect& r = info->sourceRect;
        auto [first, inserted] = firstBySourceRect.try_emplace(std::tuple(r.left, r.top, r.right, r.bottom), info);
        if (inserted)
          imageInfos.push_back(info);
        else
          duplicates.emplace_back(info, first->second);
      }
    }
    framedAnimations.push_back(animation);
    pendingAnimations.pop_front();
    AdvanceSteps(1, 2);
    if (IsBuildAborted()) {
      DebugLog("TTextureAtlasData::BuildTextures: Aborting the build (second loop)!");
      return;
    }
  }
}

void TTextureAtlasData::DropUnplaceable() {
  std::erase_if(imageInfos, [this](TTextureImageInfo* info) {
    const int w = info->width, h = info->height;
    if (w >= 0 && h >= 0 && w <= kMaxPage && h <= kMaxPage) return false;
    DebugLog(TString::Format("TTextureAtlasData::BuildPage: dropping %s (%dx%d): it does not fit on a %dx%d page",
                             info->name, w, h, kMaxPage, kMaxPage));
    std::erase_if(duplicates, [info](const auto& pair) {
      if (pair.second != info) return false;
      delete pair.first;
      return true;
    });
    delete info;
    return true;
  });
}

std::shared_ptr<TSurfaceTexture> TTextureAtlasData::CreatePage(int width, int height) {
  const auto start = std::chrono::steady_clock::now();
  bool logged = false;
  for (;;) {
    if (auto page = TSurfaceTexture::Create(width, height, true, kTextureDefault, true, true)) return page;
    if (IsBuildAborted() || DeviceWorkGaveUp()) return nullptr;
    if (!logged && std::chrono::steady_clock::now() - start >= kPageRetryLogAfter) {
      DebugLog(TString::Format("TTextureAtlasData::BuildPage: still retrying to create a %dx%d page", width, height));
      logged = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TTextureAtlasData::BuildPage() {
  if (!fillingPage_) {
    DropUnplaceable();
    if (imageInfos.empty()) return;

    std::vector<TImageInfo*> packing(imageInfos.begin(), imageInfos.end());
    const TPagePacking packed = PackPage(packing, kMaxPage, IsBuildAborted);
    if (packed.aborted) return;
    for (size_t i = 0; i < packing.size(); ++i) imageInfos[i] = static_cast<TTextureImageInfo*>(packing[i]);
    AdvanceSteps(1, 2);

    fillingPage_ = CreatePage(packed.width, packed.height);
    if (!fillingPage_) return;
    TRendererLock lock;  // a reset restores the pages under it
    pages.push_back(fillingPage_);  // made cleared
    fillingCount_ = static_cast<size_t>(packed.placed);
  }

  // A page whose filling gave up is filled again from its first info: the display change that made
  // it give up may have blanked it since.
  bool everyInfoCopied = true;
  for (size_t i = 0; i < fillingCount_; ++i) {
    everyInfoCopied = PlaceInfo(*imageInfos[i], fillingPage_) && everyInfoCopied;
    AdvanceSteps(1, 1);
    if (IsBuildAborted() || DeviceWorkGaveUp()) return;
  }
  // A copy with an entry missing would blank that entry at every later reset; without a copy the page
  // comes back blank only where the device restores it so.
  if (everyInfoCopied) {
    KeepPageCopy(*fillingPage_);
  } else {
    DebugLog(TString::Format("TTextureAtlasData::BuildPage: page %d is not kept for device resets: an entry on it "
                             "could not be copied",
                             static_cast<int>(pages.size()) - 1));
    TRendererLock lock;
    pageCopies.emplace_back();
  }
  for (size_t i = 0; i < fillingCount_; ++i) delete imageInfos[i];
  imageInfos.erase(imageInfos.begin(), imageInfos.begin() + static_cast<ptrdiff_t>(fillingCount_));
  fillingPage_.reset();
  fillingCount_ = 0;
}

bool TTextureAtlasData::PlaceInfo(TTextureImageInfo& info, const std::shared_ptr<TSurfaceTexture>& page) {
  info.IsValid();
  TRect source = info.sourceRect;
  if (source.right == 0) source = TRect(0, 0, info.width, info.height);
  const bool copied = source.IsEmpty() || CopySource(info, source, page);
  if (!info.proxied) MakeProxies(info, page);
  return copied;
}

bool TTextureAtlasData::CopySource(const TTextureImageInfo& info, const TRect& source,
                                   const std::shared_ptr<TSurfaceTexture>& page) {
  TTexture& texture = *info.source;
  // A device reset since the source loaded (a build that gave up for a display change, run again)
  // emptied a source that keeps no pixels of its own and only queued its reload, behind this build:
  // it is loaded here first. One loaded yet without pixels (loaded while the device was lost) is
  // loaded once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!LoadOnThisThread(texture)) return false;
    // A source whose file cannot be read has no pixels to copy; its load said why.
    if (texture.GetLoadState() != TAssetLoadState::kLoaded) return true;
    bool copied = false;
    if (!info.rotated) {
      copied = texture.CopyTo(info.rect.left, info.rect.top, &source, page);
    } else {
      TRendererLock lock;
      copied = CopyPixelsRotated(TPoint(info.rect.left, info.rect.top), *page, source, texture);
    }
    if (copied || DeviceWorkGaveUp()) return copied;
    texture.SetLoadState(TAssetLoadState::kNotLoaded);
  }
  DebugLog(TString::Format("TTextureAtlasData::BuildPage: the pixels of %s could not be copied", info.name));
  return false;
}

void TTextureAtlasData::MakeProxies(TTextureImageInfo& info, const std::shared_ptr<TSurfaceTexture>& page) {
  info.proxied = true;
  if (auto proxy = TProxyTexture::Create(ProxyName(info.name), info.rect, page, info.rotated))
    proxies.push_back(std::move(proxy));
  std::erase_if(duplicates, [&](const auto& pair) {
    if (pair.second != &info) return false;
    if (auto proxy = TProxyTexture::Create(ProxyName(pair.first->name), info.rect, page, info.rotated))
      proxies.push_back(std::move(proxy));
    delete pair.first;
    return true;
  });
}

void TTextureAtlasData::KeepPageCopy(TSurfaceTexture& page) {
  TRendererLock lock;  // a reset restores the pages from their copies under it
  // One copy for every page, an empty one when the page cannot be read, so that each restores its own.
  TPixelBuffer& copy = pageCopies.emplace_back();
  const int width = page.GetWidth(), height = page.GetHeight();
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!copy.Allocate(width, height)) return;
  if (!page.Lock(&pixels, &pitch, kLockReadOnly)) {
    copy.Reset();
    return;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(copy.Row(y), pixels + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(width) * 4);
  page.Unlock();
}

bool TTextureAtlasData::CopyPixelsRotated(const TPoint& dest, TSurfaceTexture& page, const TRect& sourceRect,
                                          TTexture& source) {
  uint32_t* from = nullptr;
  int fromPitch = 0;
  if (!source.Lock(&from, &fromPitch, kLockReadOnly)) return false;
  int across = sourceRect.Width();  // b: becomes the page rows
  int down = sourceRect.Height();   // d: becomes the page columns
  // What reaches past the source or the page is left out, and the copy is not whole.
  bool whole = true;
  const auto limit = [&](int& side, int room, const char* what) {
    if (side <= room) return;
    DebugLog(TString::Format("TTextureAtlasData::CopyPixelsRotated given bad %s rect. [%s]", what, source.GetName()));
    side = room;
    whole = false;
  };
  limit(across, source.GetWidth() - sourceRect.left, "source");
  limit(down, source.GetHeight() - sourceRect.top, "source");
  limit(across, page.GetHeight() - dest.y, "dest");
  limit(down, page.GetWidth() - dest.x, "dest");
  uint32_t* to = nullptr;
  int toPitch = 0;
  const bool copied = across <= 0 || down <= 0 || page.Lock(&to, &toPitch, kLockReadWrite);
  if (across > 0 && down > 0 && copied) {
    // Source pixel (x, y) lands on (dest.x + y, dest.y + across - 1 - x): turned counter-clockwise.
    for (int y = 0; y < down; ++y) {
      const uint32_t* row = from + static_cast<ptrdiff_t>(sourceRect.top + y) * fromPitch + sourceRect.left;
      uint32_t* column = to + static_cast<ptrdiff_t>(dest.y + across - 1) * toPitch + dest.x + y;
      for (int x = 0; x < across; ++x) column[-static_cast<ptrdiff_t>(x) * toPitch] = row[x];
    }
    page.Unlock();
  }
  source.Unlock();
  return copied && whole;
}

// No atlas lock here: the asset manager calls these under its cache lock, which a build takes while
// registering proxies. The loader is paused (its item finished) before a device loss is handled, and
// a reset restores under the renderer lock, which a build holds while it adds a page or a page's copy.
void TTextureAtlasData::OnDeviceLost() {
  for (const auto& page : pages) page->OnDeviceLost();
}

void TTextureAtlasData::OnDeviceRestore() {
  for (size_t i = 0; i < pages.size(); ++i) {
    TSurfaceTexture& page = *pages[i];
    page.OnDeviceRestore();
    if (i >= pageCopies.size() || pageCopies[i].IsEmpty()) continue;
    const TPixelBuffer& copy = pageCopies[i];
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!page.Lock(&pixels, &pitch, kLockDiscard)) continue;
    const int width = std::min(page.GetWidth(), copy.Width());
    const int height = std::min(page.GetHeight(), copy.Height());
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch, copy.Row(y), static_cast<size_t>(width) * 4);
    page.Unlock();
  }
}

TTextureAtlas::TTextureAtlas() : data_(std::make_unique<TTextureAtlasData>()) {}

TTextureAtlas::~TTextureAtlas() {
  if (TAssetManager* manager = TAssetManager::GetInstance()) manager->UnregisterAsset(AtlasAddressName(this));
}

std::shared_ptr<TTextureAtlas> TTextureAtlas::Create(const TString& name) {
  auto atlas = std::make_shared<TTextureAtlas>();
  if (TAssetManager* manager = TAssetManager::GetInstance())
    manager->RegisterAsset(name.IsEmpty() ? AtlasAddressName(atlas.get()) : name, atlas, false);
  return atlas;
}

void TTextureAtlas::AddFile(const TString& name) {
  TTextureAtlasData& data = *data_;
  if (auto animation = TAnimatedTexture::Get(AddAssetOptions(name, "slow,alpha,proxyload,keepsurface"), false)) {
    data.totalSteps += animation->GetLoadState() == TAssetLoadState::kNotLoaded ? 2 : 1;
    data.pendingAnimations.push_back(std::move(animation));
  } else if (auto texture = TTexture::Get(AddAssetOptions(name, "slow,proxyload"))) {
    data.totalSteps += texture->GetLoadState() == TAssetLoadState::kNotLoaded ? 2 : 1;
    data.pendingTextures.push_back(std::move(texture));
  }
}

void TTextureAtlas::Load(bool now) {
  TTextureAtlasData& data = *data_;
  if (data.started.exchange(true)) return;
  if (now) {
    for (const auto& texture : data.pendingTextures)
      if (texture->GetLoadState() == TAssetLoadState::kNotLoaded) texture->LoadNow();
    for (const auto& animation : data.pendingAnimations) animation->EnsureLoaded();
  }
  TAsset::Load(now);
}

float TTextureAtlas::GetProgress() const {
  const int total = data_->totalSteps.load();
  if (!data_->started.load() || total == 0) return 0.0f;
  return static_cast<float>(data_->doneSteps.load()) / static_cast<float>(total);
}

void TTextureAtlas::OnDeviceLost() { data_->OnDeviceLost(); }

void TTextureAtlas::OnDeviceRestore() { data_->OnDeviceRestore(); }

bool TTextureAtlas::DoLoad() { return data_->Process(); }

std::vector<std::shared_ptr<TSurfaceTexture>> TTextureAtlas::GetPages() {
  TMutexLock lock(data_->atlasLock);
  return data_->pages;
}

std::vector<std::shared_ptr<TTexture>> TTextureAtlas::GetProxies() {
  TMutexLock lock(data_->atlasLock);
  return data_->proxies;
}

}  // namespace TS50
