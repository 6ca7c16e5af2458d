// The Collada reader: one TDaeReader walks a parsed Collada 1.4 document and makes its meshes, skinned
// meshes, models and skeletal animations. Only the common profile, "matrix" node transforms, triangle
// and line primitives and skin controllers are read; the document's up axis is kept as it is. Polylists,
// polygons and vertex inputs other than the positions are logged and left out.
//
// Every count, offset and index in a document is checked before it is used: a bad one reads 0 or ends
// its walk, with a logged line, never an allocation or a read beyond what the text holds. The reader's
// recursive walks follow the element nesting, which the XML layer bounds (kMaxXmlNesting).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/math/color.h"
#include "core/base/math/mat4.h"
#include "core/base/string.h"
#include "core/render/render_types.h"

class TiXmlElement;

namespace TS50 {

class TAnimation;
class TCamera;
class TMesh;
class TModel;
class TSkeleton;
class TBone;
class TTexture;
class T3dEffect;
struct TAnimationChannel;

using TDaeFloatArray = std::vector<float>;
using TDaeIntArray = std::vector<int>;
using TDaeNameArray = std::vector<TString>;

// A Collada accessor over one array: element i, parameter value k is data[i * stride + params[k] +
// offset]. Its count is cut to the elements the array holds, and Get checks every index it reads.
template <typename T>
struct TDaeSource {
  const std::vector<T>* data = nullptr;  // none when the accessor has no elements
  int count = 0;
  int offset = 0;
  int stride = 1;
  std::vector<int> params;  // position inside an element of each named parameter value

  int GetParamCount() const { return static_cast<int>(params.size()); }
  bool Has(int64_t element, int64_t param) const;
  // The value, or T() (0, an empty name) for an element or parameter the source does not have.
  T Get(int64_t element, int64_t param) const;
};

using TDaeFloatSource = TDaeSource<float>;
using TDaeIntSource = TDaeSource<int>;
using TDaeNameSource = TDaeSource<TString>;

// One mesh instance as a scene uses it.
struct TDaeMeshRecord {
  std::shared_ptr<TMesh> mesh;
  TString material;      // the primitive's material symbol, then the material id the instance binds
  TString skeletonRoot;  // set by the scene for controller instances
  TString node;          // the node holding the instance
};

// An input of a primitive or skin: a float source and its offset inside the index tuple.
struct TDaeInput {
  const TDaeFloatSource* source = nullptr;
  int offset = 0;

  bool IsPresent() const { return source != nullptr; }
};

struct TDaeSampler {
  std::shared_ptr<TTexture> texture;
  TTextureFilter filter = static_cast<TTextureFilter>(-1);
  TTextureAddress addressU = static_cast<TTextureAddress>(-1);
  TTextureAddress addressV = static_cast<TTextureAddress>(-1);
};

template <typename T>
bool TDaeSource<T>::Has(int64_t element, int64_t param) const {
  return data != nullptr && element >= 0 && element < count && param >= 0 && param < GetParamCount();
}

template <typename T>
T TDaeSource<T>::Get(int64_t element, int64_t param) const {
  if (!Has(element, param)) return T();
  const int64_t index = element * stride + params[static_cast<size_t>(param)] + offset;
  return index >= 0 && index < static_cast<int64_t>(data->size()) ? (*data)[static_cast<size_t>(index)] : T();
}

// Sampler filter and wrap names of the common profile ("LINEAR", "WRAP" for anything unknown).
TTextureFilter FilterFromName(const TString& name);
TTextureAddress WrapFromName(const TString& name);

// Width of an accessor "param" type (compared in lower case; unknown types are 1 wide).
int GetDaeParamWidth(const TString& type);

// Element access: an absent attribute or text reads empty (or `absent`); an attribute that is no
// integer reads 0, logged. A reference ("#id", "url") loses its first character.
TString DaeAttribute(const TiXmlElement* element, const char* name);
TString DaeReference(const TiXmlElement* element, const char* name);
int64_t DaeIntAttribute(const TiXmlElement* element, const char* name, int64_t absent = 0);
const char* DaeText(const TiXmlElement* element);

// Text parsers. Values are separated by any run of white space; numbers are read in the C locale. A
// token that is no number reads 0; a text holding fewer values than asked yields the values it holds.
// Each logs what it had to mend, naming `what`.
// Up to count numbers, each times factor.
std::vector<float> ParseFloatArray(const char* text, int64_t count, float factor, const char* what);
// Up to count integers (kDaeWholeText: all the text holds).
inline constexpr int64_t kDaeWholeText = INT64_MAX;
std::vector<int> ParseIntArray(const char* text, int64_t count, const char* what);
// Up to count names; false (with the names read) when the text holds fewer than count.
bool ParseNameArray(const char* text, int64_t count, std::vector<TString>& names, const char* what);
// 16 numbers in row order; missing ones read 0. The translation (values 3, 7, 11) is times factor.
TMat4 ParseMatrix(const char* text, float factor);
// The "color" child of the element as red, green, blue, alpha; (0, 0, 0, 0) without one.
TColor ReadColor(const TiXmlElement* element);
// One matrix per element of a source with 16 parameter values, translation times factor; none when
// the source has fewer parameter values.
std::vector<TMat4> ReadMatrixArray(const TDaeFloatSource& source, float factor);

class TDaeReader {
 public:
  TDaeReader() = default;
  TDaeReader(const TDaeReader&) = delete;
  TDaeReader& operator=(const TDaeReader&) = delete;
  ~TDaeReader();

