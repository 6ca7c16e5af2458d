// The runtime texture atlas: the images of a batch (loose image files and the frames of animated
// textures) packed into a few page textures while the batch loads, so that drawing them needs fewer
// texture changes. Every source gets a proxy under its own name, so lookups by name find the page.
// It lives here, above the renderer, because it packs animated textures' frames.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/asset.h"
#include "core/base/math/rect.h"
#include "core/base/mutex.h"
#include "core/base/string.h"
#include "core/graphics2d/rect_packer.h"
#include "core/render/pixel_buffer.h"

namespace TS50 {

class TAnimatedTexture;
class TSurfaceTexture;
class TTexture;

// One source image, or one frame of an animated texture's sheet.
struct TTextureImageInfo : TImageInfo {
  std::shared_ptr<TTexture> source;
  TRect sourceRect;  // in the source's pixels; all 0: the whole source
  TString name;      // its proxy's name (before the atlas's own options are removed)
  bool proxied = false;  // its proxy, and its duplicates', are made

  // Clamps a source rectangle that reaches outside the source, with a log line; true when it did not.
  bool IsValid();
};

// The build, run on the loader thread under the atlas lock. A display change makes the loader give
// up the build's device work and run it again later: the build then goes on where it stopped, the
// source or page it gave up on done again.
class TTextureAtlasData {
 public:
  TTextureAtlasData() = default;
  ~TTextureAtlasData();
  TTextureAtlasData(const TTextureAtlasData&) = delete;
  TTextureAtlasData& operator=(const TTextureAtlasData&) = delete;

  // The whole build: sources to infos, infos to pages, animations to their frame proxies. False
  // when the loader was told to stop on the way.
  bool Process();
  // Loads the pending sources and makes their infos (one per distinct animation frame).
  void BuildTextures();
  // Puts as many remaining infos as fit on one new page, with their proxies and the page's copy; a
  // page left unfinished is filled again instead.
  void BuildPage();
  // Copies sourceRect of source turned 90 degrees counter-clockwise to dest of page; false when the
  // pixels could not be read or written, or when part of sourceRect lies outside source or would land
  // outside page (that part is left out, with a log line).
  bool CopyPixelsRotated(const TPoint& dest, TSurfaceTexture& page, const TRect& sourceRect, TTexture& source);

  void OnDeviceLost();
  // Pages come back blank; their copies are written back.
  void OnDeviceRestore();

  std::deque<std::shared_ptr<TTexture>> pendingTextures;
  std::deque<std::shared_ptr<TAnimatedTexture>> pendingAnimations;
  // Animations whose frames have infos; their frame proxies are looked up once the pages are built.
  std::deque<std::shared_ptr<TAnimatedTexture>> framedAnimations;
  std::vector<std::shared_ptr<TAnimatedTexture>> keptAnimations;
  // The cache holds proxies weakly; these keep them alive as long as the atlas.
  std::vector<std::shared_ptr<TTexture>> proxies;
  std::vector<TTextureImageInfo*> imageInfos;
  // Animation frames sharing the pixels of an earlier frame: (duplicate, first).
  std::list<std::pair<TTextureImageInfo*, TTextureImageInfo*>> duplicates;
  std::vector<std::shared_ptr<TSurfaceTexture>> pages;
  std::vector<TPixelBuffer> pageCopies;
  TMutex atlasLock;
  // Written on the loader thread, read by a loading screen on the main thread.
  std::atomic<int> totalSteps{0};
  std::atomic<int> doneSteps{0};
  std::atomic<bool> started{false};

 private:
  // Infos that can never be placed (a side beyond the largest page, or negative) are dropped with
  // their duplicates and a log line, so the page loop always ends.
  void DropUnplaceable();
  // The page texture, retried every millisecond until the device makes it or the loader stops.
  std::shared_ptr<TSurfaceTexture> CreatePage(int width, int height);
  // Copies an info's pixels onto its page and makes its proxies once; false when its pixels could not
  // be copied.
  bool PlaceInfo(TTextureImageInfo& info, const std::shared_ptr<TSurfaceTexture>& page);
  // Copies source of info's source to the info's place on page, loading the source again on this
  // thread when a device reset emptied it; false when not all of its pixels are on the page.
  bool CopySource(const TTextureImageInfo& info, const TRect& source, const std::shared_ptr<TSurfaceTexture>& page);
  // The info's proxy, and its duplicates', over its place on page.
  void MakeProxies(TTextureImageInfo& info, const std::shared_ptr<TSurfaceTexture>& page);
  void KeepPageCopy(TSurfaceTexture& page);
  void AdvanceSteps(int step, int margin);

  // The newest page while its first fillingCount_ infos are being copied onto it; null between pages.
  std::shared_ptr<TSurfaceTexture> fillingPage_;
  size_t fillingCount_ = 0;
};

class TTextureAtlas : public TAsset {
 public:
  TS50_ASSET_KIND(TTextureAtlas, TAsset)

  TTextureAtlas();
  // Unregisters the address name.
  ~TTextureAtlas() override;

  // A new atlas registered under name, or under "atlas:<address>" when name is empty.
  static std::shared_ptr<TTextureAtlas> Create(const TString& name);

  // Adds a source: an animated texture when name has an animation file, else an image; a name that
  // is neither is ignored.
  void AddFile(const TString& name);
  // Starts the build once. With now, the sources load first and the call returns when the build
  // has ended; without, the build joins the loader's queue.
  void Load(bool now);
  // Done steps over total steps once started; 0 before.
  float GetProgress() const;

  void OnDeviceLost() override;
  void OnDeviceRestore() override;
  bool DoLoad() override;

  // Copies taken under the atlas lock: the pages and every proxy made so far.
  std::vector<std::shared_ptr<TSurfaceTexture>> GetPages();
  std::vector<std::shared_ptr<TTexture>> GetProxies();

 private:
  std::unique_ptr<TTextureAtlasData> data_;
};

}  // namespace TS50
