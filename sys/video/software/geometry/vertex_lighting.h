// Fixed-function vertex lighting as Direct3D 9 defines it, in camera space: directional, point and spot
// lights, the material's terms or the vertex colours standing in for them, the global ambient colour and
// the specular highlight. Results are clamped to 0..1 before they become 8-bit channels; a light whose
// direction or attenuation cannot be evaluated adds nothing, so no NaN reaches a pixel, and a vertex
// without a usable normal (none in its format, or zero) takes the lights' ambient terms only.
#pragma once

#include <vector>

#include "sys/video/software/device_state.h"
#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

struct Vector3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct LightingSetup {
  struct Light {
    D3DLIGHTTYPE type = D3DLIGHT_DIRECTIONAL;
    D3DCOLORVALUE diffuse{}, specular{}, ambient{};
    Vector3 position;   // camera space
    Vector3 direction;  // camera space, unit length (zero when the light has none)
    double range = 0.0, falloff = 0.0;
    double attenuation[3] = {};
    double cosHalfTheta = 1.0, cosHalfPhi = 1.0;
  };
  std::vector<Light> lights;  // the enabled ones
  D3DCOLORVALUE globalAmbient{};
  D3DMATERIAL9 material{};
  DWORD diffuseSource = D3DMCS_COLOR1, ambientSource = D3DMCS_MATERIAL, specularSource = D3DMCS_COLOR2,
        emissiveSource = D3DMCS_MATERIAL;
  bool colorVertex = true;
  bool specular = false;
  bool localViewer = true;
  bool normalizeNormals = false;
  double worldView[4][4] = {};
  double normalMatrix[3][3] = {};  // inverse transpose of world x view's 3 x 3 part (zero when singular)
};

// The lighting of the device's current state.
LightingSetup MakeLightingSetup(const DeviceState& state);

// Lights one vertex: position and normal in model space (normal null when the format has none), the
// vertex's own colours (null when absent). Writes the lit diffuse and specular colours.
void LightVertex(const LightingSetup& setup, const Vector3& position, const Vector3* normal,
                 const Channels* vertexDiffuse, const Channels* vertexSpecular, Channels* diffuse, Channels* specular);

}  // namespace TS50::video
