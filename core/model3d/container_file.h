// Scene-file containers: one asset per ".p3d" scene file or ".dae" Collada document, holding the
// cameras, meshes, models and animations of the file as child assets reachable by name, and through
// the asset manager as "base<child>".
//
// The two loaders and the child lists come with the 3D model layer; in this build a container is made,
// cached and queued like any asset, and its load fails, logged, because no loader for its format is
// built in yet.
#pragma once

#include <memory>

#include "core/base/asset.h"
#include "core/base/string.h"

namespace TS50 {

class TContainerFile : public TAsset {
 public:
  TS50_ASSET_KIND(TContainerFile, TAsset)

  // The container factory (the asset manager's for "p3d" and "dae"). A cached container is returned,
  // loaded at once when loadNow is set and it has not loaded yet. Otherwise a name containing ".p3d"
  // (searched from the end) makes a TP3dFile, one containing ".dae" a TDaeFile; the container is cached
  // under the name (without aliases) and loaded now or queued. Another name is asked of the asset
  // manager and accepted only when the result is a container.
  static std::shared_ptr<TContainerFile> Get(const TString& name, bool loadNow);
  // Registers the factory and the child lookup for "p3d" and "dae" in the asset manager.
  static void RegisterAssetKinds();

  virtual const TString& GetFileName() const = 0;
  // The contained object of that name, or null.
  virtual std::shared_ptr<TAsset> GetAsset(const TString& name);
};

// The container of a scene file. The child lists come with the 3D model layer; in this build no format
// has a loader, so a load fails with a logged line.
class TContainerFileImpl : public TContainerFile {
 public:
  TS50_ASSET_KIND(TContainerFileImpl, TContainerFile)

  TContainerFileImpl(const TString& fileName, const char* format) : fileName_(fileName), format_(format) {}
  const TString& GetFileName() const override { return fileName_; }
  bool DoLoad() override;

  // The file name without its options ("?..."), its child part ("<..."), then a trailing ".dae" and
  // then a trailing ".p3d": "ships/boat.p3d?x=1" gives "ships/boat".
  TString GetBaseName() const;

 private:
  TString fileName_;
  const char* format_;
};

class TP3dFile : public TContainerFileImpl {
 public:
  TS50_ASSET_KIND(TP3dFile, TContainerFileImpl)
  explicit TP3dFile(const TString& fileName) : TContainerFileImpl(fileName, "scene file") {}
};

class TDaeFile : public TContainerFileImpl {
 public:
  TS50_ASSET_KIND(TDaeFile, TContainerFileImpl)
  explicit TDaeFile(const TString& fileName) : TContainerFileImpl(fileName, "Collada document") {}
};

}  // namespace TS50
