// The Collada reader's scene, skeletons and animations: each visual scene the document's scene names
// becomes one skinned model of the mesh instances in its node tree, posed by a skeleton built from the
// nodes below the common root of its skeleton references; each animation library becomes one skeletal
// animation whose channels animate nodes through their matrices.
#include <tinyxml.h>

#include <algorithm>
#include <cmath>

#include "core/base/log.h"
#include "core/model3d/dae_reader.h"
#include "core/model3d/effect3d.h"
#include "core/model3d/model.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"

namespace TS50 {
namespace {

// A return inside visit ends that child's turn only, like continue. Walks that must stop early or
// return a result are written as plain loops instead.
template <typename Visit>
void ForEachChild(const TiXmlElement* parent, const char* name, Visit visit) {
  for (const TiXmlElement* child = parent->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    visit(child);
  }
}

// Bits of what a subtree holds, for the common ancestor search.
constexpr int kHoldsA = 1;
constexpr int kHoldsB = 2;
// Both bits together mean that the subtree is a common ancestor; they also end the search among
// the remaining children.
constexpr int kHoldsBoth = kHoldsA | kHoldsB;

// Which of a and b the node's subtree holds; the first node found holding both (the deepest, as the
// search returns from below) becomes the result.
int SearchCommonAncestor(const TiXmlElement* node, const TString& a, const TString& b, TString& result) {
  const TString id = DaeAttribute(node, "id");
  // The node counts as part of its own subtree, so when a lies above b the answer is a itself: a
  // brings one bit and its descendant the other.
  int holds = (id == a ? kHoldsA : 0) | (id == b ? kHoldsB : 0);
  for (const TiXmlElement* child = node->FirstChildElement("node"); child != nullptr && holds != kHoldsBoth;
       child = child->NextSiblingElement("node")) {
    holds |= SearchCommonAncestor(child, a, b, result);
  }
  // Each ancestor of the found node also ends up with both bits, and the empty test keeps them
  // from replacing it. If the deepest common node has no id, the result is still empty and the
  // nearest ancestor with an id is taken.
  if (holds == kHoldsBoth && result.IsEmpty()) result = id;
  return holds;
}

// The element itself or the first node below it, in document order, with that id.
const TiXmlElement* FindNodeById(const TiXmlElement* element, const TString& id) {
  // The starting element is tested too, so a visual scene can match by its own id. The id must not
  // be empty, since an element without an id reads as empty and would match.
  if (DaeAttribute(element, "id") == id) return element;
  for (const TiXmlElement* child = element->FirstChildElement("node"); child != nullptr;
       child = child->NextSiblingElement("node")) {
    if (const TiXmlElement* found = FindNodeById(child, id)) return found;
  }
  return nullptr;
}

// A key matrix as the bone rebuilds it: rotation, then each column scaled, then translated. The
// columns' lengths are the scale and the normalised columns the rotation.
void DecomposeKey(TMat4 matrix, TQuat& rotation, TVec3& translation, TVec3& scale) {
  // Taken out and zeroed first, so that the quaternion is made from rotation and scale alone. The
  // matrix is a copy; the caller's stays as it was.
  translation = TVec3(matrix[0].w, matrix[1].w, matrix[2].w);
  for (int row = 0; row < 3; ++row) matrix[row].w = 0.0f;
  for (int column = 0; column < 3; ++column) {
    TVec3 axis(matrix[0][column], matrix[1][column], matrix[2][column]);
    const float length = axis.Length();
    scale[column] = length;
    // A column of length 0 can't be normalised: dividing would fill it with NaN. It keeps scale 0
    // and its zeros. A column (0, 2, 0) gives scale 2 and the axis (0, 1, 0).
    if (length == 0.0f) continue;
    for (int row = 0; row < 3; ++row) matrix[row][column] /= length;
  }
  rotation = QuatFromMatrix(matrix);
  rotation.Normalize();
}

}  // namespace

// Works in two passes: first the mesh records of each visual scene are gathered, then the scene
// element picks among them by url. A visual scene that no scene element names makes no model.
void TDaeReader::ReadScene() {
  ForEachChild(root_, "library_visual_scenes", [this](const TiXmlElement* library) {
    ForEachChild(library, "visual_scene", [this](const TiXmlElement* scene) { ReadVisualScene(scene); });
  });

  ForEachChild(root_, "scene", [this](const TiXmlElement* scene) {
    const TiXmlElement* instance = scene->FirstChildElement("instance_visual_scene");
    if (instance == nullptr) return;
    const TString id = DaeReference(instance, "url");
    const auto found = modelRecords_.find(id);
    // A scene without mesh records gives no model.
    if (found == modelRecords_.end() || found->second.empty()) return;

    // One model poses one skeleton: meshes skinned to another are left out.
    TModel::TMeshDataLinkList meshData;
    TString rootId;
    for (const TDaeMeshRecord& record : found->second) {
      if (!record.mesh) continue;
      // The first record with a skeleton root decides for the model. Records without a root belong
      // to no skeleton and stay in, whichever root was chosen.
      if (rootId.NotEmpty() && record.skeletonRoot.NotEmpty() && record.skeletonRoot != rootId) {
        DebugLog(TString::Format("Collada %s: scene %s has a mesh on skeleton %s besides %s; it is left out",
                                 baseName_, id, record.skeletonRoot, rootId));
        continue;
      }
      if (record.skeletonRoot.NotEmpty()) rootId = record.skeletonRoot;
      TModel::TModelMeshData entry(record.mesh);
      // By now the material is the id that the instance bound, or still the primitive's symbol
      // where nothing was bound.
      entry.effect = GetEffect(record.material);
      entry.attachBone = record.node;
      meshData.PushBack(entry);
    }
    // A scene of plain geometry gets a null skeleton, and so does one whose root node isn't found;
    // the model is made either way.
    const std::shared_ptr<TSkeleton> skeleton = rootId.NotEmpty() ? GetSkeleton(rootId) : nullptr;
    models_.push_back(std::make_shared<TSkinnedModel>(id, skeleton, meshData, TMat4()));
  });
}

void TDaeReader::ReadVisualScene(const TiXmlElement* scene) {
  TString rootId;
  // The whole tree is walked for the root before any instance is read. A controller further on can
  // move the root up, and instances read earlier would then carry the old one.
  ForEachChild(scene, "node", [&](const TiXmlElement* node) { CollectSkeletonRoot(node, rootId, scene); });
  const TString sceneId = DaeAttribute(scene, "id");
  ForEachChild(scene, "node", [&](const TiXmlElement* node) { ReadNodeInstances(node, sceneId, rootId); });
}

void TDaeReader::CollectSkeletonRoot(const TiXmlElement* node, TString& rootId, const TiXmlElement* scene) {
  ForEachChild(node, "instance_controller", [&](const TiXmlElement* instance) {
    ForEachChild(instance, "skeleton", [&](const TiXmlElement* skeleton) {
      const TString id = TString(DaeText(skeleton)).Substring(1);
      // The first reference is the root, and each later one can only widen it. With "thigh_l" and
      // then "thigh_r", both below "pelvis", the root goes from "thigh_l" to "pelvis".
      if (rootId.IsEmpty()) {
        rootId = id;
        return;
      }
      const TString ancestor = LowestCommonAncestor(scene, id, rootId);
      // Without a common node, as when the two lie under different top nodes of the scene, the
      // root found so far stays.
      if (ancestor.NotEmpty()) rootId = ancestor;
    });
  });
  ForEachChild(node, "node", [&](const TiXmlElement* child) { CollectSkeletonRoot(child, rootId, scene); });
}

TString TDaeReader::LowestCommonAncestor(const TiXmlElement* scene, const TString& a, const TString& b) const {
  // Equal ids need no search. They would set both bits at once, and the result would depend on the
  // node being in this scene.
  if (a == b) return a;
  TString result;
  for (const TiXmlElement* node = scene->FirstChildElement("node"); node != nullptr;
       node = node->NextSiblingElement("node")) {
    // Each top node is searched by itself, since the scene is no node and can't be the ancestor.
    // The bits of different top nodes are not combined.
    if (SearchCommonAncestor(node, a, b, result) == kHoldsBoth) break;
  }
  return result;
}

void TDaeReader::ReadNodeInstances(const TiXmlElement* node, const TString& sceneId, const TString& rootId) {
  // The recursion below may look up the same entry again; the reference stays valid because
  // std::map doesn't move its elements. Nodes of one scene thus append to one list, parents before
  // children.
  std::vector<TDaeMeshRecord>& records = modelRecords_[sceneId];
  const TString nodeId = DaeAttribute(node, "id");
  ForEachChild(node, "instance_controller",
               [&](const TiXmlElement* instance) { ReadInstance(nodeId, instance, rootId, records); });
  // Plain geometry is given an empty root even in a scene with a skeleton, which sends
  // ReadInstance to the geometry lookup instead of the controllers.
  ForEachChild(node, "instance_geometry",
               [&](const TiXmlElement* instance) { ReadInstance(nodeId, instance, TString(), records); });
  ForEachChild(node, "node", [&](const TiXmlElement* child) { ReadNodeInstances(child, sceneId, rootId); });
}

void TDaeReader::ReadInstance(const TString& nodeId, const TiXmlElement* instance, const TString& rootId,
                              std::vector<TDaeMeshRecord>& records) {
  const TString url = DaeReference(instance, "url");
  // The list already holds the records of earlier instances. Only those from here on belong to
  // this one and may get its node and materials.
  const size_t first = records.size();
  if (rootId.NotEmpty()) {
    // The empty root tells two cases apart: it is normal for plain geometry, but for a controller
    // it means that the scene has no skeleton reference.
    GetControllerMeshes(records, url, rootId);
  } else if (TString(instance->Value()) == "instance_controller") {
    DebugLog(TString::Format("Collada %s: controller %s is instanced in a scene without skeleton; it is left out",
                             baseName_, url));
    return;
  } else {
    GetGeometryMeshes(records, url);
  }

  const TiXmlElement* bind = instance->FirstChildElement("bind_material");
  const TiXmlElement* common = bind != nullptr ? bind->FirstChildElement("technique_common") : nullptr;
  for (size_t i = first; i < records.size(); ++i) {
    TDaeMeshRecord& record = records[i];
    record.node = nodeId;
    // Without a binding the record keeps the primitive's symbol as its material.
    if (common == nullptr) continue;
    for (const TiXmlElement* material = common->FirstChildElement("instance_material"); material != nullptr;
         material = material->NextSiblingElement("instance_material")) {
      if (DaeAttribute(material, "symbol") == record.material) {
        record.material = DaeReference(material, "target");
        // The search must end here, because the material now holds a target id. With bindings "a"
        // to "b" and "b" to "c", going on would turn "a" into "c".
        break;
      }
    }
  }
}

std::shared_ptr<TSkeleton> TDaeReader::GetSkeleton(const TString& rootId) {
  // Scenes with the same root share one skeleton. Only built skeletons are stored, so a root that
  // isn't found is searched and logged anew at each call.
  if (const auto built = skeletons_.find(rootId); built != skeletons_.end()) return built->second;
  for (const TiXmlElement* library = root_->FirstChildElement("library_visual_scenes"); library != nullptr;
       library = library->NextSiblingElement("library_visual_scenes")) {
    for (const TiXmlElement* scene = library->FirstChildElement("visual_scene"); scene != nullptr;
         scene = scene->NextSiblingElement("visual_scene")) {
      // All visual scenes are searched in document order, and the first node with the id wins,
      // whichever scene asked for it.
      if (const TiXmlElement* node = FindNodeById(scene, rootId)) return BuildSkeleton(node, rootId);
    }
  }
  DebugLog(TString::Format("Collada %s: no node is the skeleton root %s; the model has no skeleton", baseName_,
                           rootId));
  return nullptr;
}

std::shared_ptr<TSkeleton> TDaeReader::BuildSkeleton(const TiXmlElement* rootNode, const TString& rootId) {
  std::vector<TBone> bones;
  // The root gets parent -1, whatever nodes lie above it in the document; their matrices have no
  // part in the skeleton.
  ReadJoint(bones, rootNode, -1);
  // The root was found by its id, so it is a bone.
  const TString name = bones.front().name;
  // The name is a copy taken before the bones are moved away; a reference into the list would not
  // outlast the move.
  auto skeleton = std::make_shared<TSkeleton>(name, std::move(bones));
  skeletons_[rootId] = skeleton;
  return skeleton;
}

void TDaeReader::ReadJoint(std::vector<TBone>& bones, const TiXmlElement* node, int parentIndex) {
  // Only "matrix" transforms are read; a node given by translate, rotate or scale binds at identity.
  TMat4 matrix;
  // The translation is scaled by the same unit as the animation's key matrices, so the bind pose
  // and the keys agree in size.
  if (const TiXmlElement* element = node->FirstChildElement("matrix")) matrix = ParseMatrix(DaeText(element), unit_);
  const TString id = DaeAttribute(node, "id");
  // A node without an id ends its branch: the nodes below it are not read either, even those that
  // have ids.
  if (id.IsEmpty()) return;
  TString name = DaeAttribute(node, "sid");
  if (name.IsEmpty()) name = "NOT_A_BONE";
  // Taken before the bone is added, so it is the bone's own index and the parent index of its
  // children. Parents thus always precede their children: a root with children A and B, where A
  // has a child C, gives root 0, A 1, C 2 and B 3, with parents -1, 0, 1 and 0.
  const int index = static_cast<int>(bones.size());
  bones.emplace_back(name, id, parentIndex, matrix);
  ForEachChild(node, "node", [&](const TiXmlElement* child) { ReadJoint(bones, child, index); });
}

bool TDaeReader::ReadAnimations() {
  bool ok = true;
  ForEachChild(root_, "library_animations", [&](const TiXmlElement* library) {
    std::vector<TAnimationChannel> channels;
    float duration = 0.0f;
    // Animations nested in animations are not read.
    ForEachChild(library, "animation", [&](const TiXmlElement* animation) {
      // The call stands first so that a failed animation doesn't keep the next ones from being
      // read. Channels and duration are shared, so one library's animations merge into one.
      ok = ReadAnimation(animation, channels, duration) && ok;
    });
    // A library whose channels were all left out adds no animation, which is not a failure.
    if (!channels.empty()) {
      animations_.push_back(std::make_shared<TSkeletalAnimation>("animation", std::move(channels), duration));
    }
  });
  return ok;
}

bool TDaeReader::ReadAnimation(const TiXmlElement* animation, std::vector<TAnimationChannel>& channels,
                               float& duration) {
  bool ok = true;
  // All sources are read before any channel, because the samplers find them by id. The result
  // depends on these sources alone; a channel that is left out doesn't change it.
  ForEachChild(animation, "source", [&](const TiXmlElement* source) { ok = ReadSource(source) && ok; });

  ForEachChild(animation, "channel", [&](const TiXmlElement* channel) {
    const TString samplerId = DaeReference(channel, "source");
    const TString target = DaeAttribute(channel, "target");
    // The cut is where the node id ends: "hip/transform" and "hip/matrix" both cut at 3 and give
    // "hip". "hip/translate.X" has no cut, and "hip/transform(0)(3)" is turned away by its
    // parenthesis.
    int cut = target.Find("/transform");
    if (cut < 0) cut = target.Find("/matrix");
    // Other targets, and single elements of a matrix ("(row)(column)"), are not animated.
    if (cut < 0 || target.Find('(') >= 0) return;

    // Only the samplers directly in this animation are searched.
    const TiXmlElement* sampler = animation->FirstChildElement("sampler");
    while (sampler != nullptr && DaeAttribute(sampler, "id") != samplerId) sampler = sampler->NextSiblingElement("sampler");
    if (sampler == nullptr) return;
    const TDaeFloatSource* times = nullptr;
    const TDaeFloatSource* values = nullptr;
    ForEachChild(sampler, "input", [&](const TiXmlElement* input) {
      const TString semantic = DaeAttribute(input, "semantic");
      const TDaeFloatSource** slot = semantic == "INPUT" ? &times : semantic == "OUTPUT" ? &values : nullptr;
      // The first source found for a semantic is kept. One that names a missing source leaves its
      // slot empty, so a later input of the same semantic can still fill it. Other semantics, such
      // as INTERPOLATION, are passed over.
      if (slot == nullptr || *slot != nullptr) return;
      *slot = FindFloatSource(DaeReference(input, "source"));
      if (*slot == nullptr) {
        DebugLog(TString::Format("Collada %s: sampler %s names the missing source \"%s\"", baseName_, samplerId,
                                 DaeAttribute(input, "source")));
      }
    });
    if (times == nullptr || values == nullptr) return;

    // A key needs its time and its matrix: the channel keeps as many as both sources have.
    const std::vector<TMat4> matrices = ReadMatrixArray(*values, unit_);
    // With 30 times and 28 matrices the channel keeps the first 28 keys. The matrix count is 0
    // when the source has fewer than 16 named parameter values.
    const int keys = std::min(times->count, static_cast<int>(matrices.size()));
    if (keys != times->count || keys != static_cast<int>(matrices.size())) {
      DebugLog(TString::Format("Collada %s: channel %s has %d times and %d matrices; it keeps %d keys", baseName_,
                               target, times->count, static_cast<int>(matrices.size()), keys));
    }
    // Must come before the duration, which reads the key at keys - 1.
    if (keys == 0) return;
    // Takes the last kept key as the latest, so the times are expected in ascending order. The
    // duration ends as the longest over the library's channels.
    duration = std::max(duration, times->Get(keys - 1, 0));

    TAnimationChannel result;
    // This is the node's id, which ReadJoint stores as the bone's id beside its sid, so channels
    // and bones meet on the id.
    result.boneId = target.Substring(0, cut);
    // The three lists run in parallel: entry i of each belongs to key i, so they must keep the
    // same length.
    result.rotations.resize(static_cast<size_t>(keys));
    result.translations.resize(static_cast<size_t>(keys));
    result.scales.resize(static_cast<size_t>(keys));
    for (int i = 0; i < keys; ++i) {
      const size_t key = static_cast<size_t>(i);
      DecomposeKey(matrices[key], result.rotations[key], result.translations[key], result.scales[key]);
    }
    channels.push_back(std::move(result));
  });
  return ok;
}

}  // namespace TS50
