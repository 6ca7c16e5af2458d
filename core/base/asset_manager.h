#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/base/asset.h"
#include "core/base/string.h"

namespace TS50 {

class TLoader;

// What an asset kind gives the manager, registered by file extension when its
// subsystem starts.
struct TAssetKind {
  // Makes (or finds) the asset for a file name plus options, e.g.
  // "ui/button.png?noqueue". The factory registers it under its own names and
  // decides whether it loads at once or on the loader thread. Null on failure.
  std::function<std::shared_ptr<TAsset>(const TString& name)> create;
  // Container kinds only: the contained object of that name, null when absent.
  std::function<std::shared_ptr<TAsset>(const std::shared_ptr<TAsset>& container,
                                        const TString& child)>
      findChild;
};

// The device-event side of the manager, as the platform layer sees it.
class TAssetManagerBase {
 public:
  virtual void OnDeviceRestore() = 0;
  virtual void OnDeviceLost() = 0;
  virtual void QueueLoad(const std::shared_ptr<TAsset>& asset, bool wait) = 0;
  virtual void ReleaseOnMainThread(const std::shared_ptr<TAsset>& asset) = 0;
  virtual ~TAssetManagerBase() = default;
};

// The asset cache and factory. The cache holds weak references only, so it
// never keeps an asset alive. One instance, made by the platform object at
// start-up; constructing one makes it the instance, destroying it clears the
// instance and stops its loader (tests make their own to start afresh).
class TAssetManager : public TAssetManagerBase {
 public:
  TAssetManager();
  ~TAssetManager() override;
  TAssetManager(const TAssetManager&) = delete;
  TAssetManager& operator=(const TAssetManager&) = delete;

  static TAssetManager* GetInstance();

  // Asset kinds by extension without the '.' ("png"), a process-wide table
  // filled at start-up. Registering an extension again replaces its kind.
  static void RegisterKind(const TString& extension, TAssetKind kind);
  static void UnregisterKind(const TString& extension);

  // Device loss: every live asset releases its video memory (in name order,
  // once per name it is cached under); expired entries are pruned.
  void OnDeviceLost() override;
  // Device reset: every live asset rebuilds, called outside the cache lock so
  // that restoring may load or register assets.
  void OnDeviceRestore() override;
  void QueueLoad(const std::shared_ptr<TAsset>& asset, bool wait) override;
  void ReleaseOnMainThread(const std::shared_ptr<TAsset>& asset) override;

  // Creates the loader on the first call, then drops the references of
  // finished loads. Called on the main thread.
  void Update();

  // The cache entry for exactly this name; null when absent or expired.
  std::shared_ptr<TAsset> FindAsset(const TString& name) const;
  // Caches the asset under the name. With `aliases` also under the name
  // without options and, unless that ends with ']', without its extension:
  // ui/button.png?noqueue is cached under that, ui/button.png and ui/button.
  void RegisterAsset(const TString& name, const std::shared_ptr<TAsset>& asset, bool aliases);
  void UnregisterAsset(const TString& name);

  // The name itself when it exists, else the name with the first standard
  // extension that exists, else "".
  TString FindAssetFile(const TString& name) const;

  // The one way to get an asset by name: from the cache, or made by the kind
  // of its file's extension and cached under the requested name. With `load`
  // an asset not yet loaded is loaded at once (waiting). A name with a
  // "<child>" part gives the contained object of a container kind. Null when
  // no file is found (logged unless `quiet`), when the extension has no kind,
  // or when the kind gives nothing.
  std::shared_ptr<TAsset> LoadAsset(const TString& name, bool load, bool quiet);

 private:
  TLoader& Loader();

  std::map<TString, std::weak_ptr<TAsset>> cache_;
  std::once_flag loaderCreated_;
  std::unique_ptr<TLoader> loader_;
};

}  // namespace TS50