  // Builds the outputs from the document's root element; the result is also IsOk(). An empty texture
  // folder becomes the base name's folder + "textures".
  bool Read(const TString& baseName, const TiXmlElement* root, const TString& textureFolder);
  bool IsOk() const { return ok_; }

  const std::vector<std::shared_ptr<TCamera>>& GetCameras() const { return cameras_; }
  const std::vector<std::shared_ptr<TMesh>>& GetMeshes() const { return meshes_; }
  const std::vector<std::shared_ptr<TModel>>& GetModels() const { return models_; }
  const std::vector<std::shared_ptr<TAnimation>>& GetAnimations() const { return animations_; }
  const TString& GetTextureFolder() const { return textureFolder_; }
  float GetUnit() const { return unit_; }

  // Document: arrays and sources.
  // Reads the arrays of a "source" element and its accessor; false when a name array falls short.
  bool ReadSource(const TiXmlElement* source);
  const TDaeFloatSource* FindFloatSource(const TString& id) const;
  const TDaeIntSource* FindIntSource(const TString& id) const;
  const TDaeNameSource* FindNameSource(const TString& id) const;
  const TDaeFloatArray* FindFloatArray(const TString& id) const;
  const TDaeIntArray* FindIntArray(const TString& id) const;
  const TDaeNameArray* FindNameArray(const TString& id) const;

  // Images, effects and materials, read on the first GetEffect. What a document leaves out (an image
  // file, a surface's image, a sampler's source, a technique, a material's effect) is logged and
  // left absent; nothing here fails the load.
  std::shared_ptr<T3dEffect> GetEffect(const TString& materialId);
  void ReadLibraries();
  void ReadImages(const TiXmlElement* element);
  void ReadImage(const TiXmlElement* image);
  void ReadEffect(const TiXmlElement* effect);
  void ReadEffectTechnique(const TiXmlElement* profile, const TString& effectId);
  void ReadMaterialChannels(const TiXmlElement* shading, T3dEffect& effect);
  void ReadMaterial(const TiXmlElement* material);

  // Geometry and skins.
  // False only when every geometry failed (a failed primitive or source, or no mesh made).
  bool ReadGeometries();
  bool ReadGeometryMesh(const TString& geometryId, const TiXmlElement* mesh);
  bool ReadPrimitive(const TString& geometryId, const TDaeFloatSource* positionSource, const TiXmlElement* element,
                     TPrimitiveType type);
  // The index values of the tuples (width values each) hold the inputs' indices at their offsets.
  bool BuildMesh(const TString& geometryId, const TString& material, const TDaeInput& position,
                 const TDaeInput& texCoord, TDaeInput normal, TDaeInput color, int width,
                 const std::vector<int>& values, TPrimitiveType type);
  bool GetGeometryMeshes(std::vector<TDaeMeshRecord>& records, const TString& geometryId) const;
  bool GetControllerMeshes(std::vector<TDaeMeshRecord>& records, const TString& controllerId,
                           const TString& skeletonRootId);
  bool ReadController(const TiXmlElement* controller);
  bool ReadSkin(const TString& controllerId, const TiXmlElement* skin, const TDaeMeshRecord& base);
  void BuildSkinMesh(const TString& controllerId, const TDaeMeshRecord& base, const TMat4& bindShape,
                     const TDaeFloatSource& inverseBinds, const TDaeNameSource* jointNames,
                     const TDaeFloatSource& weights, int jointOffset, int weightOffset, int width,
                     const std::vector<int>& vcount, const std::vector<int>& v);

