// An animated texture: a texture asset made from an animation file (XML, or the older chunked ".anm"
// form behind the setting "animreadoldscript"). One sheet image, optionally with a mask image, is cut
// into frames, each with a registration point, an optional 2D transform, an alpha factor and named
// anchors; named timelines of key frames (animation.h) say how the frames play. Drawing it draws its
// current frame.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "core/base/math/mat3.h"
#include "core/base/math/rect.h"
#include "core/render/texture.h"

class TiXmlDocument;
class TiXmlElement;

namespace TS50 {

class TKeyFramedAnimation;

struct TAnimAnchor {
  TString name;
  int x = 0;
  int y = 0;
};

struct TAnimFrame {
  // The first transform value that marks a frame without a transform.
  static constexpr float kNoTransform = -10000000.0f;

  TString name;
  int x = 0, y = 0, w = 0, h = 0;  // the frame's rectangle in the sheet
  int regx = 0, regy = 0;          // the registration point inside the frame
  std::vector<TAnimAnchor> anchors;
  float transform[6] = {kNoTransform, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // a b c d tx ty
  float alpha = 1.0f;

  // Frame coordinates lie within this of 0, so that the edges and offsets made from them fit an int.
  static constexpr int kMaxCoordinate = 1 << 24;

  bool HasTransform() const { return transform[0] != kNoTransform; }
  // The size is not negative and every coordinate within kMaxCoordinate; a file with any other frame
  // does not load.
  bool HasValidGeometry() const;
  // Rows (a, b, 0), (c, d, 0), (tx, ty, 1).
  TMat3 GetTransform() const;
};

struct TAnimatedTextureData {
  TString nameText;    // the file's own name for the animation
  TString sourceText;  // where the file says the animation came from
  TString assetName;   // options included
  TString image;       // the sheet, relative to directory; after loading with the asset's options
  TString mask;        // empty without a separate mask image
  TString directory;   // the asset name's folder with its trailing separator
  TString script;      // kept, not run
  int largestFrameWidth = 0;
  int largestFrameHeight = 0;
  int currentFrame = 0;  // -1: none
  int sheetRegX = 0, sheetRegY = 0, sheetWidth = 0, sheetHeight = 0;
  std::vector<TAnimFrame> frames;
  // One per frame once loaded: proxies over the sheet, or what the texture atlas provides.
  std::vector<std::shared_ptr<TTexture>> frameTextures;
  bool hasAlpha = false;
  bool noRotate = false;
  bool keepSurface = false;   // read by the texture atlas
  std::shared_ptr<TAsset> backingTexture;  // set by the texture atlas
  std::shared_ptr<TTexture> sheet;
  std::map<TString, std::shared_ptr<TKeyFramedAnimation>> timelines;
};

class TAnimatedTexture : public TTexture {
 public:
  TS50_ASSET_KIND(TAnimatedTexture, TTexture)

  // Use Get; public for the shared-pointer factory and for readers of raw file bytes (fuzzing).
  explicit TAnimatedTexture(const TString& assetName);
  ~TAnimatedTexture() override;

  // The one way to obtain an animated texture: the cached one under exactly name, or a new one
  // (loaded now with loadNow, else queued). Empty when name's XML file does not exist, when a
  // "mask=" option names no image, or when the cache holds another kind of asset under name.
  static std::shared_ptr<TAnimatedTexture> Get(const TString& name, bool loadNow);
  // The file a load of the name reads: the name without its options, else with ".xml" (or ".anm" where
  // the old format is read) added, whichever exists first; "" when none does.
  static TString FindFile(const TString& name);
  static std::shared_ptr<TAnimatedTexture> Cast(const std::shared_ptr<TAsset>& asset) {
    return AssetCast<TAnimatedTexture>(asset);
  }
  // Makes "xml" and "anm" names animated textures in the asset manager.
  static void RegisterAssetKinds();
  // Forgets the "animreadoldscript" values read once per process (tests).
  static void ResetSettings();

  // Frame access; each loads the texture first when it is not loaded (GetFrame does not).
  int GetFrameCount();
  // Ignored unless -1 <= n < frame count; -1 shows nothing.
  void SetFrame(int n);
  int GetFrame() const { return data_->currentFrame; }
  TPoint GetFrameRegPoint(int n);
  // (x, y, x + w, y + h) in the sheet; all 0 outside the frames.
  TRect GetFrameSourceRect(int n);
  // (-regx, -regy, w - regx, h - regy); all 0 outside the frames.
  TRect GetFrameRect(int n);
  TRect GetAllFramesBounds();
  // The frame record; null outside the frames.
  const TAnimFrame* GetFrameInfo(int n);
  // The current frame's texture; empty when the current frame is not valid.
  std::shared_ptr<TTexture> GetFrameTexture();
  // Loads now when not loaded, then the backing texture likewise.
  void EnsureLoaded();
  // The timeline of exactly that name; empty when absent.
  std::shared_ptr<TKeyFramedAnimation> GetAnimation(const TString& timeline);
  // The names of its timelines in order, joined by ", ", for the log line about a name it lacks.
  TString ListTimelines();
  // Fills the frame textures from proxies the asset cache already holds (the texture atlas's).
  void LoadFrameImages();

  TAnimatedTextureData& GetAnimationData() { return *data_; }

  // Reading the two file forms from their bytes; false fails the load (XML failures are logged
  // with the asset name). They replace frames and timelines.
  bool ReadXmlText(const char* bytes, size_t count);
  bool ReadAnmBytes(const char* bytes, size_t count);

  bool DoLoad() override;
  void Draw(const TDrawParams& params) override;
  void DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags) override;
  bool CopyTo(int x, int y, const TRect* sourceRect, std::shared_ptr<TTexture> destination) override;
  bool Lock(uint32_t** pixels, int* pitch, TLockMode mode) override;
  void Unlock() override;
  int GetWidth() override;
  int GetHeight() override;
  TString GetName() override { return data_->assetName; }
  bool IsSlow() override;
  bool IsRenderTarget() override;
  bool HasAlpha() override;
  void Clear() override;
  bool Save(const TString& path, float quality) override;
  bool IsRotated() override;
  bool IsNoRotate() override { return data_->noRotate; }
  bool GetUVTransform(TUVTransform*, bool*) override { return false; }
  std::shared_ptr<TTexture> GetCurrentFrame() override { return GetFrameTexture(); }

 private:
  static std::shared_ptr<TAnimatedTexture> Create(const TString& name, bool loadNow);

  bool IsValidFrame(int n) const { return n >= 0 && n < static_cast<int>(data_->frames.size()); }
  void LoadIfNotLoaded();
  // The texture of the current frame, or null; no loading.
  TTexture* CurrentFrameTexture() const;
  // The sheet, else the current frame's texture; null when neither exists.
  TTexture* PixelOwner() const;

  bool LoadFile(const TString& imageOverride, const TString& maskOverride);
  bool ReadXmlDocument(const TiXmlDocument& document);
  bool ReadXmlFrames(const TiXmlElement& frameList);
  std::shared_ptr<TKeyFramedAnimation> ParseTimeline(const TiXmlElement& timeline);
  void CreateDefaultTimeline();
  // False when there is no sheet. Sets *framesCached when the frame textures came from the cache.
  bool LoadImages(bool* framesCached);
  void CreateFrameProxies();
  void ClearFrames();

  std::unique_ptr<TAnimatedTextureData> data_;
};

}  // namespace TS50
