#pragma once

#include <atomic>
#include <memory>

namespace TS50 {

// Identifies a class: the address of a static per-class function that returns
// its own address. Unique for every class that declares one, with no table to
// keep in step.
using TClassId = const void*;

// Where an asset stands. Owners poll it; there is no completion callback.
enum class TAssetLoadState : int {
  kNotLoaded = 0,  // new, queued, or queued again after a device loss
  kLoaded = 1,
  kFailed = 2,
};

// Declares the class-identity operations of an asset kind. Put it in the
// public part of every TAsset subclass: TS50_ASSET_KIND(TTexture, TAsset).
#define TS50_ASSET_KIND(Class, Base)                                                      \
  static ::TS50::TClassId ClassId() { return reinterpret_cast<::TS50::TClassId>(&Class::ClassId); } \
  const char* GetClassName() const override { return #Class; }                            \
  bool IsKindOf(::TS50::TClassId id) const override {                                     \
    return id == Class::ClassId() || Base::IsKindOf(id);                                  \
  }                                                                                       \
  bool IsOfType(::TS50::TClassId id) const override { return IsKindOf(id); }

// Every loadable resource. Users hold shared pointers; the asset manager keeps
// only weak ones, so an asset lives exactly as long as somebody uses it. An
// asset must be owned by a shared pointer before it is loaded.
class TAsset : public std::enable_shared_from_this<TAsset> {
 public:
  TAsset() = default;
  TAsset(const TAsset&) = delete;
  TAsset& operator=(const TAsset&) = delete;

  static TClassId ClassId();
  virtual const char* GetClassName() const;
  // True for the class's own id or any base's.
  virtual bool IsKindOf(TClassId id) const;
  // Always the same answer as IsKindOf.
  virtual bool IsOfType(TClassId id) const;
  virtual ~TAsset() = default;
  // Releases what lives in video memory.
  virtual void OnDeviceLost() {}
  // Rebuilds after a device reset.
  virtual void OnDeviceRestore() {}
  // The loading work, run on the loader thread. True when it succeeded.
  virtual bool DoLoad();

  TAssetLoadState GetLoadState() const { return loadState_.load(); }
  void SetLoadState(TAssetLoadState state) { loadState_.store(state); }

  // The owning shared pointer; throws std::bad_weak_ptr when none owns it yet.
  std::shared_ptr<TAsset> GetPtr();

  // Sets the state back to not loaded and hands the asset to the loader thread.
  // With `wait` the asset jumps the queue and Load returns once the state is no
  // longer kNotLoaded (or at once when nothing can load; see TLoader::Load).
  void Load(bool wait);
  void LoadNow() { Load(true); }

 private:
  std::atomic<TAssetLoadState> loadState_{TAssetLoadState::kNotLoaded};
};

// A kind-testing shared-pointer cast: null for a null asset or one whose
// IsKindOf rejects T's class id.
template <class T>
std::shared_ptr<T> AssetCast(const std::shared_ptr<TAsset>& asset) {
  if (!asset || !asset->IsKindOf(T::ClassId())) return nullptr;
  return std::static_pointer_cast<T>(asset);
}

}  // namespace TS50
