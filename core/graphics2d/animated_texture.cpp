/*
 * Manages animations made of frames cut from one image sheet. Get finds or creates the asset for a
 * name whose options follow a '?', and DoLoad then reads the description file, loads the sheet and
 * makes one proxy texture per frame, or takes over frame textures already registered. Most
 * accessors load on demand. Frame geometry and frame textures sit in two vectors sharing one
 * index, and the current frame selects what is drawn, while locking, clearing and saving go to the
 * sheet when there is one.
 */
#include "core/graphics2d/animated_texture.h"

#include <atomic>

#include "core/base/asset_manager.h"
#include "core/base/asset_names.h"
#include "core/base/file.h"
#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/graphics2d/animation.h"
#include "core/graphics2d/animation_file_settings.h"
#include "core/render/proxy_texture.h"
#include "core/render/surface_texture.h"

namespace TS50 {

namespace {

// "animreadoldscript" as the file chooser and as the XML reader saw it on first use (each reads it
// once for itself): -1 unread, else 0 or 1.
std::atomic<int> gReadOldFormat{-1};
std::atomic<int> gReadScriptElement{-1};

// The setting is looked up once and then kept, so later changes to it go unnoticed until
// ResetSettings puts -1 back. Two threads arriving first together may both look it up.
bool ReadOnce(std::atomic<int>* value) {
  int known = value->load();
  if (known < 0) {
    known = GetSettingBool("animreadoldscript") ? 1 : 0;
    value->store(known);
  }
  return known != 0;
}

// The value of an option "key=value" among the name's options: up to the next ',' or '?', or the end.
TString OptionValue(const TString& name, const char* key) {
  const int options = name.Find('?');
  if (options < 0) return TString();
  // The match starts at the '?', so a key occurring in the path itself is not mistaken for an
  // option. For "hero.xml?image=a.png,norotate" the key "image=" gives "a.png".
  const int start = name.Find(key, kAfterMatch, options);
  if (start < 0) return TString();
  int end = name.FindFirstOf(",?", start);
  if (end < 0) end = name.Length();
  return name.Substring(start, end - start);
}

bool HasOption(const TString& name, const char* option) {
  const int options = name.Find('?');
  return options >= 0 && name.Find(option, kNoFlags, options) >= 0;
}

// The lower-cased XML file an animation name stands for; empty when there is no such file.
TString NormaliseName(const TString& name) {
  TString file = StripAssetOptions(name);
  file.ToLower();
  if (file.Find(".xml") < 0) file += ".xml";
  return FileExists(file) ? file : TString();
}

// The name's folder with its trailing separator; empty for a name without one.
TString GetDirectory(const TString& name) {
  const TString file = StripAssetOptions(name);
  int end = file.Length();
  // Walks back to the last separator of either kind and keeps it: "art/hero.xml" gives "art/", and
  // a bare "hero.xml" runs down to 0 and gives an empty folder.
  while (end > 0) {
    const uint32_t c = file.CharAt(end - 1);
    if (c == '/' || c == '\\') break;
    --end;
  }
  return file.Substring(0, end);
}

// CreateFrameProxies and LoadFrameImages must build the same names for frames to be found again.
// LoadImages spells out "[0]" itself when it looks for the first one, so a change of format has to
// be made there as well.
TString FrameTextureName(const TString& base, int index) { return TString::Format("%s[%d]", base, index); }

}  // namespace

bool ReadsOldAnimationFormat() { return ReadOnce(&gReadOldFormat); }

bool ReadsScriptElement() { return ReadOnce(&gReadScriptElement); }

// The six stored numbers form an affine matrix: two pairs for the linear part and a last pair for
// the offset, with 0, 0 and 1 filling the third place of each group.
TMat3 TAnimFrame::GetTransform() const {
  return TMat3(transform[0], transform[1], 0.0f, transform[2], transform[3], 0.0f, transform[4], transform[5], 1.0f);
}

// These are the values later combined into rectangles, as in x + w and w - regx. A width or height
// of zero is accepted, a negative one is not.
bool TAnimFrame::HasValidGeometry() const {
  const auto within = [](int value) { return value >= -kMaxCoordinate && value <= kMaxCoordinate; };
  return w >= 0 && h >= 0 && within(x) && within(y) && within(w) && within(h) && within(regx) && within(regy);
}

TAnimatedTexture::TAnimatedTexture(const TString& assetName) : data_(std::make_unique<TAnimatedTextureData>()) {
  data_->assetName = assetName;
}

TAnimatedTexture::~TAnimatedTexture() = default;

// Affects only later questions about the format; animations already loaded keep what they read.
void TAnimatedTexture::ResetSettings() {
  gReadOldFormat.store(-1);
  gReadScriptElement.store(-1);
}

// Gives null when the XML file does not exist, when the name belongs to another kind of asset, or
// when a mask named in the options is missing. The full name, options included, is the cache key,
// so the same file with different options makes separate animations.
std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Get(const TString& name, bool loadNow) {
  if (NormaliseName(name).IsEmpty()) return nullptr;
  if (TAssetManager* manager = TAssetManager::GetInstance()) {
    // An animation found here is returned in whatever load state it has, even with loadNow set;
    // its accessors load it when needed.
    if (std::shared_ptr<TAsset> cached = manager->FindAsset(name)) {
      std::shared_ptr<TAnimatedTexture> texture = Cast(cached);
      if (!texture)
        DebugLog(TString::Format("Animation %s: the name is taken by a %s", name, cached->GetClassName()));
      return texture;
    }
  }
  // Checked before Create, so a name with a missing mask leaves nothing registered.
  if (HasOption(name, "mask=") && TTexture::FindFile(OptionValue(name, "mask=")).IsEmpty()) return nullptr;
  std::shared_ptr<TAnimatedTexture> texture = Create(name, loadNow);
  if (loadNow) texture->EnsureLoaded();
  return texture;
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Create(const TString& name, bool loadNow) {
  auto texture = std::make_shared<TAnimatedTexture>(name);
  // Registered before loading starts, so the asset can already be found under its name while Load
  // runs.
  if (TAssetManager* manager = TAssetManager::GetInstance()) manager->RegisterAsset(name, texture, true);
  if (name.Find('?') < 0) {
    texture->Load(loadNow);
    return texture;
  }
  TAnimatedTextureData& data = *texture->data_;
  data.keepSurface = name.Find("keepsurface") >= 0;
  data.noRotate = name.Find("norotate") >= 0;
  // The options have to be stored before Load, because DoLoad picks up the image set here as the
  // override for the one named in the file.
  const TString image = OptionValue(name, "image=");
  if (image.NotEmpty()) data.image = image;
  // With "proxyload" the load is put off: Get starts it if asked to load now, otherwise the first
  // accessor that needs the data does.
  if (name.Find("proxyload") < 0) texture->Load(loadNow);
  return texture;
}

void TAnimatedTexture::RegisterAssetKinds() {
  TAssetKind kind;
  kind.create = [](const TString& name) -> std::shared_ptr<TAsset> { return Get(name, false); };
  TAssetManager::RegisterKind("xml", kind);
  TAssetManager::RegisterKind("anm", kind);
}

// The order matters: the file supplies the image name and the frame rectangles, the sheet is
// loaded from that name, and the proxies need both. The first step to fail ends the load.
bool TAnimatedTexture::DoLoad() {
  // Copies: reading the file replaces the data's image and mask.
  const TString imageOverride = data_->image;
  const TString maskOverride = data_->mask;
  if (!LoadFile(imageOverride, maskOverride)) return false;
  bool framesCached = false;
  if (!LoadImages(&framesCached)) return false;
  // Under "proxyload" no frame textures are made, so frameTextures stays shorter than frames and
  // CurrentFrameTexture has to allow for that.
  if (!framesCached && !HasOption(data_->assetName, "proxyload")) CreateFrameProxies();
  return true;
}

// Tries the name as given, then with ".xml", then with ".anm" if the old format is enabled; the
// first existing file wins. With the old format disabled the third candidate is empty and is
// skipped.
TString TAnimatedTexture::FindFile(const TString& name) {
  const TString path = StripAssetOptions(name);
  for (const TString& candidate : {path, path + ".xml", ReadsOldAnimationFormat() ? path + ".anm" : TString()}) {
    if (candidate.NotEmpty() && FileExists(candidate)) return candidate;
  }
  return TString();
}

bool TAnimatedTexture::LoadFile(const TString& imageOverride, const TString& maskOverride) {
  const bool readOld = ReadsOldAnimationFormat();
  const int optionsStart = data_->assetName.Find('?');
  // Kept with its leading '?', so that it can be appended to the image name as it is.
  const TString options = optionsStart >= 0 ? data_->assetName.Substring(optionsStart) : TString();

  const TString chosen = FindFile(data_->assetName);
  if (chosen.IsEmpty()) return false;

  std::string bytes;
  bool read = false;
  if (chosen.Find(".xml", kIgnoreCase) >= 0) {
    read = ReadWholeFile(chosen, &bytes, kMaxWholeFileBytes) && ReadXmlText(bytes.data(), bytes.size());
  } else if (readOld && chosen.Find(".anm", kIgnoreCase) >= 0) {
    read = ReadWholeFile(chosen, &bytes, kMaxWholeFileBytes) && ReadAnmBytes(bytes.data(), bytes.size());
    if (!read) DebugLog(TString::Format("Animation %s: %s is cut short or damaged", data_->assetName, chosen));
  }
  // A file that is neither kind also ends here, since no reader was chosen for it.
  if (!read) return false;

  data_->directory = GetDirectory(data_->assetName);
  // Applied after reading, because the reader sets image and mask from the file and would
  // overwrite them.
  if (imageOverride.NotEmpty()) data_->image = imageOverride;
  if (maskOverride.NotEmpty()) data_->mask = maskOverride;
  // Passes the animation's options on to its sheet; LoadImages separates them from the image name
  // again.
  data_->image += options;
  return true;
}

bool TAnimatedTexture::LoadImages(bool* framesCached) {
  *framesCached = false;
  TAssetManager* manager = TAssetManager::GetInstance();
  if (manager && manager->FindAsset(GetName() + "[0]")) {
    // The texture atlas has the frames already (a packed animation loaded again): take them as they
    // are; there is no sheet to make proxies over.
    LoadFrameImages();
    *framesCached = true;
    return true;
  }

  TString image = data_->image;
  TString suffix;
  const int options = image.Find('?');
  if (options >= 0) {
    // The options are rejoined after the loader's own. For "art/hero.xml?keepsurface" with image
    // "hero.png", the stored "hero.png?keepsurface" becomes the request
    // "art/hero.png?noqueue,keepsurface".
    suffix = "," + image.Substring(options + 1);
    image = image.Substring(0, options);
  }
  std::shared_ptr<TSurfaceTexture> sheet;
  if (data_->mask.NotEmpty()) {
    sheet = TSurfaceTexture::GetMasked(data_->directory + image + "?alpha,noqueue" + suffix,
                                       data_->directory + data_->mask, false);
    // The image and mask are first looked for beside the animation file, then under their names as
    // written. Both move together, so a pair is never taken from two different places.
    if (!sheet) sheet = TSurfaceTexture::GetMasked(image + "?alpha,noqueue" + suffix, data_->mask, false);
  } else {
    sheet = TSurfaceTexture::Get(data_->directory + image + "?noqueue" + suffix, false);
    if (!sheet) sheet = TSurfaceTexture::Get(image + "?noqueue" + suffix, false);
  }
  if (!sheet || !sheet->DoLoad()) return false;
  // DoLoad was called directly, so the load state has to be set by hand; otherwise the sheet could
  // still count as not loaded and be loaded again.
  sheet->SetLoadState(TAssetLoadState::kLoaded);
  // A copy for HasAlpha to fall back on when there is no sheet.
  data_->hasAlpha = sheet->HasAlpha();
  data_->sheet = sheet;
  return true;
}

void TAnimatedTexture::CreateFrameProxies() {
  const TString base = StripAssetOptions(data_->assetName);
  data_->frameTextures.clear();
  for (size_t i = 0; i < data_->frames.size(); ++i) {
    const TAnimFrame& frame = data_->frames[i];
    // The rectangle is given by its edges, not its size: x 10 with w 32 ends at 42. One texture is
    // added per frame, in order, so index i means the same frame in both vectors.
    data_->frameTextures.push_back(TProxyTexture::Create(FrameTextureName(base, static_cast<int>(i)),
                                                         TRect(frame.x, frame.y, frame.x + frame.w, frame.y + frame.h),
                                                         data_->sheet, false));
  }
}

// The counterpart of CreateFrameProxies for frames that are already registered. Each lookup result
// is stored whatever it is, which keeps the indexes aligned with the frames.
void TAnimatedTexture::LoadFrameImages() {
  const TString base = StripAssetOptions(data_->assetName);
  data_->frameTextures.clear();
  for (size_t i = 0; i < data_->frames.size(); ++i)
    data_->frameTextures.push_back(TProxyTexture::Find(FrameTextureName(base, static_cast<int>(i))));
}

// Builds a timeline that shows every frame once in file order, each key frame with the default
// time. It replaces any timeline already called "main".
void TAnimatedTexture::CreateDefaultTimeline() {
  auto timeline = std::make_shared<TKeyFramedAnimation>("main", 50);
  for (size_t i = 0; i < data_->frames.size(); ++i) {
    T2dKeyFrame keyFrame;
    keyFrame.time = kTimeDefault;
    keyFrame.frame = static_cast<int>(i);
    keyFrame.kind = kKeyFrame;
    timeline->AddKeyFrame(keyFrame);
  }
  // Has to follow the loop, since the duration depends on the key frames added there.
  timeline->ComputeDuration();
  timeline->SetOwnerTexture(std::static_pointer_cast<TAnimatedTexture>(GetPtr()));
  data_->timelines["main"] = timeline;
}

// The largest sizes describe the frames being dropped, so they are reset together with them. Frame
// textures and timelines are left alone.
void TAnimatedTexture::ClearFrames() {
  data_->frames.clear();
  data_->largestFrameWidth = 0;
  data_->largestFrameHeight = 0;
}

// Only kNotLoaded starts a load; every other state is left as it is.
void TAnimatedTexture::LoadIfNotLoaded() {
  if (GetLoadState() == TAssetLoadState::kNotLoaded) LoadNow();
}

// Used where pixels or timelines are needed, and so brings in the backing texture as well. Queries
// about frame geometry make do with LoadIfNotLoaded.
void TAnimatedTexture::EnsureLoaded() {
  LoadIfNotLoaded();
  if (data_->backingTexture && data_->backingTexture->GetLoadState() == TAssetLoadState::kNotLoaded)
    data_->backingTexture->LoadNow();
}

int TAnimatedTexture::GetFrameCount() {
  LoadIfNotLoaded();
  return static_cast<int>(data_->frames.size());
}

void TAnimatedTexture::SetFrame(int n) {
  // -1 selects no frame, which makes Draw do nothing. Any other number outside the range is
  // ignored and the current frame stays.
  if (n >= -1 && n < GetFrameCount()) data_->currentFrame = n;
}

TPoint TAnimatedTexture::GetFrameRegPoint(int n) {
  LoadIfNotLoaded();
  if (!IsValidFrame(n)) return TPoint();
  return TPoint(data_->frames[static_cast<size_t>(n)].regx, data_->frames[static_cast<size_t>(n)].regy);
}

// The frame's place on the sheet, in contrast to GetFrameRect, which is relative to the
// registration point.
TRect TAnimatedTexture::GetFrameSourceRect(int n) {
  LoadIfNotLoaded();
  if (!IsValidFrame(n)) return TRect();
  const TAnimFrame& f = data_->frames[static_cast<size_t>(n)];
  return TRect(f.x, f.y, f.x + f.w, f.y + f.h);
}

TRect TAnimatedTexture::GetFrameRect(int n) {
  LoadIfNotLoaded();
  if (!IsValidFrame(n)) return TRect();
  const TAnimFrame& f = data_->frames[static_cast<size_t>(n)];
  // The registration point becomes the origin: a 64 by 32 frame registered at (32, 16) gives (-32,
  // -16, 32, 16).
  return TRect(-f.regx, -f.regy, f.w - f.regx, f.h - f.regy);
}

// Each frame is placed by its registration point, so the result covers the area the whole
// animation can occupy around one position, before frame transforms. Without frames it is a
// default TRect.
TRect TAnimatedTexture::GetAllFramesBounds() {
  TRect bounds = GetFrameRect(0);
  for (int i = 1; i < GetFrameCount(); ++i) bounds.SetUnion(bounds, GetFrameRect(i));
  return bounds;
}

// The pointer leads into the frame vector and must not be kept across ClearFrames or another load.
const TAnimFrame* TAnimatedTexture::GetFrameInfo(int n) {
  LoadIfNotLoaded();
  return IsValidFrame(n) ? &data_->frames[static_cast<size_t>(n)] : nullptr;
}

// Does not load anything, so callers that need the frame must load first. Both vectors are checked
// because there can be fewer textures than frames.
TTexture* TAnimatedTexture::CurrentFrameTexture() const {
  const int n = data_->currentFrame;
  if (!IsValidFrame(n) || static_cast<size_t>(n) >= data_->frameTextures.size()) return nullptr;
  return data_->frameTextures[static_cast<size_t>(n)].get();
}

// Prefers the whole sheet, so Lock, Clear and Save reach all frames at once. Without a sheet the
// choice depends on the current frame, which must then not change between Lock and Unlock.
TTexture* TAnimatedTexture::PixelOwner() const {
  return data_->sheet ? data_->sheet.get() : CurrentFrameTexture();
}

std::shared_ptr<TTexture> TAnimatedTexture::GetFrameTexture() {
  EnsureLoaded();
  TTexture* frame = CurrentFrameTexture();
  return frame ? data_->frameTextures[static_cast<size_t>(data_->currentFrame)] : nullptr;
}

std::shared_ptr<TKeyFramedAnimation> TAnimatedTexture::GetAnimation(const TString& timeline) {
  EnsureLoaded();
  auto found = data_->timelines.find(timeline);
  return found != data_->timelines.end() ? found->second : nullptr;
}

TString TAnimatedTexture::ListTimelines() {
  EnsureLoaded();
  TString names;
  for (const auto& [name, timeline] : data_->timelines) names += names.IsEmpty() ? name : ", " + name;
  return names;
}

void TAnimatedTexture::Draw(const TDrawParams& params) {
  // Tested before loading, so drawing with no frame selected does not trigger a load.
  if (data_->currentFrame == -1) return;
  EnsureLoaded();
  TTexture* frameTexture = CurrentFrameTexture();
  if (!frameTexture) return;
  const TAnimFrame& frame = data_->frames[static_cast<size_t>(data_->currentFrame)];
  TDrawParams p = params;
  // A registration point supplied by the caller takes precedence; the frame's own is used only
  // when the flag is not set.
  if (!(p.flags & kUseRegistrationPoint)) {
    p.flags |= kUseRegistrationPoint;
    p.registrationPoint = TVec2(static_cast<float>(frame.regx), static_cast<float>(frame.regy));
  }
  // Matrix products depend on order: the frame's matrix stands to the left of the caller's.
  if (frame.HasTransform()) p.transform = frame.GetTransform() * p.transform;
  // The two alphas multiply, so a half-transparent frame drawn at 0.5 comes out at 0.25.
  p.alpha *= frame.alpha;
  frameTexture->Draw(p);
}

void TAnimatedTexture::DrawSprite(float x, float y, float alpha, float scale, float angle, int32_t flags) {
  TDrawParams params(TVec2(x, y), alpha, scale, flags);
  params.transform.Rotate(angle);
  Draw(params);
}

// Copies from the current frame's texture, unlike Lock, which gives access to the whole sheet.
bool TAnimatedTexture::CopyTo(int x, int y, const TRect* sourceRect, std::shared_ptr<TTexture> destination) {
  EnsureLoaded();
  TTexture* frame = CurrentFrameTexture();
  return frame != nullptr && frame->CopyTo(x, y, sourceRect, std::move(destination));
}

bool TAnimatedTexture::Lock(uint32_t** pixels, int* pitch, TLockMode mode) {
  TTexture* owner = PixelOwner();
  return owner && owner->Lock(pixels, pitch, mode);
}

void TAnimatedTexture::Unlock() {
  if (TTexture* owner = PixelOwner()) owner->Unlock();
}

// The size of the current frame, not of the sheet; 0 while no frame is selected.
int TAnimatedTexture::GetWidth() {
  LoadIfNotLoaded();
  return IsValidFrame(data_->currentFrame) ? data_->frames[static_cast<size_t>(data_->currentFrame)].w : 0;
}

int TAnimatedTexture::GetHeight() {
  LoadIfNotLoaded();
  return IsValidFrame(data_->currentFrame) ? data_->frames[static_cast<size_t>(data_->currentFrame)].h : 0;
}

// Like the next two queries, this does not start a load, so before the sheet exists the answer is
// false.
bool TAnimatedTexture::IsSlow() { return data_->sheet && data_->sheet->IsSlow(); }

bool TAnimatedTexture::IsRenderTarget() { return data_->sheet && data_->sheet->IsRenderTarget(); }

bool TAnimatedTexture::HasAlpha() { return data_->sheet ? data_->sheet->HasAlpha() : data_->hasAlpha; }

void TAnimatedTexture::Clear() {
  if (TTexture* owner = PixelOwner()) owner->Clear();
}

bool TAnimatedTexture::Save(const TString& path, float quality) {
  TTexture* owner = PixelOwner();
  // With neither a sheet nor a current frame the save is handed to RefuseSave together with the
  // reason.
  return owner != nullptr ? owner->Save(path, quality) : RefuseSave(path, "it has no frame to save");
}

// Asks the current frame's texture instead of the sheet, so the answer can differ from frame to
// frame.
bool TAnimatedTexture::IsRotated() {
  TTexture* frame = CurrentFrameTexture();
  return frame && frame->IsRotated();
}

}  // namespace TS50
