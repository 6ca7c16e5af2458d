/*
 * Adds the scene side of a test document as child elements, each owned by the element it is put
 * under. Elements refer to one another by text alone: urls, skeletons, material targets and
 * animation sources get a "#" put before the bare id passed in, while image ids, surface sids and
 * sampler sids are written as they are. Nothing looks a reference up, so its two ends may be made
 * in either order, and a name that matches nothing is written all the same.
 */
#include "tests/support/collada_writer_scene.h"

namespace TS50 {
namespace {

// Alpha is written too, so (1, 0.5, 0, 1) gives "1 0.5 0 1". The vector type is spelled out
// because JoinNumbers also takes ints, and a bare braced list would be ambiguous between the two.
std::string ColorText(const TColor& colour) { return JoinNumbers(std::vector<float>{colour.r, colour.g, colour.b, colour.a}); }

}  // namespace

TiXmlElement* AddDaeImage(TColladaWriter& writer, const std::string& id, const std::string& file) {
  TiXmlElement* image = TColladaWriter::AddWith(writer.Library("library_images"), "image", {{"id", id}});
  if (!file.empty()) TColladaWriter::Add(image, "init_from", file);
  return image;
}

TiXmlElement* AddDaeEffect(TColladaWriter& writer, const std::string& effectId) {
  TiXmlElement* effect = TColladaWriter::AddWith(writer.Library("library_effects"), "effect", {{"id", effectId}});
  // The effect element itself is the parent of what is returned.
  return TColladaWriter::Add(effect, "profile_COMMON");
}

TiXmlElement* AddDaeSurfaceParam(TiXmlElement* profile, const std::string& sid, const std::string& imageId) {
  TiXmlElement* param = TColladaWriter::AddWith(profile, "newparam", {{"sid", sid}});
  TiXmlElement* surface = TColladaWriter::AddWith(param, "surface", {{"type", "2D"}});
  // The bare image id, as AddDaeImage wrote it in "id"; a "#" here would no longer match it.
  if (!imageId.empty()) TColladaWriter::Add(surface, "init_from", imageId);
  return param;
}

TiXmlElement* AddDaeSamplerParam(TiXmlElement* profile, const std::string& sid, const std::string& surfaceSid,
                                 const std::string& magFilter, const std::string& wrapS, const std::string& wrapT) {
  TiXmlElement* param = TColladaWriter::AddWith(profile, "newparam", {{"sid", sid}});
  TiXmlElement* sampler = TColladaWriter::Add(param, "sampler2D");
  if (!surfaceSid.empty()) TColladaWriter::Add(sampler, "source", surfaceSid);
  // The child order is that of the Collada 1.4 schema, with the wraps before the filter, while the
  // parameters take the filter first. All are strings, so swapped arguments still compile.
  if (!wrapS.empty()) TColladaWriter::Add(sampler, "wrap_s", wrapS);
  if (!wrapT.empty()) TColladaWriter::Add(sampler, "wrap_t", wrapT);
  if (!magFilter.empty()) TColladaWriter::Add(sampler, "magfilter", magFilter);
  return param;
}

TiXmlElement* AddDaeShading(TiXmlElement* profile, const std::string& shading) {
  TiXmlElement* technique = TColladaWriter::AddWith(profile, "technique", {{"sid", "common"}});
  return TColladaWriter::Add(technique, shading);
}

TiXmlElement* AddDaeColorChannel(TiXmlElement* shading, const std::string& channel, const TColor& colour) {
  TiXmlElement* element = TColladaWriter::Add(shading, channel);
  TColladaWriter::Add(element, "color", ColorText(colour));
  return element;
}

TiXmlElement* AddDaeTextureChannel(TiXmlElement* shading, const std::string& channel, const std::string& samplerSid) {
  TiXmlElement* element = TColladaWriter::Add(shading, channel);
  // The texcoord name is the same for each texture; a test that needs another changes the
  // attribute on this child.
  TColladaWriter::AddWith(element, "texture", {{"texture", samplerSid}, {"texcoord", "UVMap"}});
  return element;
}

TiXmlElement* AddDaeFloatChannel(TiXmlElement* shading, const std::string& channel, float value) {
  TiXmlElement* element = TColladaWriter::Add(shading, channel);
  TColladaWriter::Add(element, "float", JoinNumbers(std::vector<float>{value}));
  return element;
}

TiXmlElement* AddDaeMaterial(TColladaWriter& writer, const std::string& materialId, const std::string& effectId) {
  TiXmlElement* material =
      TColladaWriter::AddWith(writer.Library("library_materials"), "material", {{"id", materialId}});
  // An empty id leaves the whole element out, instead of writing a url of just "#".
  if (!effectId.empty()) TColladaWriter::AddWith(material, "instance_effect", {{"url", "#" + effectId}});
  return material;
}

TiXmlElement* AddDaeVisualScene(TColladaWriter& writer, const std::string& id) {
  return TColladaWriter::AddWith(writer.Library("library_visual_scenes"), "visual_scene", {{"id", id}});
}

TiXmlElement* AddDaeScene(TColladaWriter& writer, const std::string& visualSceneId) {
  TiXmlElement* scene = TColladaWriter::Add(writer.Root(), "scene");
  TColladaWriter::AddWith(scene, "instance_visual_scene", {{"url", "#" + visualSceneId}});
  return scene;
}

TiXmlElement* AddDaeNode(TiXmlElement* parent, const std::string& id, const std::string& sid,
                         const std::optional<TMat4>& matrix) {
  std::vector<std::pair<std::string, std::string>> attributes;
  if (!id.empty()) attributes.emplace_back("id", id);
  if (!sid.empty()) attributes.emplace_back("sid", sid);
  attributes.emplace_back("type", "NODE");
  TiXmlElement* node = TColladaWriter::AddWith(parent, "node", attributes);
  // The sid "transform" is the one AddDaeMatrixAnimation puts in its channel target, so the two
  // must change together. An identity matrix is still written; only a missing one leaves a node
  // without an element to animate.
  if (matrix) TColladaWriter::AddWith(node, "matrix", {{"sid", "transform"}}, MatrixText(*matrix));
  return node;
}

TiXmlElement* AddDaeInstance(TiXmlElement* node, const std::string& kind, const std::string& url,
                             const std::vector<std::string>& skeletonRoots,
                             const std::vector<std::pair<std::string, std::string>>& bindings) {
  TiXmlElement* instance = TColladaWriter::AddWith(node, kind, {{"url", "#" + url}});
  for (const std::string& root : skeletonRoots) TColladaWriter::Add(instance, "skeleton", "#" + root);
  if (!bindings.empty()) {
    TiXmlElement* common = TColladaWriter::Add(TColladaWriter::Add(instance, "bind_material"), "technique_common");
    for (const auto& [symbol, material] : bindings) {
      TColladaWriter::AddWith(common, "instance_material", {{"symbol", symbol}, {"target", "#" + material}});
    }
  }
  return instance;
}

TiXmlElement* AddDaeAnimationLibrary(TColladaWriter& writer) {
  // Add rather than Library, which would hand back the first library of that name and so could
  // never give a document two of them.
  return TColladaWriter::Add(writer.Root(), "library_animations");
}

TiXmlElement* AddDaeMatrixAnimation(TiXmlElement* parent, const std::string& id, const std::string& nodeId,
                                    const std::vector<float>& times, const std::vector<TMat4>& matrices) {
  TiXmlElement* animation = TColladaWriter::AddWith(parent, "animation", {{"id", id}});
  TColladaWriter::AddFloatSource(animation, id + "-input", times, {{"TIME"}});
  // With no stride given it comes from the parameter type: two matrices make 32 floats, stride 16
  // and count 2. The count of times is not compared with it, so a test can make the two differ.
  TColladaWriter::AddFloatSource(animation, id + "-output", MatrixValues(matrices), {{"TRANSFORM", "float4x4"}});
  TiXmlElement* sampler = TColladaWriter::AddWith(animation, "sampler", {{"id", id + "-sampler"}});
  TColladaWriter::AddWith(sampler, "input", {{"semantic", "INPUT"}, {"source", "#" + id + "-input"}});
  TColladaWriter::AddWith(sampler, "input", {{"semantic", "OUTPUT"}, {"source", "#" + id + "-output"}});
  TColladaWriter::AddWith(animation, "channel", {{"source", "#" + id + "-sampler"}, {"target", nodeId + "/transform"}});
  return animation;
}

}  // namespace TS50
