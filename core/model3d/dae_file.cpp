// Loading a ".dae" container: the document is read through the file layer and walked by a reader.
#include <tinyxml.h>

#include "core/base/log.h"
#include "core/base/xml_document.h"
#include "core/model3d/camera.h"
#include "core/model3d/container_file.h"
#include "core/model3d/dae_reader.h"
#include "core/model3d/mesh.h"
#include "core/model3d/model.h"
#include "core/model3d/skeletal_animation.h"

namespace TS50 {

bool TDaeFile::DoLoad() {
  if (GetLoadState() != TAssetLoadState::kNotLoaded) return GetLoadState() == TAssetLoadState::kLoaded;
  TiXmlDocument document;
  if (!LoadXmlFile(GetFileName(), &document)) {
    // A missing file leaves the document untouched and is the asset loader's to report; a parse
    // error was logged by the XML layer.
    const bool empty = document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY ||
                       (!document.Error() && document.FirstChild() != nullptr);
    if (empty) DebugLog(TString::Format("ERROR: Collada File %s has no root element.", GetFileName()));
    if (document.Error() || empty) SetLoadState(TAssetLoadState::kFailed);
    return false;
  }
  const TiXmlElement* root = document.RootElement();
  if (TString(root->Value()) != "COLLADA") {
    DebugLog(TString::Format("ERROR: Collada File %s missing 'COLLADA' element.", GetFileName()));
    SetLoadState(TAssetLoadState::kFailed);
    return false;
  }

  TDaeReader reader;
  const bool ok = reader.Read(GetBaseName(), root, TString());
  for (const auto& camera : reader.GetCameras()) AddCamera(camera);
  for (const auto& model : reader.GetModels()) AddModel(model);
  for (const auto& mesh : reader.GetMeshes()) AddMesh(mesh);
  for (const auto& animation : reader.GetAnimations()) AddAnimation(animation);
  RegisterChildren();
  SetLoadState(ok ? TAssetLoadState::kLoaded : TAssetLoadState::kFailed);
  return ok;
}

}  // namespace TS50
