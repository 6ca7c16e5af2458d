// The Collada reader's images, effects and materials: images become textures looked for in the texture
// folder, common-profile effects become T3dEffects, and materials name effects. Read on the first
// effect lookup, from the scene.
#include <tinyxml.h>

#include <vector>

#include "core/base/log.h"
#include "core/model3d/dae_reader.h"
#include "core/model3d/effect3d.h"
#include "core/render/surface_texture.h"
#include "core/render/texture_data.h"

namespace TS50 {
namespace {

// The first child of the technique that names a shading model we read, in the order of preference.
const TiXmlElement* FindShadingElement(const TiXmlElement* technique) {
  // The order of this list decides, not the order in the document: a technique holding both phong
  // and lambert is read as lambert.
  for (const char* name : {"lambert", "constant", "phong", "blinn"}) {
    if (const TiXmlElement* shading = technique->FirstChildElement(name)) return shading;
  }
  return nullptr;
}

// Accepts a null element, so that a lookup two levels deep needs no check in between.
const TiXmlElement* FirstChild(const TiXmlElement* element, const char* name) {
  return element != nullptr ? element->FirstChildElement(name) : nullptr;
}

}  // namespace

// Maps a Collada filter name to one of two filters. Names not listed, such as LINEAR_MIPMAP_LINEAR
// or an empty one, give linear.
TTextureFilter FilterFromName(const TString& name) {
  for (const char* point : {"NONE", "NEAREST", "NEAREST_MIPMAP_NEAREST"}) {
    if (name == point) return kFilterPoint;
  }
  return kFilterLinear;
}

// BORDER is treated as clamping, so a border colour has no effect. Names not listed, including
// WRAP itself, repeat the texture.
TTextureAddress WrapFromName(const TString& name) {
  if (name == "MIRROR") return kAddressMirror;
  for (const char* clamp : {"CLAMP", "BORDER", "NONE"}) {
    if (name == clamp) return kAddressClamp;
  }
  return kAddressWrap;
}

// Looks up by material id in the map that also holds the effects under their own ids. Returns null
// for an unknown id and for a material whose effect could not be made.
std::shared_ptr<T3dEffect> TDaeReader::GetEffect(const TString& materialId) {
  if (!librariesRead_) {
    // Set before reading, so the libraries are read once even if they are missing or yield
    // nothing.
    librariesRead_ = true;
    ReadLibraries();
  }
  const auto found = effects_.find(materialId);
  return found != effects_.end() ? found->second : nullptr;
}

// The order matters: effects take their textures from images_, and materials take their effects
// from effects_. An entry looked up too early would come back null without any message.
void TDaeReader::ReadLibraries() {
  for (const TiXmlElement* library = root_->FirstChildElement("library_images"); library != nullptr;
       library = library->NextSiblingElement("library_images")) {
    ReadImages(library);
  }
  for (const TiXmlElement* library = root_->FirstChildElement("library_effects"); library != nullptr;
       library = library->NextSiblingElement("library_effects")) {
    for (const TiXmlElement* effect = library->FirstChildElement("effect"); effect != nullptr;
         effect = effect->NextSiblingElement("effect")) {
      ReadEffect(effect);
    }
  }
  for (const TiXmlElement* library = root_->FirstChildElement("library_materials"); library != nullptr;
       library = library->NextSiblingElement("library_materials")) {
    for (const TiXmlElement* material = library->FirstChildElement("material"); material != nullptr;
         material = material->NextSiblingElement("material")) {
      ReadMaterial(material);
    }
  }
}

// Serves the image library as well as images declared inside an effect or its common profile.
void TDaeReader::ReadImages(const TiXmlElement* element) {
  for (const TiXmlElement* image = element->FirstChildElement("image"); image != nullptr;
       image = image->NextSiblingElement("image")) {
    ReadImage(image);
  }
}

void TDaeReader::ReadImage(const TiXmlElement* image) {
  const TString id = DaeAttribute(image, "id");
  TString path = DaeText(image->FirstChildElement("init_from"));
  // With one kind of slash, the last one marks the file name on every platform's paths:
  // "../maps/wood.png" gives "wood.png". A path ending in a slash names no file and is refused
  // below.
  path.Replace("\\", "/", kAll);
  const int slash = path.Find('/', kReverse);
  const TString file = slash >= 0 ? path.Substring(slash + 1) : path;
  if (file.IsEmpty()) {
    DebugLog(TString::Format("Collada %s: image %s names no file; it has no texture", baseName_, id));
    return;
  }

  // The document's own folders are not kept: every image is looked for in the texture folder.
  const TString name = textureFolder_ + "/" + file;
  std::shared_ptr<TTexture> texture = TTexture::Get(name);
  if (!texture) {
    // A blank stand-in bearing the name, queued, so the image appears should the file turn up.
    texture = TSurfaceTexture::Create(4, 4, false, kTextureDefault, false, true);
    if (texture) {
      texture->GetData()->SetName(name);
      texture->Load(false);
    }
  } else if (texture->GetLoadState() == TAssetLoadState::kFailed) {
    // One not yet loaded is queued already; queuing it again would load it twice.
    texture->Load(false);
  }
  images_[id] = std::move(texture);
}

// Resolves a chain of names: a texture names a sampler, the sampler a surface, the surface an
// image. Each link is stored before the next one needs it, which is why images, surfaces, samplers
// and the technique are read in that order.
void TDaeReader::ReadEffect(const TiXmlElement* effect) {
  const TString effectId = DaeAttribute(effect, "id");
  ReadImages(effect);
  const TiXmlElement* profile = effect->FirstChildElement("profile_COMMON");
  if (profile == nullptr) return;
  ReadImages(profile);

  for (const TiXmlElement* param = profile->FirstChildElement("newparam"); param != nullptr;
       param = param->NextSiblingElement("newparam")) {
    const TiXmlElement* surface = param->FirstChildElement("surface");
    if (surface == nullptr) continue;
    const TString sid = DaeAttribute(param, "sid");
    const TiXmlElement* init = surface->FirstChildElement("init_from");
    if (init == nullptr) {
      DebugLog(TString::Format("Collada %s: surface %s of effect %s has no init_from; it has no image", baseName_,
                               sid, effectId));
      continue;
    }
    // The surface's sid becomes a second name for the image's texture. An unknown image id gives a
    // null texture.
    std::shared_ptr<TTexture> texture = images_[DaeText(init)];
    images_[sid] = std::move(texture);
  }

  // A second pass over the same elements, so that a sampler may be written before the surface it
  // names.
  for (const TiXmlElement* param = profile->FirstChildElement("newparam"); param != nullptr;
       param = param->NextSiblingElement("newparam")) {
    const TiXmlElement* sampler = param->FirstChildElement("sampler2D");
    if (sampler == nullptr) continue;
    const TString sid = DaeAttribute(param, "sid");
    const TiXmlElement* source = sampler->FirstChildElement("source");
    if (source == nullptr) {
      DebugLog(TString::Format("Collada %s: sampler %s of effect %s has no source; it is left out", baseName_, sid,
                               effectId));
      continue;
    }
    // Surfaces and images share one map, so a sampler that names an image id directly is resolved
    // too.
    std::shared_ptr<TTexture> texture = images_[DaeText(source)];
    TDaeSampler& entry = samplers_[sid];
    entry.texture = std::move(texture);
    // Minification and mip filters have no counterpart in the effect.
    entry.filter = FilterFromName(DaeText(sampler->FirstChildElement("magfilter")));
    entry.addressU = WrapFromName(DaeText(sampler->FirstChildElement("wrap_s")));
    entry.addressV = WrapFromName(DaeText(sampler->FirstChildElement("wrap_t")));
  }

  // Must run before the next effect is read, because samplers_ is shared and another effect may
  // reuse the same sids.
  ReadEffectTechnique(profile, effectId);
}

// Builds the effect from the first technique. It is stored only at the end, so an effect without
// usable shading has no entry and the materials naming it get null.
void TDaeReader::ReadEffectTechnique(const TiXmlElement* profile, const TString& effectId) {
  const TiXmlElement* technique = profile->FirstChildElement("technique");
  if (technique == nullptr) {
    DebugLog(TString::Format("Collada %s: effect %s has no technique; no effect is made", baseName_, effectId));
    return;
  }
  const TiXmlElement* shading = FindShadingElement(technique);
  if (shading == nullptr) {
    DebugLog(TString::Format("Collada %s: effect %s has no lambert, constant, phong or blinn shading; no effect is made",
                             baseName_, effectId));
    return;
  }
  std::shared_ptr<T3dEffect> effect = T3dEffect::Create();
  effect->SetShadeMode(TString(shading->Value()) == "constant" ? kShadeFlat : kShadeGouraud);
  ReadMaterialChannels(shading, *effect);
  // Both sides of each face are drawn.
  effect->SetCullMode(kCullNone);
  effects_[effectId] = std::move(effect);
}

// Fills the material's colours and, when diffuse is a texture, passes the sampler's settings to
// the effect.
void TDaeReader::ReadMaterialChannels(const TiXmlElement* shading, T3dEffect& effect) {
  TMaterial material;
  material.emissive = ReadColor(shading->FirstChildElement("emission"));
  material.ambient = ReadColor(shading->FirstChildElement("ambient"));
  material.specular = ReadColor(shading->FirstChildElement("specular"));
  // Without a shininess value the material keeps its default power.
  if (const TiXmlElement* shininess = FirstChild(shading->FirstChildElement("shininess"), "float")) {
    const std::vector<float> power = ParseFloatArray(DaeText(shininess), 1, 1.0f, "shininess");
    if (!power.empty()) material.power = power[0];
  }

  const TiXmlElement* diffuse = shading->FirstChildElement("diffuse");
  if (const TiXmlElement* texture = FirstChild(diffuse, "texture")) {
    // The texture coordinate set it names is not read: meshes carry one set.
    material.diffuse = TColor(1.0f, 1.0f, 1.0f, 1.0f);
    // A name without a sampler gives a default entry, whose texture is null.
    const TDaeSampler& sampler = samplers_[DaeAttribute(texture, "texture")];
    effect.SetTexture(sampler.texture);
    effect.SetFilter(sampler.filter);
    effect.SetAddressModes(sampler.addressU, sampler.addressV);
  } else {
    material.diffuse = ReadColor(diffuse);
  }
  effect.SetMaterial(material);
}

// Files the named effect under the material's id as well, which is how GetEffect finds it.
// Materials naming the same effect share one object, so changing it through one changes it for the
// others.
void TDaeReader::ReadMaterial(const TiXmlElement* material) {
  const TString id = DaeAttribute(material, "id");
  const TiXmlElement* instance = material->FirstChildElement("instance_effect");
  if (instance == nullptr) {
    DebugLog(TString::Format("Collada %s: material %s has no instance_effect; it names no effect", baseName_, id));
    return;
  }
  // An unknown effect gives null here, and the material's entry then holds null too.
  std::shared_ptr<T3dEffect> effect = effects_[DaeReference(instance, "url")];
  effects_[id] = std::move(effect);
}

}  // namespace TS50
