/*
 * Simulates a texture memory with a byte budget that drops the least recently drawn textures
 * first. BeginFrame opens a frame by rereading the budget and clearing the frame count; each Touch
 * then finds the texture that owns the pixels and either moves its entry to the front or adds it
 * and counts its bytes. The list, the index into it and totalBytes_ describe the same entries and
 * have to change together.
 */
#include "core/render/texture_tracker.h"

#include <limits>

#include "core/base/settings.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture_data.h"

namespace TS50 {

namespace {

// The pixel owner behind what was bound (an animated texture's current frame first).
std::shared_ptr<TTexture> ResolveTracked(const std::shared_ptr<TAsset>& asset) {
  std::shared_ptr<TTexture> texture = AssetCast<TTexture>(asset);
  if (texture) texture = texture->GetCurrentFrame();
  return ResolveDataOwner(texture);
}

// The device texture's size at 32 bits per pixel.
int64_t TrackedBytes(const std::shared_ptr<TTexture>& texture) {
  if (!texture) return 0;
  const TTextureData* data = texture->GetData();
  // Widened before multiplying, so large sizes do not overflow an int; 1024 x 512 gives 2097152
  // bytes.
  return static_cast<int64_t>(data->GetAllocatedWidth()) * data->GetAllocatedHeight() * 4;
}

}  // namespace

TTextureTracker& TTextureTracker::GetInstance() {
  static TTextureTracker tracker;
  return tracker;
}

int TTextureTracker::ReadBudgetSetting() {
  return GetSettingInt("virtualvram", 0, 0, std::numeric_limits<int>::max(), TOutOfRange::kSaturate);
}

void TTextureTracker::BeginFrame() {
  const int64_t budget = ReadBudgetSetting();
  if (budget != budgetBytes_) {
    budgetBytes_ = budget;
    Flush();
  }
  frameBytes_ = 0;
}

void TTextureTracker::Touch(const std::shared_ptr<TAsset>& asset) {
  if (!asset) return;
  const std::shared_ptr<TTexture> texture = ResolveTracked(asset);
  // Ordered by ownership, so the key stays valid and distinct even after the texture is gone.
  const TIdentity identity = texture;
  const int64_t bytes = TrackedBytes(texture);

  if (auto found = index_.find(identity); found != index_.end()) {
    TEntryList::iterator entry = found->second;
    if (entry != lruList_.begin()) {
      // Splicing relinks the node without copying it, so the iterator kept in index_ stays valid.
      lruList_.splice(lruList_.begin(), lruList_, entry);
      totalBytes_ += bytes - entry->bytes;
      entry->bytes = bytes;
    }
    return;
  }

  lruList_.push_front({identity, bytes});
  index_.emplace(identity, lruList_.begin());
  totalBytes_ += bytes;
  frameBytes_ += static_cast<uint32_t>(bytes);
  // With a budget of 100, an old entry of 60 and a new one of 70 make 130, so the old one goes. A
  // texture larger than the whole budget drops out itself and counts again at its next Touch.
  while (totalBytes_ > budgetBytes_ && !lruList_.empty()) {
    const TEntry& last = lruList_.back();
    totalBytes_ -= last.bytes;
    // The index entry goes first, because its key is read from the list node that is removed next.
    index_.erase(last.texture);
    lruList_.pop_back();
  }
}

void TTextureTracker::Flush() {
  totalBytes_ = 0;
  lruList_.clear();
  index_.clear();
}

}  // namespace TS50
