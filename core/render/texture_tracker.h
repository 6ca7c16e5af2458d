// A model of a video memory of configurable size ("virtual VRAM"): counts, per frame, how many
// bytes of textures would have had to be brought into such a memory. It frees nothing: it keeps
// weak records of the textures drawn, least recently drawn last.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace TS50 {

class TAsset;
class TTexture;

class TTextureTracker {
 public:
  // The one tracker, made on first use.
  static TTextureTracker& GetInstance();

  TTextureTracker() = default;
  TTextureTracker(const TTextureTracker&) = delete;
  TTextureTracker& operator=(const TTextureTracker&) = delete;
  virtual ~TTextureTracker() = default;

  // The setting "virtualvram": the budget in bytes, 0 for none.
  static int ReadBudgetSetting();
  // Reads the budget from the setting "virtualvram" (a change forgets every entry) and starts
  // counting a new frame.
  virtual void BeginFrame();
  // Records that texture's pixels are about to be drawn.
  virtual void Touch(const std::shared_ptr<TAsset>& texture);
  // Bytes newly counted since the frame began.
  virtual uint32_t GetFrameBytes() const { return frameBytes_; }
  // Forgets every entry; the budget and the frame count stay.
  virtual void Flush();

  int64_t GetTotalBytes() const { return totalBytes_; }
  int GetEntryCount() const { return static_cast<int>(lruList_.size()); }

 private:
  struct TEntry {
    std::weak_ptr<TTexture> texture;
    int64_t bytes;
  };
  using TEntryList = std::list<TEntry>;
  using TIdentity = std::weak_ptr<TTexture>;

  std::list<TEntry> lruList_;  // most recently drawn first
  std::map<TIdentity, TEntryList::iterator, std::owner_less<TIdentity>> index_;
  int64_t totalBytes_ = 0;
  int64_t budgetBytes_ = 0;
  uint32_t frameBytes_ = 0;
};

}  // namespace TS50