  // Scene, skeletons and animations. An instance naming nothing the reader made adds no mesh and fails
  // nothing; only the animations' sources can fail the load.
  void ReadScene();
  void ReadVisualScene(const TiXmlElement* scene);
  void CollectSkeletonRoot(const TiXmlElement* node, TString& rootId, const TiXmlElement* scene);
  TString LowestCommonAncestor(const TiXmlElement* scene, const TString& a, const TString& b) const;
  void ReadNodeInstances(const TiXmlElement* node, const TString& sceneId, const TString& rootId);
  void ReadInstance(const TString& nodeId, const TiXmlElement* instance, const TString& rootId,
                    std::vector<TDaeMeshRecord>& records);
  std::shared_ptr<TSkeleton> GetSkeleton(const TString& rootId);
  std::shared_ptr<TSkeleton> BuildSkeleton(const TiXmlElement* rootNode, const TString& rootId);
  void ReadJoint(std::vector<TBone>& bones, const TiXmlElement* node, int parentIndex);
  // A channel keeps as many keys as its time and matrix sources both have; one without keys is left out.
  bool ReadAnimations();
  bool ReadAnimation(const TiXmlElement* animation, std::vector<TAnimationChannel>& channels, float& duration);

 private:
  // The last array an array reader read or reused: exactly one of the three is set.
  struct TLastArray {
    TString id;
    const TDaeFloatArray* floats = nullptr;
    const TDaeIntArray* ints = nullptr;
    const TDaeNameArray* names = nullptr;
  };

  bool ReadArrays(const TiXmlElement* source);
  void ReadAccessor(const TiXmlElement* source);
  // A mesh's registration name: the id, with "_" appended while the asset manager holds the name.
  void RegisterMesh(const TString& id, const std::shared_ptr<TMesh>& mesh);

  std::vector<std::shared_ptr<TCamera>> cameras_;
  std::vector<std::shared_ptr<TMesh>> meshes_;
  std::vector<std::shared_ptr<TAnimation>> animations_;
  std::vector<std::shared_ptr<TModel>> models_;
  bool ok_ = true;
  TString baseName_;
  TString textureFolder_;
  const TiXmlElement* root_ = nullptr;
  float unit_ = 1.0f;

  std::map<TString, TDaeFloatArray> floatArrays_;
  std::map<TString, TDaeIntArray> intArrays_;
  std::map<TString, TDaeNameArray> nameArrays_;
  std::map<TString, TDaeFloatSource> floatSources_;
  std::map<TString, TDaeIntSource> intSources_;
  std::map<TString, TDaeNameSource> nameSources_;
  TLastArray lastArray_;

  // Images and effects.
  std::map<TString, std::shared_ptr<TTexture>> images_;  // by image id and surface sid
  std::map<TString, TDaeSampler> samplers_;              // by sampler sid
  std::map<TString, std::shared_ptr<T3dEffect>> effects_;  // by effect id and material id
  bool librariesRead_ = false;

  // Geometry and skins.
  std::map<TString, std::vector<TDaeMeshRecord>> geometryMeshes_;
  std::map<TString, std::vector<TDaeMeshRecord>> controllerMeshes_;
  std::map<const TMesh*, std::map<int, std::vector<int>>> positionMaps_;
  // The name each id's last mesh was registered under: the names before it are taken (by meshes this
  // reader holds), so the search for a free one goes on from there.
  std::map<TString, TString> lastRegisteredNames_;

  // Scene and skeletons.
  std::map<TString, std::vector<TDaeMeshRecord>> modelRecords_;  // by visual-scene id
  std::map<TString, std::shared_ptr<TSkeleton>> skeletons_;      // by root node id
};

}  // namespace TS50
