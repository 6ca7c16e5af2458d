/*
 * Builds Collada documents element by element in a TinyXML tree and turns them into text. Elements
 * hang under libraries that are created on first use, and they refer to each other by ids derived
 * from the caller's id, with suffixes such as "-positions", "-vertices" and "-joints". The
 * geometry and skin builders rest on the source builders, which rest on the two plain element
 * adders. Counts and strides can be worked out from the data or given by the caller, in which case
 * they are written as they are. The last function goes the other way and runs text through the
 * parser and the reader.
 */
#include "tests/support/collada_writer.h"

#include <tinyxml.h>

#include <charconv>

#include "core/base/xml_document.h"

namespace TS50 {
namespace {

// to_chars writes the shortest text that reads back as the same value and ignores the locale, so a
// decimal comma can never appear. It adds no terminating zero; result.ptr marks the end. 64 bytes
// are ample for a float or an int.
template <typename T>
std::string Join(const std::vector<T>& values) {
  std::string text;
  char buffer[64];
  for (const T& value : values) {
    if (!text.empty()) text += ' ';
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
  }
  return text;
}

// How many floats one accessor param takes up; a type not listed here counts as one.
int ParamWidth(const std::string& type) {
  if (type == "float4x4") return 16;
  if (type == "float3") return 3;
  if (type == "float2") return 2;
  return 1;
}

}  // namespace

std::string JoinNumbers(const std::vector<float>& values) { return Join(values); }
std::string JoinNumbers(const std::vector<int>& values) { return Join(values); }

// Writes row by row, the order Collada expects for column-vector matrices. A translation kept in
// the w members therefore lands in the 4th, 8th and 12th value of each matrix.
std::vector<float> MatrixValues(const std::vector<TMat4>& matrices) {
  std::vector<float> values;
  for (const TMat4& matrix : matrices) {
    for (int row = 0; row < 4; ++row) {
      values.insert(values.end(), {matrix[row].x, matrix[row].y, matrix[row].z, matrix[row].w});
    }
  }
  return values;
}

std::string MatrixText(const TMat4& matrix) { return JoinNumbers(MatrixValues({matrix})); }

// LinkEndChild hands the new nodes to the document, which deletes them with itself. The
// declaration is linked first because XML wants it ahead of the root element.
TColladaWriter::TColladaWriter() : document_(std::make_unique<TiXmlDocument>()) {
  document_->LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
  auto* root = new TiXmlElement("COLLADA");
  root->SetAttribute("xmlns", "http://www.collada.org/2005/11/COLLADASchema");
  root->SetAttribute("version", "1.4.1");
  document_->LinkEndChild(root);
}

// Defaulted here, where tinyxml.h has made TiXmlDocument a complete type that the unique_ptr can
// delete.
TColladaWriter::~TColladaWriter() = default;

TiXmlElement* TColladaWriter::Root() { return document_->RootElement(); }

// Finds the library or appends it, so two geometries end up in the same library_geometries.
TiXmlElement* TColladaWriter::Library(const std::string& name) {
  TiXmlElement* library = Root()->FirstChildElement(name.c_str());
  return library != nullptr ? library : Add(Root(), name);
}

// Call this once per document: an asset already there is used again, but a unit is appended each
// time.
void TColladaWriter::SetUnit(const std::string& meter) {
  TiXmlElement* asset = Root()->FirstChildElement("asset");
  if (asset == nullptr) {
    // Collada puts "asset" first.
    TiXmlNode* first = Root()->FirstChild();
    // InsertBeforeChild stores a copy of the element it is given, so the returned node is the one
    // to go on with, not the temporary. With an empty root there is nothing to insert before, and
    // appending does the same.
    asset = first != nullptr ? Root()->InsertBeforeChild(first, TiXmlElement("asset"))->ToElement()
                             : Add(Root(), "asset");
  }
  AddWith(asset, "unit", {{"meter", meter}, {"name", "unit"}});
}

TiXmlElement* TColladaWriter::Add(TiXmlElement* parent, const std::string& name, const std::string& text) {
  return AddWith(parent, name, {}, text);
}

// The new element belongs to the parent's tree, so the returned pointer is borrowed and must not
// be deleted. Empty text adds no text node at all.
TiXmlElement* TColladaWriter::AddWith(TiXmlElement* parent, const std::string& name,
                                      const std::vector<std::pair<std::string, std::string>>& attributes,
                                      const std::string& text) {
  auto* element = new TiXmlElement(name.c_str());
  for (const auto& [key, value] : attributes) element->SetAttribute(key.c_str(), value.c_str());
  if (!text.empty()) element->LinkEndChild(new TiXmlText(text.c_str()));
  parent->LinkEndChild(element);
  return element;
}

// A stride of 0 and a negative count mean "work it out". Six values with three one-wide params
// give stride 3 and count 2; 32 values with one float4x4 give stride 16 and count 2. Other values
// go into the accessor unchecked, so it can be made to disagree with its array.
TiXmlElement* TColladaWriter::AddFloatSource(TiXmlElement* parent, const std::string& id,
                                             const std::vector<float>& values,
                                             const std::vector<TDaeWriterParam>& params, int stride, int count) {
  if (stride == 0) {
    for (const TDaeWriterParam& param : params) stride += ParamWidth(param.type);
    // Without params the sum stays 0, and the division below needs a divisor.
    if (stride == 0) stride = 1;
  }
  // The division rounds down, so values left over after the last full stride are not counted,
  // though float_array still lists them.
  if (count < 0) count = static_cast<int>(values.size()) / stride;
  TiXmlElement* source = AddWith(parent, "source", {{"id", id}});
  AddWith(source, "float_array", {{"id", id + "-array"}, {"count", std::to_string(values.size())}},
          JoinNumbers(values));
  TiXmlElement* accessor = AddWith(
      Add(source, "technique_common"), "accessor",
      {{"source", "#" + id + "-array"}, {"count", std::to_string(count)}, {"stride", std::to_string(stride)}});
  for (const TDaeWriterParam& param : params) {
    // An unnamed param gets no name attribute, which is not the same document as one with an empty
    // name.
    if (param.name.empty()) {
      AddWith(accessor, "param", {{"type", param.type}});
    } else {
      AddWith(accessor, "param", {{"name", param.name}, {"type", param.type}});
    }
  }
  return source;
}

// Names are parted by spaces, so a name must not contain one: it would read as two while the count
// still says one.
TiXmlElement* TColladaWriter::AddNameSource(TiXmlElement* parent, const std::string& id,
                                            const std::vector<std::string>& names, const std::string& paramName) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  TiXmlElement* source = AddWith(parent, "source", {{"id", id}});
  AddWith(source, "Name_array", {{"id", id + "-array"}, {"count", std::to_string(names.size())}}, text);
  TiXmlElement* accessor =
      AddWith(Add(source, "technique_common"), "accessor",
              {{"source", "#" + id + "-array"}, {"count", std::to_string(names.size())}, {"stride", "1"}});
  AddWith(accessor, "param", {{"name", paramName}, {"type", "name"}});
  return source;
}

