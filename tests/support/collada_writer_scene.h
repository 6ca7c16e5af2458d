// The Collada writer's images, common-profile effects, materials, visual scenes with "matrix" node
// hierarchies and controller instances, and matrix animation libraries. Each function returns the
// element it made, so a test can break it in one place.
#pragma once

#include <tinyxml.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/math/color.h"
#include "core/base/math/mat4.h"
#include "tests/support/collada_writer.h"

namespace TS50 {

// An "image" in library_images; an empty file writes no "init_from".
TiXmlElement* AddDaeImage(TColladaWriter& writer, const std::string& id, const std::string& file);

// An "effect" in library_effects with its "profile_COMMON", which is returned.
TiXmlElement* AddDaeEffect(TColladaWriter& writer, const std::string& effectId);
// A newparam holding a "surface" whose init_from names the image (empty: none).
TiXmlElement* AddDaeSurfaceParam(TiXmlElement* profile, const std::string& sid, const std::string& imageId);
// A newparam holding a "sampler2D" whose source names the surface sid (empty: none); empty filter and
// wrap names are not written.
TiXmlElement* AddDaeSamplerParam(TiXmlElement* profile, const std::string& sid, const std::string& surfaceSid,
                                 const std::string& magFilter = "", const std::string& wrapS = "",
                                 const std::string& wrapT = "");
// A "technique" with a shading element of that name ("lambert", "phong" ...), which is returned.
TiXmlElement* AddDaeShading(TiXmlElement* profile, const std::string& shading);
// A channel ("diffuse", "emission" ...) holding a "color".
TiXmlElement* AddDaeColorChannel(TiXmlElement* shading, const std::string& channel, const TColor& colour);
// A channel holding a "texture" that names a sampler sid.
TiXmlElement* AddDaeTextureChannel(TiXmlElement* shading, const std::string& channel, const std::string& samplerSid);
// A channel ("shininess") holding a "float".
TiXmlElement* AddDaeFloatChannel(TiXmlElement* shading, const std::string& channel, float value);
// A "material" in library_materials whose instance_effect names the effect (empty: none).
TiXmlElement* AddDaeMaterial(TColladaWriter& writer, const std::string& materialId, const std::string& effectId);

// A "visual_scene" in library_visual_scenes.
TiXmlElement* AddDaeVisualScene(TColladaWriter& writer, const std::string& id);
// The document's "scene" naming the visual scene.
TiXmlElement* AddDaeScene(TColladaWriter& writer, const std::string& visualSceneId);
// A "node" under a visual scene or node; empty id and sid write none; a matrix writes a "matrix".
TiXmlElement* AddDaeNode(TiXmlElement* parent, const std::string& id, const std::string& sid,
                         const std::optional<TMat4>& matrix = std::nullopt);
// An "instance_geometry" or "instance_controller" naming url, with a "skeleton" per root id and, when
// bindings are given, a bind_material mapping each symbol to its material id.
TiXmlElement* AddDaeInstance(TiXmlElement* node, const std::string& kind, const std::string& url,
                             const std::vector<std::string>& skeletonRoots = {},
                             const std::vector<std::pair<std::string, std::string>>& bindings = {});

// A new "library_animations" (one more each call).
TiXmlElement* AddDaeAnimationLibrary(TColladaWriter& writer);
// An "animation" of the node's matrix: sources "<id>-input" (TIME) and "<id>-output" (float4x4
// TRANSFORM), sampler "<id>-sampler" and a channel targeting "<nodeId>/transform". The matrices are
// written row by row, translation in column 3.
TiXmlElement* AddDaeMatrixAnimation(TiXmlElement* parent, const std::string& id, const std::string& nodeId,
                                    const std::vector<float>& times, const std::vector<TMat4>& matrices);

}  // namespace TS50
