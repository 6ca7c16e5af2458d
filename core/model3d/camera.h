// Cameras: a named matrix carried by a scene file, stored and exported but never interpreted here.
// Scene-file cameras are not registered with the asset manager; they are reached through their
// container only.
#pragma once

#include <memory>

#include "core/base/asset.h"
#include "core/base/math/mat4.h"
#include "core/base/string.h"
#include "schema/camera.pb.h"

namespace TS50 {

class TCamera : public TAsset {
 public:
  // Created loaded.
  explicit TCamera(const TString& name) : name_(name) { SetLoadState(TAssetLoadState::kLoaded); }
  TS50_ASSET_KIND(TCamera, TAsset)

  bool DoLoad() override = 0;
  virtual const TMat4& GetTransform() const = 0;
  virtual void SetTransform(const TMat4& transform) = 0;
  virtual void ExportToProto(TsProtoBuf::Camera& message) const = 0;

  // The plain name, without the container's prefix.
  const TString& GetName() const { return name_; }

 private:
  TString name_;
};

class TCameraImpl : public TCamera {
 public:
  // The transform starts as the identity.
  explicit TCameraImpl(const TString& name) : TCamera(name) {}
  TS50_ASSET_KIND(TCameraImpl, TCamera)

  static std::shared_ptr<TCameraImpl> Create(const TString& name) { return std::make_shared<TCameraImpl>(name); }
  // The base name is not used: cameras are not registered. An absent matrix reads as zeros.
  static std::shared_ptr<TCameraImpl> CreateFromProto(const TString& baseName, const TsProtoBuf::Camera& message);

  bool DoLoad() override { return GetLoadState() == TAssetLoadState::kLoaded; }
  const TMat4& GetTransform() const override { return transform_; }
  void SetTransform(const TMat4& transform) override { transform_ = transform; }
  void ExportToProto(TsProtoBuf::Camera& message) const override;

 private:
  TMat4 transform_;
};

}  // namespace TS50