// Returns the mesh rather than the geometry, since further sources and primitives are added there.
// A VERTEX input must name the "-vertices" element, which passes on to the positions.
TiXmlElement* TColladaWriter::AddGeometry(const std::string& id, const std::vector<TVec3>& positions) {
  TiXmlElement* geometry = AddWith(Library("library_geometries"), "geometry", {{"id", id}, {"name", id}});
  TiXmlElement* mesh = Add(geometry, "mesh");
  std::vector<float> values;
  for (const TVec3& p : positions) values.insert(values.end(), {p.x, p.y, p.z});
  AddFloatSource(mesh, id + "-positions", values, {{"X"}, {"Y"}, {"Z"}});
  TiXmlElement* vertices = AddWith(mesh, "vertices", {{"id", id + "-vertices"}});
  AddWith(vertices, "input", {{"semantic", "POSITION"}, {"source", "#" + id + "-positions"}});
  return mesh;
}

// The count is written as given and not compared with the index lists; without a value the
// attribute is left out. Input sources are given without the leading "#", which is added here.
TiXmlElement* TColladaWriter::AddPrimitive(TiXmlElement* mesh, const std::string& kind, std::optional<int64_t> count,
                                           const std::vector<TDaeWriterInput>& inputs,
                                           const std::vector<std::vector<int>>& indexLists,
                                           const std::string& material) {
  std::vector<std::pair<std::string, std::string>> attributes;
  if (count) attributes.emplace_back("count", std::to_string(*count));
  if (!material.empty()) attributes.emplace_back("material", material);
  TiXmlElement* primitive = AddWith(mesh, kind, attributes);
  for (const TDaeWriterInput& input : inputs) {
    std::vector<std::pair<std::string, std::string>> inputAttributes = {{"semantic", input.semantic},
                                                                        {"source", "#" + input.source}};
    // A negative offset or set leaves the attribute out; 0 is a real value and is written.
    if (input.offset >= 0) inputAttributes.emplace_back("offset", std::to_string(input.offset));
    if (input.set >= 0) inputAttributes.emplace_back("set", std::to_string(input.set));
    AddWith(primitive, "input", inputAttributes);
  }
  // Each list becomes its own p element, which is how several strips or fans share one primitive.
  for (const std::vector<int>& indices : indexLists) Add(primitive, "p", JoinNumbers(indices));
  return primitive;
}

