// Collada documents for tests, built over TinyXML: a root "COLLADA" element with its libraries made
// on first use, sources written from values and parameter lists, primitives with any inputs and
// offsets, and skin controllers. Every element stays reachable, so a test can change or remove parts
// to make a document broken in exactly one way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/math/mat4.h"
#include "core/base/math/vec.h"
#include "core/base/string.h"
#include "core/model3d/dae_reader.h"

class TiXmlDocument;
class TiXmlElement;

namespace TS50 {

// One "param" of an accessor: its name (empty: unnamed) and type.
struct TDaeWriterParam {
  std::string name;
  std::string type = "float";
};

// One "input" of a primitive or vertex_weights. A negative set writes no "set" attribute; a negative
// offset writes no "offset".
struct TDaeWriterInput {
  std::string semantic;
  std::string source;  // without "#"
  int offset = 0;
  int64_t set = -1;
};

// The (joint, weight) pairs of one position of a skin.
using TDaeWriterInfluences = std::vector<std::pair<int, float>>;

// Numbers as a document writes them: shortest round-tripping text, one space between.
std::string JoinNumbers(const std::vector<float>& values);
std::string JoinNumbers(const std::vector<int>& values);
// The 16 values of a matrix in row order.
std::string MatrixText(const TMat4& matrix);
std::vector<float> MatrixValues(const std::vector<TMat4>& matrices);

class TColladaWriter {
 public:
  TColladaWriter();
  ~TColladaWriter();
  TColladaWriter(const TColladaWriter&) = delete;
  TColladaWriter& operator=(const TColladaWriter&) = delete;

  TiXmlElement* Root();
  // The first child of that name of the root, made (in the order of first use) when missing.
  TiXmlElement* Library(const std::string& name);
  // "asset" / "unit" with its "meter" attribute.
  void SetUnit(const std::string& meter);

  // A new child element, with text when given.
  static TiXmlElement* Add(TiXmlElement* parent, const std::string& name, const std::string& text = "");
  static TiXmlElement* AddWith(TiXmlElement* parent, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& attributes,
                               const std::string& text = "");

  // A "source" with a float_array "<id>-array" holding the values and an accessor of that stride
  // (the params' widths summed when stride is 0) and count (values / stride when negative).
  static TiXmlElement* AddFloatSource(TiXmlElement* parent, const std::string& id, const std::vector<float>& values,
                                      const std::vector<TDaeWriterParam>& params, int stride = 0, int count = -1);
  // A "source" with a Name_array "<id>-array" and one param of the given name and type "name".
  static TiXmlElement* AddNameSource(TiXmlElement* parent, const std::string& id,
                                     const std::vector<std::string>& names, const std::string& paramName = "JOINT");

  // A geometry with a "mesh": source "<id>-positions" (X, Y, Z) and vertices "<id>-vertices" naming it.
  // Returns the mesh element.
  TiXmlElement* AddGeometry(const std::string& id, const std::vector<TVec3>& positions);
  // A primitive element ("triangles", "tristrips", "lines" ...) of that count, with the inputs, and
  // one "p" per index list. An empty material or no count writes no attribute.
  static TiXmlElement* AddPrimitive(TiXmlElement* mesh, const std::string& kind, std::optional<int64_t> count,
                                    const std::vector<TDaeWriterInput>& inputs,
                                    const std::vector<std::vector<int>>& indexLists, const std::string& material = "");

  // A skin controller over the geometry: joints (name source), inverse bind matrices (float4x4),
  // weights, and vertex_weights with one entry per position (JOINT offset 0, WEIGHT offset 1), each
  // weight its own value of the weight source. Returns the "skin" element.
  TiXmlElement* AddSkin(const std::string& controllerId, const std::string& geometryId,
                        const std::vector<std::string>& jointNames, const std::vector<TMat4>& inverseBinds,
                        const std::vector<TDaeWriterInfluences>& influences, const TMat4& bindShape = TMat4());

  // The serialised document.
  std::string Text() const;

 private:
  std::unique_ptr<TiXmlDocument> document_;
};

// A strip of two quads along x (positions x = 0, 1, 2 at y = 0 and y = 1, one "tristrips" with one
// "p" of six indices, material "stripMaterial") in geometry "strip", skinned by controller "stripSkin"
// to joints "bone0" (x = 0 and the middle half each) and "bone1" (x = 2 and the middle half), whose
// inverse binds undo translations (0, 0, 0) and (1, 0, 0).
struct TDaeTwoBoneStrip {
  static constexpr const char* kGeometryId = "strip";
  static constexpr const char* kControllerId = "stripSkin";
  static constexpr const char* kMaterialSymbol = "stripMaterial";
  static constexpr const char* kJointNames[2] = {"bone0", "bone1"};
  std::vector<TVec3> positions;
  std::vector<TDaeWriterInfluences> influences;
};
TDaeTwoBoneStrip AddTwoBoneSkinnedStrip(TColladaWriter& writer);

// A document parsed from text (as the file layer parses it) and read by a reader, which keeps
// pointing into the document.
struct TDaeReadDocument {
  std::unique_ptr<TiXmlDocument> document;
  TDaeReader reader;
  bool parsed = false;
  bool ok = false;
};
std::unique_ptr<TDaeReadDocument> ReadColladaText(const std::string& text, const TString& baseName = "models/test");

}  // namespace TS50
