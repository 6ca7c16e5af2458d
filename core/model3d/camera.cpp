/*
 * Turns camera records into cameras and back; both directions carry only the name and the matrix,
 * so any other field of a record is lost between load and export.
 */
#include "core/model3d/camera.h"

#include "core/base/scene_record.h"
#include "core/model3d/schema_conversions.h"

namespace TS50 {

std::shared_ptr<TCameraImpl> TCameraImpl::CreateFromProto(const TString& /*baseName*/,
                                                          const TsProtoBuf::Camera& message) {
  TMat4 transform;
  Mat4FromProto(message.transform(), transform);
  auto camera = Create(RecordText(message.name()));
  camera->SetTransform(transform);
  return camera;
}

void TCameraImpl::ExportToProto(TsProtoBuf::Camera& message) const {
  message.set_name(GetName().CStr());
  Mat4ToProto(GetTransform(), *message.mutable_transform());
}

}  // namespace TS50
