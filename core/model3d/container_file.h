// Scene-file containers: one asset per ".p3d" scene file or ".dae" Collada document, holding the
// cameras, meshes, models and animations of the file as child assets reachable by name, and through
// the asset manager as "base<child>" (all but the cameras of a ".p3d" file).
#pragma once

#include <memory>

#include "core/base/asset.h"
#include "core/base/linklist.h"
#include "core/base/string.h"

namespace TS50 {

class TAnimation;
class TCamera;
class TMesh;
class TModel;

using TCameraList = TQmList<std::shared_ptr<TCamera>>;
using TMeshList = TQmList<std::shared_ptr<TMesh>>;
using TModelList = TQmList<std::shared_ptr<TModel>>;
using TAnimationList = TQmList<std::shared_ptr<TAnimation>>;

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
  // The lists; each getter loads the container first when it has not been tried yet.
  virtual const TCameraList& GetCameras() = 0;
  virtual const TMeshList& GetMeshes() = 0;
  virtual const TModelList& GetModels() = 0;
  virtual const TAnimationList& GetAnimations() = 0;
  // The first child of that list whose own name equals name exactly; null when none.
  virtual std::shared_ptr<TAsset> GetCamera(const TString& name);
  virtual std::shared_ptr<TAsset> GetMesh(const TString& name);
  virtual std::shared_ptr<TAsset> GetModel(const TString& name);
  virtual std::shared_ptr<TAsset> GetAnimation(const TString& name);
  // A camera, else a mesh, else a model, else an animation of that name; null when none.
  virtual std::shared_ptr<TAsset> GetAsset(const TString& name);
};

// The container with its four lists. A loader (its DoLoad, on the loader thread or a thread waiting
// in LoadNow) fills them through the Add functions before the load state leaves "not loaded"; others
// read them only after that.
class TContainerFileImpl : public TContainerFile {
 public:
  TS50_ASSET_KIND(TContainerFileImpl, TContainerFile)

  explicit TContainerFileImpl(const TString& fileName) : fileName_(fileName) {}
  const TString& GetFileName() const override { return fileName_; }
  bool DoLoad() override = 0;

  const TCameraList& GetCameras() override;
  const TMeshList& GetMeshes() override;
  const TModelList& GetModels() override;
  const TAnimationList& GetAnimations() override;

  // The file name without its options ("?..."), its child part ("<..."), then a trailing ".dae" and
  // then a trailing ".p3d": "ships/boat.p3d?x=1" gives "ships/boat".
  TString GetBaseName() const;
  // Caches every child as "base<name>" (cameras, meshes, models, animations, each in list order, so a
  // later child of a name replaces an earlier one in the cache).
  void RegisterChildren();

  // For the loaders: append to the back of a list. They neither load nor register.
  void AddCamera(std::shared_ptr<TCamera> camera) { cameras_.PushBack(std::move(camera)); }
  void AddMesh(std::shared_ptr<TMesh> mesh) { meshes_.PushBack(std::move(mesh)); }
  void AddModel(std::shared_ptr<TModel> model) { models_.PushBack(std::move(model)); }
  void AddAnimation(std::shared_ptr<TAnimation> animation) { animations_.PushBack(std::move(animation)); }

 protected:
  void LoadIfUntried() {
    if (GetLoadState() == TAssetLoadState::kNotLoaded) LoadNow();
  }
  // A load that TAsset::Load started again must not keep the children of the one before.
  void ClearChildren();

 private:
  TString fileName_;
  TQmLinkList<std::shared_ptr<TCamera>> cameras_;
  TQmLinkList<std::shared_ptr<TMesh>> meshes_;
  TQmLinkList<std::shared_ptr<TModel>> models_;
  TQmLinkList<std::shared_ptr<TAnimation>> animations_;
};

// A ".p3d" scene file: one encoded P3dFile record, read whole through the file layer.
class TP3dFile : public TContainerFileImpl {
 public:
  TS50_ASSET_KIND(TP3dFile, TContainerFileImpl)
  explicit TP3dFile(const TString& fileName) : TContainerFileImpl(fileName) {}

  // Once tried, reports the stored outcome without reading again. An empty file name fails with the
  // state left "not loaded"; a file that cannot be opened, is shorter than its size or does not decode
  // fails with the state "failed" and no children. Records the builders make nothing of are skipped.
  bool DoLoad() override;
};

// A ".dae" Collada document.
class TDaeFile : public TContainerFileImpl {
 public:
  TS50_ASSET_KIND(TDaeFile, TContainerFileImpl)
  explicit TDaeFile(const TString& fileName) : TContainerFileImpl(fileName) {}

  // Once tried, reports the stored outcome. A missing file fails silently; a document that does not
  // parse, has no root or a root other than "COLLADA" fails, logged, with no children. Otherwise the
  // reader's outputs become the children (registered as "base<name>") even when it fails.
  bool DoLoad() override;
};

}  // namespace TS50
