// Collada geometry and skins: each primitive element of a geometry becomes one indexed mesh whose
// vertices are the distinct index tuples; each skin controller becomes one skinned mesh per mesh of
// its geometry, with at most four weighted joints per vertex.
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/base/log.h"
#include "core/model3d/dae_reader.h"
#include "core/model3d/mesh.h"

namespace TS50 {
namespace {

// Turns the geometry and controller libraries of a Collada document into engine meshes. Sources
// are parsed first, then ReadPrimitive works out the input layout and index values of one element,
// and BuildMesh merges repeated tuples and files the result by geometry id. Skins are read on
// demand through GetControllerMeshes and need the geometries to have been read before.
// BuildSkinMesh relies on the position map BuildMesh leaves behind, because Collada weights belong
// to positions while the engine's weights belong to vertices.
constexpr int kAbsentIndex = std::numeric_limits<int>::min();
// 16-bit indices address this many vertices.
constexpr size_t kMaxMeshVertices = 65536;

// Pairs an element name with the primitive type its indices are read as. The table's order is also
// the order in which a geometry's meshes are made.
struct TPrimitiveKind {
  const char* element;
  TPrimitiveType type;
};
// "linestrips" is the element's name in Collada 1.4; "linestrip" is read as well.
constexpr TPrimitiveKind kPrimitiveKinds[] = {
    {"triangles", kTriangleList}, {"trifans", kTriangleFan}, {"tristrips", kTriangleStrip},
    {"lines", kLineList},         {"linestrip", kLineStrip},  {"linestrips", kLineStrip},
};
// Primitive elements the reader does not turn into meshes.
constexpr const char* kUnreadPrimitives[] = {"polylist", "polygons"};

// Separates the types whose index values come from a single "p" from those where each "p" is a run
// of its own.
bool IsListType(TPrimitiveType type) { return type == kTriangleList || type == kLineList; }

// Tuple indices of the list equivalent to a strip, fan or line strip of `tuples` tuples. Odd strip
// triangles are written turned back, the way a strip's culling reads them.
void AppendAsList(TPrimitiveType type, int64_t tuples, std::vector<int64_t>& order) {
  if (type == kLineStrip) {
    for (int64_t i = 0; i + 1 < tuples; ++i) order.insert(order.end(), {i, i + 1});
  } else if (type == kTriangleStrip) {
    // Five tuples give (0,1,2), (2,1,3) and (2,3,4): the middle one has its first two corners
    // swapped, so all three face the same way once they stand in a list.
    for (int64_t i = 0; i + 2 < tuples; ++i) {
      if (i % 2 == 0) {
        order.insert(order.end(), {i, i + 1, i + 2});
      } else {
        order.insert(order.end(), {i + 1, i, i + 2});
      }
    }
  } else {
    // A fan keeps tuple 0 as the corner shared by its triangles: four tuples give (0,1,2) and
    // (0,2,3). List types must not be passed in, as they would end up here too.
    for (int64_t i = 1; i + 1 < tuples; ++i) order.insert(order.end(), {0, i, i + 1});
  }
}

// Reads the index of an input from a tuple; an absent input has the marker index.
int TupleIndex(const std::vector<int>& values, int64_t tupleStart, const TDaeInput& input) {
  // The marker is the same for every tuple, so an absent input never makes two vertex keys differ.
  // The caller must pass the start of a whole tuple and an offset below the tuple width.
  return input.IsPresent() ? values[static_cast<size_t>(tupleStart + input.offset)] : kAbsentIndex;
}

}  // namespace

// A geometry fails when one of its primitives or sources fails or when it makes no mesh at all (no
// "mesh", only primitives the reader does not read); what it did make is kept either way, and what it
// left out is logged. The library fails only when every geometry failed: a document loads what it can.
bool TDaeReader::ReadGeometries() {
  const TiXmlElement* library = root_->FirstChildElement("library_geometries");
  if (library == nullptr) return true;
  int64_t geometries = 0;
  int64_t failed = 0;
  for (const TiXmlElement* geometry = library->FirstChildElement("geometry"); geometry != nullptr;
       geometry = geometry->NextSiblingElement("geometry")) {
    const TString id = DaeAttribute(geometry, "id");
    // Comparing against this count afterwards shows whether the geometry added a mesh, whatever
    // the calls below return.
    const size_t meshesBefore = meshes_.size();
    bool ok = true;
    for (const TiXmlElement* mesh = geometry->FirstChildElement("mesh"); mesh != nullptr;
         mesh = mesh->NextSiblingElement("mesh")) {
      // The call stands before "&& ok" so that a mesh element is still read after an earlier one
      // has failed. The same order is used wherever results are gathered in this reader's loops.
      ok = ReadGeometryMesh(id, mesh) && ok;
    }
    if (meshes_.size() == meshesBefore) {
      DebugLog(TString::Format("Collada %s: geometry %s makes no mesh%s", baseName_, id,
                               geometry->FirstChildElement("mesh") == nullptr ? " (it holds no <mesh>)" : ""));
      ok = false;
    }
    ++geometries;
    if (!ok) ++failed;
  }
  // The test for more than zero keeps an empty library from failing, since 0 failures would equal
  // 0 geometries.
  if (failed == geometries && geometries > 0) {
    DebugLog(TString::Format("Collada %s: none of its %d geometries could be read whole; the load fails", baseName_,
                             geometries));
    return false;
  }
  return true;
}

// Sources are parsed before anything refers to them, because the vertices and primitives below
// look them up by id. The positions found under "vertices" are handed to every primitive, whose
// VERTEX input stands for them.
bool TDaeReader::ReadGeometryMesh(const TString& geometryId, const TiXmlElement* mesh) {
  bool ok = true;
  for (const TiXmlElement* source = mesh->FirstChildElement("source"); source != nullptr;
       source = source->NextSiblingElement("source")) {
    ok = ReadSource(source) && ok;
  }
  // Stays null when there is no usable POSITION input; ReadPrimitive then refuses each primitive
  // and logs why.
  const TDaeFloatSource* positions = nullptr;
  if (const TiXmlElement* vertices = mesh->FirstChildElement("vertices")) {
    // Only the positions are taken from "vertices": a vertex without a normal input of its primitive
    // gets one made from the faces.
    std::vector<TString> unread;
    for (const TiXmlElement* input = vertices->FirstChildElement("input"); input != nullptr;
         input = input->NextSiblingElement("input")) {
      const TString semantic = DaeAttribute(input, "semantic");
      if (semantic == "POSITION") {
        positions = FindFloatSource(DaeReference(input, "source"));
      } else if (std::find(unread.begin(), unread.end(), semantic) == unread.end()) {
        unread.push_back(semantic);
      }
    }
    if (!unread.empty()) {
      TString names;
      for (const TString& name : unread) names += (names.IsEmpty() ? "" : ", ") + name;
      DebugLog(TString::Format("Collada %s: geometry %s has <vertices> inputs that are not read: %s", baseName_,
                               geometryId, names));
    }
  }
  for (const char* element : kUnreadPrimitives) {
    if (mesh->FirstChildElement(element) != nullptr) {
      DebugLog(TString::Format("Collada %s: geometry %s holds <%s> elements, which are not read", baseName_,
                               geometryId, element));
    }
  }
  // Primitives are visited kind by kind, so the meshes of a geometry follow the table and not the
  // order in the document: its triangles come before its lines even if the lines are written
  // first.
  for (const TPrimitiveKind& kind : kPrimitiveKinds) {
    for (const TiXmlElement* primitive = mesh->FirstChildElement(kind.element); primitive != nullptr;
         primitive = primitive->NextSiblingElement(kind.element)) {
      ok = ReadPrimitive(geometryId, positions, primitive, kind.type) && ok;
    }
  }
  return ok;
}

// Collects the inputs first, since the tuple width is known only after the last one, then gathers
// the index values into one run of whole tuples for BuildMesh. Returns false when no mesh can be
// made; a missing optional source is only logged.
bool TDaeReader::ReadPrimitive(const TString& geometryId, const TDaeFloatSource* positionSource,
                               const TiXmlElement* element, TPrimitiveType type) {
  const TString material = DaeAttribute(element, "material");
  TDaeInput position;
  bool hasVertexInput = false;
  std::map<int64_t, TDaeInput> texCoordSets;  // by set: the lowest present one is used
  TDaeInput normal;
  TDaeInput color;
  int64_t width = 0;
  int inputNumber = 0;
  for (const TiXmlElement* input = element->FirstChildElement("input"); input != nullptr;
       input = input->NextSiblingElement("input"), ++inputNumber) {
    int64_t offset = DaeIntAttribute(input, "offset", inputNumber);
    // The upper limit lets both the offset and the width, which is one more, fit an int when they
    // are narrowed later.
    if (offset < 0 || offset >= INT32_MAX) {
      DebugLog(TString::Format("Collada %s: geometry %s has an input at offset %d; its position %d is used",
                               baseName_, geometryId, offset, inputNumber));
      offset = inputNumber;
    }
    // Inputs that are not used count towards the width as well, since their values still stand in
    // the index list. With offsets 0, 1 and 2 the width is 3 even if the input at 2 is ignored;
    // leaving it out would shift every tuple after the first.
    width = std::max(width, offset + 1);
    const TString semantic = DaeAttribute(input, "semantic");
    const int64_t set = DaeIntAttribute(input, "set");
    TDaeInput read;
    read.offset = static_cast<int>(offset);
    if (semantic == "VERTEX") {
      hasVertexInput = true;
      position = read;
      // The VERTEX input names the "vertices" element, not a float source, so the positions
      // resolved by the caller are used in its place.
      position.source = positionSource;
      continue;
    }
    // Texture coordinates are gathered from any set because the choice among them is made later;
    // normals and colours are taken from set 0.
    const bool wanted = semantic == "TEXCOORD" || ((semantic == "NORMAL" || semantic == "COLOR") && set == 0);
    if (!wanted) continue;
    const TString sourceId = DaeReference(input, "source");
    read.source = FindFloatSource(sourceId);
    if (read.source == nullptr) {
      DebugLog(TString::Format("Collada %s: geometry %s names the missing source \"%s\" for %s; the input is left out",
                               baseName_, geometryId, sourceId, semantic));
    }
    if (semantic == "TEXCOORD") {
      texCoordSets[set] = read;
    } else if (semantic == "NORMAL") {
      normal = read;
    } else {
      color = read;
    }
  }
  // Past this check a VERTEX input has been seen, so width is at least 1 and can be divided by
  // below.
  if (!hasVertexInput || positionSource == nullptr) {
    DebugLog(TString::Format("Collada %s: a %s of geometry %s has no %s; no mesh is made", baseName_,
                             element->Value(), geometryId, hasVertexInput ? "position source" : "VERTEX input"));
    return false;
  }

  std::vector<int> values;
  std::vector<const TiXmlElement*> indexLists;
  for (const TiXmlElement* p = element->FirstChildElement("p"); p != nullptr; p = p->NextSiblingElement("p")) {
    indexLists.push_back(p);
  }
  if (IsListType(type)) {
    // A list's count is its number of primitives, read from the first "p".
    const int64_t count = DaeIntAttribute(element, "count");
    // Twelve triangles with a width of 3 ask for 3 * 3 * 12 = 108 values. The limit is tested by
    // division, because the product itself could overflow.
    const int64_t perPrimitive = type == kTriangleList ? 3 : 2;
    // A negative count stays negative for the parser to refuse; a huge one asks for the whole text.
    const int64_t wanted = count < 0                                   ? count
                           : count <= INT64_MAX / perPrimitive / width ? perPrimitive * width * count
                                                                       : kDaeWholeText;
    // The text may hold fewer values than asked for, hence the cut that follows: 100 values at 9
    // per triangle keep 11 triangles, or 99 values.
    values = ParseIntArray(indexLists.empty() ? "" : DaeText(indexLists[0]), wanted, geometryId.CStr());
    // Whole primitives only.
    values.resize(static_cast<size_t>(static_cast<int64_t>(values.size()) / (perPrimitive * width) *
                                      (perPrimitive * width)));
  } else if (indexLists.size() == 1) {
    // Strips, fans and line strips count their "p" elements: each is read whole.
    values = ParseIntArray(DaeText(indexLists[0]), kDaeWholeText, geometryId.CStr());
  } else if (!indexLists.empty()) {
    // Several strips (fans, line strips) are joined as the equivalent list.
    std::vector<int64_t> order;
    // Each "p" is expanded by itself, so no triangle or line joins the end of one strip to the
    // start of the next.
    for (const TiXmlElement* p : indexLists) {
      const std::vector<int> part = ParseIntArray(DaeText(p), kDaeWholeText, geometryId.CStr());
      order.clear();
      // The division drops an incomplete tuple at the end of a strip, so the copy below stays
      // inside its values.
      AppendAsList(type, static_cast<int64_t>(part.size()) / width, order);
      for (int64_t tuple : order) {
        // Whole tuples are copied, including the values of unused inputs, so the offsets and the
        // width still hold for the joined list.
        values.insert(values.end(), part.begin() + tuple * width, part.begin() + (tuple + 1) * width);
      }
    }
    // Changed only after the loop, since AppendAsList needs the original type for each strip.
    type = type == kLineStrip ? kLineList : kTriangleList;
  }
  // This also catches a list that was cut to nothing because it held less than one whole
  // primitive.
  if (static_cast<int64_t>(values.size()) < width) {
    DebugLog(TString::Format("Collada %s: a %s of geometry %s has no index values; no mesh is made", baseName_,
                             element->Value(), geometryId));
    return false;
  }
  TDaeInput texCoord;
  // The map iterates in ascending set order, so set 0 is tried before set 1, and a set whose
  // source is missing is passed over.
  for (const auto& [set, input] : texCoordSets) {
    if (input.IsPresent()) {
      texCoord = input;
      break;
    }
  }
  return BuildMesh(geometryId, material, position, texCoord, normal, color, static_cast<int>(width), values, type);
}

// Gives each distinct (position, normal or colour, texture coordinate) tuple one vertex. The
// tuples 0/0, 1/1, 2/2, 2/2, 1/1, 3/3 make four vertices and the indices 0, 1, 2, 2, 1, 3. A
// position used with two different normals becomes two vertices, and positionMap remembers both so
// that a skin can weight them alike. Needs a width of at least 1 and a position with a source.
bool TDaeReader::BuildMesh(const TString& geometryId, const TString& material, const TDaeInput& position,
                           const TDaeInput& texCoord, TDaeInput normal, TDaeInput color, int width,
                           const std::vector<int>& values, TPrimitiveType type) {
  // A mesh carries normals or colours, not both, and normals win. Clearing the colour here also
  // keeps its index out of the vertex key.
  if (normal.IsPresent()) color = TDaeInput();
  const bool colored = color.IsPresent();
  const TDaeInput& second = colored ? color : normal;
  const TDaeFloatSource& P = *position.source;

  std::map<std::tuple<int, int, int>, int> vertexOfKey;
  std::map<int, std::vector<int>> positionMap;
  std::vector<TNormalVertex> vertices32;
  std::vector<TColorVertex> vertices24;
  std::vector<uint16_t> indices;
  int64_t badIndices = 0;
  // Called for new tuples only, so a bad tuple that is repeated is counted once.
  const auto checked = [&badIndices](const TDaeFloatSource* source, int index) {
    if (source != nullptr && index != kAbsentIndex && (index < 0 || index >= source->count)) ++badIndices;
  };
  const int64_t tuples = static_cast<int64_t>(values.size()) / width;
  for (int64_t t = 0; t < tuples; ++t) {
    const int64_t start = t * width;
    const int pi = TupleIndex(values, start, position);
    const int si = TupleIndex(values, start, second);
    const int ti = TupleIndex(values, start, texCoord);
    // The size is taken before the insertion, so a new key gets the next free number. That number
    // must match the vertex's place in its array, which holds because each new key appends exactly
    // one vertex below.
    const auto [entry, isNew] = vertexOfKey.try_emplace({pi, si, ti}, static_cast<int>(vertexOfKey.size()));
    if (isNew) {
      // The size now includes the new key: 65536 vertices pass, with 65535 as the highest index,
      // and one more would not fit 16 bits. Nothing has been registered yet, so returning leaves
      // no half-made mesh behind.
      if (vertexOfKey.size() > kMaxMeshVertices) {
        DebugLog(TString::Format("Collada %s: a primitive of geometry %s has more than %d vertices; no mesh is made",
                                 baseName_, geometryId, static_cast<int64_t>(kMaxMeshVertices)));
        return false;
      }
      checked(position.source, pi);
      checked(second.source, si);
      checked(texCoord.source, ti);
      positionMap[pi].push_back(entry->second);
      // The document's unit scales positions alone; normals are directions and stay as they are.
      const float x = unit_ * P.Get(pi, 0), y = unit_ * P.Get(pi, 1), z = unit_ * P.Get(pi, 2);
      float u = 0.0f, v = 0.0f;
      if (texCoord.IsPresent()) {
        u = texCoord.source->Get(ti, 0);
        // Collada's v runs upwards and the engine's downwards, so 0.25 becomes 0.75. A source with
        // a single parameter leaves v at 0.
        if (texCoord.source->GetParamCount() >= 2) v = 1.0f - texCoord.source->Get(ti, 1);
      }
      if (colored) {
        const TDaeFloatSource& K = *color.source;
        // Colours without an alpha parameter are opaque.
        const float alpha = K.GetParamCount() >= 4 ? K.Get(si, 3) : 1.0f;
        const TColor32 packed(TColor(K.Get(si, 0), K.Get(si, 1), K.Get(si, 2), alpha));
        vertices24.push_back({x, y, z, packed.argb, u, v});
      } else {
        TNormalVertex vertex{x, y, z, 0.0f, 0.0f, 0.0f, u, v};
        if (normal.IsPresent()) {
          vertex.nx = normal.source->Get(si, 0);
          vertex.ny = normal.source->Get(si, 1);
          vertex.nz = normal.source->Get(si, 2);
        }
        vertices32.push_back(vertex);
      }
    }
    indices.push_back(static_cast<uint16_t>(entry->second));
  }
  if (badIndices > 0) {
    DebugLog(TString::Format("Collada %s: geometry %s has %d indices outside their sources; they read 0", baseName_,
                             geometryId, badIndices));
  }

  // The arrays are moved into the mesh and must not be used after this.
  std::shared_ptr<TMeshImpl> mesh =
      colored ? std::make_shared<TMeshImpl>(geometryId, std::move(vertices24), std::move(indices), type)
              : std::make_shared<TMeshImpl>(geometryId, std::move(vertices32), std::move(indices), type);
  RegisterMesh(geometryId, mesh);
  geometryMeshes_[geometryId].push_back({mesh, material, TString(), TString()});
  // The key is the mesh's address, which stays valid while the reader's own lists hold the mesh.
  // BuildSkinMesh looks the map up by the same address.
  positionMaps_[mesh.get()] = std::move(positionMap);
  meshes_.push_back(mesh);
  return true;
}

// Finds a free asset name by adding underscores: three meshes of "box" become "box", "box_" and
// "box__" when those names are free. The last name given for an id is remembered, so the next
// search starts after it instead of trying the taken names again.
void TDaeReader::RegisterMesh(const TString& id, const std::shared_ptr<TMesh>& mesh) {
  TAssetManager* assets = TAssetManager::GetInstance();
  if (assets == nullptr) return;
  const auto last = lastRegisteredNames_.find(id);
  TString name = last != lastRegisteredNames_.end() ? last->second + "_" : id;
  while (assets->FindAsset(name) != nullptr) name += "_";
  assets->RegisterAsset(name, mesh, false);
  lastRegisteredNames_[id] = name;
}

// Appends to the records already there, and leaves them untouched when the geometry is unknown or
// made no mesh.
bool TDaeReader::GetGeometryMeshes(std::vector<TDaeMeshRecord>& records, const TString& geometryId) const {
  const auto found = geometryMeshes_.find(geometryId);
  if (found == geometryMeshes_.end() || found->second.empty()) return false;
  records.insert(records.end(), found->second.begin(), found->second.end());
  return true;
}

// Reads a controller the first time it is asked for and serves later requests from
// controllerMeshes_, so several instances share the same skinned meshes.
bool TDaeReader::GetControllerMeshes(std::vector<TDaeMeshRecord>& records, const TString& controllerId,
                                     const TString& skeletonRootId) {
  const auto appendCopies = [&]() {
    const auto found = controllerMeshes_.find(controllerId);
    if (found == controllerMeshes_.end()) return false;
    // The record is copied by value on purpose: the skeleton root belongs to one instance, and the
    // stored record must stay without it for the next.
    for (TDaeMeshRecord record : found->second) {
      record.skeletonRoot = skeletonRootId;
      records.push_back(std::move(record));
    }
    return true;
  };
  if (appendCopies()) return true;
  for (const TiXmlElement* library = root_->FirstChildElement("library_controllers"); library != nullptr;
       library = library->NextSiblingElement("library_controllers")) {
    for (const TiXmlElement* controller = library->FirstChildElement("controller"); controller != nullptr;
         controller = controller->NextSiblingElement("controller")) {
      if (DaeAttribute(controller, "id") != controllerId) continue;
      const bool read = ReadController(controller);
      // Meshes that were made count as success even if a source failed. When none was made, the
      // result of the reading decides, so true can come back with nothing appended.
      return appendCopies() || read;
    }
  }
  return false;
}

// Makes one skinned mesh for each mesh of the geometry the skin names. That geometry must already
// be in geometryMeshes_; otherwise the controller fails.
bool TDaeReader::ReadController(const TiXmlElement* controller) {
  const TiXmlElement* skin = controller->FirstChildElement("skin");
  if (skin == nullptr) return false;
  const auto found = geometryMeshes_.find(DaeReference(skin, "source"));
  if (found == geometryMeshes_.end() || found->second.empty()) return false;
  const std::vector<TDaeMeshRecord> bases = found->second;
  const TString controllerId = DaeAttribute(controller, "id");
  bool ok = true;
  for (const TDaeMeshRecord& base : bases) ok = ReadSkin(controllerId, skin, base) && ok;
  return ok;
}

// The result tells only whether the sources parsed. A skin lacking weights, joint names or inverse
// bind matrices makes no mesh yet does not count as a failure.
bool TDaeReader::ReadSkin(const TString& controllerId, const TiXmlElement* skin, const TDaeMeshRecord& base) {
  bool ok = true;
  for (const TiXmlElement* source = skin->FirstChildElement("source"); source != nullptr;
       source = source->NextSiblingElement("source")) {
    ok = ReadSource(source) && ok;
  }
  TMat4 bindShape;
  if (const TiXmlElement* matrix = skin->FirstChildElement("bind_shape_matrix")) {
    bindShape = ParseMatrix(DaeText(matrix), unit_);
  }

  const TiXmlElement* vertexWeights = skin->FirstChildElement("vertex_weights");
  const TDaeFloatSource* weights = nullptr;
  int64_t jointOffset = 0, weightOffset = 0, width = 0;
  int inputNumber = 0;
  for (const TiXmlElement* input = vertexWeights != nullptr ? vertexWeights->FirstChildElement("input") : nullptr;
       input != nullptr; input = input->NextSiblingElement("input"), ++inputNumber) {
    int64_t offset = DaeIntAttribute(input, "offset", inputNumber);
    if (offset < 0 || offset >= INT32_MAX) {
      DebugLog(TString::Format("Collada %s: skin %s has an input at offset %d; its position %d is used", baseName_,
                               controllerId, offset, inputNumber));
      offset = inputNumber;
    }
    // As with primitives, the width spans all inputs, so that stepping through "v" stays aligned.
    width = std::max(width, offset + 1);
    const TString semantic = DaeAttribute(input, "semantic");
    if (semantic == "JOINT") jointOffset = offset;
    if (semantic == "WEIGHT") {
      weightOffset = offset;
      weights = FindFloatSource(DaeReference(input, "source"));
    }
  }
  const TiXmlElement* vcountElement = vertexWeights != nullptr ? vertexWeights->FirstChildElement("vcount") : nullptr;
  const TiXmlElement* vElement = vertexWeights != nullptr ? vertexWeights->FirstChildElement("v") : nullptr;
  if (vcountElement == nullptr || vElement == nullptr) return ok;
  // Read whole, since its proper length is known only from the sum of the counts in "vcount";
  // BuildSkinMesh checks the two against each other.
  const std::vector<int> v = ParseIntArray(DaeText(vElement), kDaeWholeText, controllerId.CStr());
  const std::vector<int> vcount =
      ParseIntArray(DaeText(vcountElement), DaeIntAttribute(vertexWeights, "count"), controllerId.CStr());

  const TDaeNameSource* jointNames = nullptr;
  const TDaeFloatSource* inverseBinds = nullptr;
  if (const TiXmlElement* joints = skin->FirstChildElement("joints")) {
    for (const TiXmlElement* input = joints->FirstChildElement("input"); input != nullptr;
         input = input->NextSiblingElement("input")) {
      const TString semantic = DaeAttribute(input, "semantic");
      if (semantic == "JOINT") jointNames = FindNameSource(DaeReference(input, "source"));
      if (semantic == "INV_BIND_MATRIX") inverseBinds = FindFloatSource(DaeReference(input, "source"));
    }
  }
  if (inverseBinds == nullptr || weights == nullptr || jointNames == nullptr) {
    DebugLog(TString::Format("Collada %s: skin %s has no %s; no skinned mesh is made", baseName_, controllerId,
                             jointNames == nullptr     ? "joint names"
                             : inverseBinds == nullptr ? "inverse bind matrices"
                                                       : "weights"));
    return ok;
  }
  BuildSkinMesh(controllerId, base, bindShape, *inverseBinds, jointNames, *weights, static_cast<int>(jointOffset),
                static_cast<int>(weightOffset), static_cast<int>(width), vcount, v);
  return ok;
}

// Walks "vcount" and "v" together: entry i says how many (joint, weight) tuples belong to position
// i. The strongest ones are normalised and written to every vertex made from that position.
void TDaeReader::BuildSkinMesh(const TString& controllerId, const TDaeMeshRecord& base, const TMat4& bindShape,
                               const TDaeFloatSource& inverseBindSource, const TDaeNameSource* jointNameSource,
                               const TDaeFloatSource& weights, int jointOffset, int weightOffset, int width,
                               const std::vector<int>& vcount, const std::vector<int>& v) {
  const auto bindMesh = std::dynamic_pointer_cast<TMeshImpl>(base.mesh);
  if (bindMesh == nullptr) return;
  // Read with a factor of 1, because the unit applies to the bind matrix and not to its inverse as
  // stored.
  std::vector<TMat4> inverseBinds = ReadMatrixArray(inverseBindSource, 1.0f);
  if (inverseBinds.empty()) {
    DebugLog(TString::Format("Collada %s: skin %s has no inverse bind matrices of 16 values; no skinned mesh is made",
                             baseName_, controllerId));
    return;
  }
  for (TMat4& matrix : inverseBinds) {
    if (unit_ != 1.0f) {
      // The joint's bind position is scaled like the rest of the document.
      TMat4 bind = matrix.Inverse();
      // The fourth column of the first three rows is the translation. With a unit of 0.01, a joint
      // bound at x = 50 moves to 0.5, in step with the vertices BuildMesh scaled.
      for (int row = 0; row < 3; ++row) bind[row].w *= unit_;
      matrix = bind.Inverse();
    }
    // The bind shape acts on a vertex first and the inverse bind second. Folding both into one
    // matrix spares the skinned mesh a separate bind shape.
    matrix = matrix * bindShape;
  }
  const int jointCount = jointNameSource->count;

  std::vector<TSkinInfluence> influences(static_cast<size_t>(bindMesh->GetVertexCount()));
  const std::map<int, std::vector<int>>& positionMap = positionMaps_[bindMesh.get()];
  const int64_t valueCount = static_cast<int64_t>(v.size());
  // Start of the current entry's tuples in "v".
  int64_t k = 0;
  int64_t zeroSums = 0;
  int64_t badJoints = 0;
  std::vector<std::pair<float, uint16_t>> pairs;
  for (size_t i = 0; i < vcount.size(); ++i) {
    const int64_t n = vcount[i];
    // Dividing the remaining values avoids overflow in n * width. With 20 values, k at 12 and a
    // width of 2, up to 4 tuples still fit. The test for width 0 must come before the division.
    if (n < 0 || (n > 0 && (width == 0 || n > (valueCount - k) / width))) {
      DebugLog(TString::Format("Collada %s: skin %s's weights end inside entry %d; later vertices keep no joints",
                               baseName_, controllerId, static_cast<int64_t>(i)));
      break;
    }
    // A position may be used only by another primitive of the geometry, so it has no vertex here.
    // Its weights are skipped, but k must still move past them at the end of the loop.
    const auto vertices = positionMap.find(static_cast<int>(i));
    if (vertices != positionMap.end()) {
      pairs.clear();
      for (int64_t j = 0; j < n; ++j) {
        const int64_t tuple = k + j * width;
        const int joint = v[static_cast<size_t>(tuple + jointOffset)];
        uint16_t bone = TSkinInfluence::kNoBone;
        if (joint >= 0 && joint < jointCount && joint < TSkinInfluence::kNoBone) {
          bone = static_cast<uint16_t>(joint);
        } else if (joint != -1) {
          ++badJoints;
        }
        pairs.emplace_back(weights.Get(v[static_cast<size_t>(tuple + weightOffset)], 0), bone);
      }
      // Heaviest first, so the cut below drops the weakest. Equal weights are ordered by joint
      // number to keep the result independent of the order in the document.
      std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
      });
      const size_t kept = std::min<size_t>(pairs.size(), TSkinInfluence::kMaxBones);
      float total = 0.0f;
      for (size_t slot = 0; slot < kept; ++slot) total += pairs[slot].first;
      // Also true for an entry without any joints. Dividing by such a sum would write invalid
      // weights, so the vertices keep their default influences.
      if (total == 0.0f || !std::isfinite(total)) {
        ++zeroSums;
      } else {
        for (int x : vertices->second) {
          TSkinInfluence& influence = influences[static_cast<size_t>(x)];
          for (size_t slot = 0; slot < kept; ++slot) {
            influence.bone[slot] = pairs[slot].second;
            // Dividing by the kept total makes the weights add up to 1 again after the cut: 0.4,
            // 0.3, 0.1, 0.1 out of 0.9 become about 0.44, 0.33, 0.11, 0.11.
            influence.weight[slot] = pairs[slot].first / total;
          }
        }
      }
    }
    k += width * n;
  }
  if (zeroSums > 0) {
    DebugLog(TString::Format("Collada %s: skin %s has %d vertices whose weights sum to 0; they keep no joints",
                             baseName_, controllerId, zeroSums));
  }
  if (badJoints > 0) {
    DebugLog(TString::Format("Collada %s: skin %s names %d joints it does not have; they move nothing", baseName_,
                             controllerId, badJoints));
  }

  std::vector<TString> jointNames;
  // Names are kept in source order, because the bone numbers stored above are indices into this
  // list.
  for (int i = 0; i < jointCount; ++i) jointNames.push_back(jointNameSource->Get(i, 0));
  auto skinMesh = std::make_shared<TSkinMesh>(controllerId, bindMesh, std::move(influences), inverseBinds,
                                              std::move(jointNames));
  RegisterMesh(controllerId, skinMesh);
  // This entry is what GetControllerMeshes finds; the skeleton root stays empty until an instance
  // asks for the mesh.
  controllerMeshes_[controllerId].push_back({skinMesh, base.material, TString(), TString()});
  meshes_.push_back(skinMesh);
}

}  // namespace TS50