// Expects one inverse bind matrix per joint name in the same order, and one influence list per
// position of the geometry in its order. Neither is checked.
TiXmlElement* TColladaWriter::AddSkin(const std::string& controllerId, const std::string& geometryId,
                                      const std::vector<std::string>& jointNames,
                                      const std::vector<TMat4>& inverseBinds,
                                      const std::vector<TDaeWriterInfluences>& influences, const TMat4& bindShape) {
  TiXmlElement* controller = AddWith(Library("library_controllers"), "controller", {{"id", controllerId}});
  TiXmlElement* skin = AddWith(controller, "skin", {{"source", "#" + geometryId}});
  Add(skin, "bind_shape_matrix", MatrixText(bindShape));
  AddNameSource(skin, controllerId + "-joints", jointNames);
  AddFloatSource(skin, controllerId + "-bind_poses", MatrixValues(inverseBinds), {{"TRANSFORM", "float4x4"}});
  std::vector<float> weights;
  std::vector<int> vcount;
  std::vector<int> v;
  for (const TDaeWriterInfluences& position : influences) {
    vcount.push_back(static_cast<int>(position.size()));
    for (const auto& [joint, weight] : position) {
      // The weight's index is the size of the list before the weight is pushed, so these two lines
      // must keep their order. For the two-bone strip vcount is "1 1 2 2 1 1" and v begins "0 0 0
      // 1 0 2 1 3": the third vertex takes joint 0 with weight 2 and joint 1 with weight 3.
      v.insert(v.end(), {joint, static_cast<int>(weights.size())});
      weights.push_back(weight);
    }
  }
  AddFloatSource(skin, controllerId + "-weights", weights, {{"WEIGHT"}});
  TiXmlElement* joints = Add(skin, "joints");
  AddWith(joints, "input", {{"semantic", "JOINT"}, {"source", "#" + controllerId + "-joints"}});
  AddWith(joints, "input", {{"semantic", "INV_BIND_MATRIX"}, {"source", "#" + controllerId + "-bind_poses"}});
  // The joints input appears a second time here: above it pairs names with inverse bind matrices,
  // here it tells what the joint numbers in v refer to.
  TiXmlElement* vertexWeights =
      AddWith(skin, "vertex_weights", {{"count", std::to_string(influences.size())}});
  AddWith(vertexWeights, "input",
          {{"semantic", "JOINT"}, {"source", "#" + controllerId + "-joints"}, {"offset", "0"}});
  AddWith(vertexWeights, "input",
          {{"semantic", "WEIGHT"}, {"source", "#" + controllerId + "-weights"}, {"offset", "1"}});
  Add(vertexWeights, "vcount", JoinNumbers(vcount));
  Add(vertexWeights, "v", JoinNumbers(v));
  return skin;
}

// CStr points into the printer's own buffer, so the text is copied into the returned string before
// the printer goes away.
std::string TColladaWriter::Text() const {
  TiXmlPrinter printer;
  document_->Accept(&printer);
  return printer.CStr();
}

TDaeTwoBoneStrip AddTwoBoneSkinnedStrip(TColladaWriter& writer) {
  TDaeTwoBoneStrip strip;
  // Strip order: (0,0) (0,1) (1,0) (1,1) (2,0) (2,1).
  strip.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  // The weights of each vertex add up to 1: the pair at x = 0 follows joint 0, the pair at x = 2
  // joint 1, and the pair at x = 1 both by half.
  strip.influences = {{{0, 1.0f}}, {{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}},
                      {{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}, {{1, 1.0f}}};
  TiXmlElement* mesh = writer.AddGeometry(TDaeTwoBoneStrip::kGeometryId, strip.positions);
  TColladaWriter::AddPrimitive(mesh, "tristrips", 1,
                               {{"VERTEX", std::string(TDaeTwoBoneStrip::kGeometryId) + "-vertices", 0}},
                               {{0, 1, 2, 3, 4, 5}}, TDaeTwoBoneStrip::kMaterialSymbol);
  TMat4 secondInverse;
  secondInverse[0].w = -1.0f;  // column-vector translation undoing (1, 0, 0)
  writer.AddSkin(TDaeTwoBoneStrip::kControllerId, TDaeTwoBoneStrip::kGeometryId,
                 {TDaeTwoBoneStrip::kJointNames[0], TDaeTwoBoneStrip::kJointNames[1]}, {TMat4(), secondInverse},
                 strip.influences);
  return strip;
}

// The result itself is never null, so a caller looks at parsed first and then at ok. The tree is
// kept in the result beside the reader and lives as long as it does.
std::unique_ptr<TDaeReadDocument> ReadColladaText(const std::string& text, const TString& baseName) {
  auto read = std::make_unique<TDaeReadDocument>();
  read->document = std::make_unique<TiXmlDocument>();
  read->parsed = ParseXmlDocument(text.data(), text.size(), read->document.get(), "test.dae");
  // The reader runs only on a tree that parsed; after a parse error, ok keeps its initial value.
  if (read->parsed) read->ok = read->reader.Read(baseName, read->document->RootElement(), "");
  return read;
}

}  // namespace TS50
