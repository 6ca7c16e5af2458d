/*
 * Computes lit vertex colours on the CPU in two stages. MakeLightingSetup runs on the device state
 * and gathers what does not vary by vertex: the combined world and view matrix, the normal matrix,
 * and the enabled lights moved into camera space. LightVertex then takes that setup for each
 * vertex, sums the ambient, diffuse and specular light separately, multiplies the sums by the
 * material terms and converts the result to 8-bit channels. The setup is a snapshot, so a later
 * change to the state needs a new one.
 */
#include "sys/video/software/geometry/vertex_lighting.h"

#include <algorithm>
#include <cmath>

namespace TS50::video {

namespace {

double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Subtract(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Scale(const Vector3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }

// The unit vector along v, or false for a zero or non-finite one.
bool Normalize(const Vector3& v, Vector3* out) {
  // The negated comparison also rejects NaN, for which every ordered comparison is false. The
  // result is computed before it is stored, so v and *out may be the same vector.
  const double length = std::sqrt(Dot(v, v));
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  *out = Scale(v, 1.0 / length);
  return true;
}

// Treats p as a row vector with w = 1, so row 3 adds the translation.
Vector3 TransformPoint(const Vector3& p, const double m[4][4]) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// Leaves out the translation row, since moving the origin does not turn a direction. The template
// lets it take both the 4 x 4 view and the 3 x 3 normal matrix.
template <class Matrix>
Vector3 TransformDirection(const Vector3& d, const Matrix& m) {
  return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
          d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

struct Rgba {
  double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

Rgba FromColorValue(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }
Rgba FromChannels(const Channels& c) { return {c[kRed] / 255.0, c[kGreen] / 255.0, c[kBlue] / 255.0, c[kAlpha] / 255.0}; }

// A material term, or the vertex colour its source state names when the vertex has that colour.
Rgba MaterialTerm(const LightingSetup& setup, DWORD source, const D3DCOLORVALUE& material,
                  const Channels* vertexDiffuse, const Channels* vertexSpecular) {
  // Any other source, or a colour the vertex lacks, falls through to the material.
  if (setup.colorVertex) {
    if (source == D3DMCS_COLOR1 && vertexDiffuse != nullptr) return FromChannels(*vertexDiffuse);
    if (source == D3DMCS_COLOR2 && vertexSpecular != nullptr) return FromChannels(*vertexSpecular);
  }
  return FromColorValue(material);
}

int ToChannel(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  if (value >= 1.0) return 255;
  // Rounds to nearest: 0.5 becomes floor(127.5 + 0.5) = 128.
  return static_cast<int>(std::floor(value * 255.0 + 0.5));
}

Channels ToChannels(const Rgba& c, double alpha) {
  Channels out;
  out[kRed] = ToChannel(c.r);
  out[kGreen] = ToChannel(c.g);
  out[kBlue] = ToChannel(c.b);
  out[kAlpha] = ToChannel(alpha);
  return out;
}

// With row vectors the product applies a first and b second.
void MultiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b, double out[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += double{a.m[r][k]} * double{b.m[k][c]};
      out[r][c] = sum;
    }
  }
}

// The inverse transpose of m's 3 x 3 part, or zero when it has no inverse.
void NormalMatrixOf(const double m[4][4], double out[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int r = 0; r < 3; ++r) std::fill(out[r], out[r] + 3, 0.0);
  // Leaving the zeros in place gives every normal zero length, which LightVertex treats as having
  // no normal.
  if (det == 0.0 || !std::isfinite(det)) return;
  // The transpose of the inverse is the cofactor matrix over the determinant.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Taking the next two rows and columns cyclically builds the cofactor's sign into the
      // difference. For a scale of (2, 1, 1) the determinant is 2 and out[0][0] = 1 / 2, so
      // normals shrink along x where the model stretches.
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
}

}  // namespace

LightingSetup MakeLightingSetup(const DeviceState& state) {
  const auto& rs = state.renderStates;
  LightingSetup setup;
  // The packed colour holds alpha in the top byte, then red, green and blue: 0xFF804000 gives red
  // 128 / 255, about 0.5.
  setup.globalAmbient = {((rs[D3DRS_AMBIENT] >> 16) & 0xFF) / 255.0f, ((rs[D3DRS_AMBIENT] >> 8) & 0xFF) / 255.0f,
                         (rs[D3DRS_AMBIENT] & 0xFF) / 255.0f, (rs[D3DRS_AMBIENT] >> 24) / 255.0f};
  setup.material = state.material;
  setup.diffuseSource = rs[D3DRS_DIFFUSEMATERIALSOURCE];
  setup.ambientSource = rs[D3DRS_AMBIENTMATERIALSOURCE];
  setup.specularSource = rs[D3DRS_SPECULARMATERIALSOURCE];
  setup.emissiveSource = rs[D3DRS_EMISSIVEMATERIALSOURCE];
  setup.colorVertex = rs[D3DRS_COLORVERTEX] != 0;
  setup.specular = rs[D3DRS_SPECULARENABLE] != 0;
  setup.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
  setup.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
  MultiplyMatrices(state.world, state.view, setup.worldView);
  NormalMatrixOf(setup.worldView, setup.normalMatrix);

  // Lights are placed in world space, so they take the view matrix alone, widened to double for
  // the transforms.
  double view[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) view[r][c] = state.view.m[r][c];
  }
  for (const LightSlot& slot : state.lights) {
    if (!slot.enabled) continue;
    const D3DLIGHT9& source = slot.light;
    LightingSetup::Light light;
    light.type = source.Type;
    light.diffuse = source.Diffuse;
    light.specular = source.Specular;
    light.ambient = source.Ambient;
    light.position = TransformPoint({source.Position.x, source.Position.y, source.Position.z}, view);
    if (!Normalize(TransformDirection(Vector3{source.Direction.x, source.Direction.y, source.Direction.z}, view),
                   &light.direction)) {
      // Zero marks a light without a direction; LightVertex skips directional and spot lights that
      // carry it.
      light.direction = {};
    }
    light.range = source.Range;
    light.falloff = source.Falloff;
    light.attenuation[0] = source.Attenuation0;
    light.attenuation[1] = source.Attenuation1;
    light.attenuation[2] = source.Attenuation2;
    // Theta and Phi span the full cones, hence the halving: a Phi of 90 degrees is stored as cos
    // 45, about 0.707.
    light.cosHalfTheta = std::cos(0.5 * double{source.Theta});
    light.cosHalfPhi = std::cos(0.5 * double{source.Phi});
    setup.lights.push_back(light);
  }
  return setup;
}

void LightVertex(const LightingSetup& setup, const Vector3& position, const Vector3* normal,
                 const Channels* vertexDiffuse, const Channels* vertexSpecular, Channels* diffuse, Channels* specular) {
  // All four terms are resolved by value before any output is written.
  const Rgba cd = MaterialTerm(setup, setup.diffuseSource, setup.material.Diffuse, vertexDiffuse, vertexSpecular);
  const Rgba ca = MaterialTerm(setup, setup.ambientSource, setup.material.Ambient, vertexDiffuse, vertexSpecular);
  const Rgba cs = MaterialTerm(setup, setup.specularSource, setup.material.Specular, vertexDiffuse, vertexSpecular);
  const Rgba ce = MaterialTerm(setup, setup.emissiveSource, setup.material.Emissive, vertexDiffuse, vertexSpecular);

  const Vector3 vertex = TransformPoint(position, setup.worldView);
  Vector3 n;
  bool hasNormal = false;
  if (normal != nullptr) {
    n = TransformDirection(*normal, setup.normalMatrix);
    // Without normalisation the length is kept and scales the light: a normal of length 2 doubles
    // the diffuse part. A zero or non-finite normal counts as none.
    hasNormal = setup.normalizeNormals ? Normalize(n, &n) : (Dot(n, n) > 0.0 && std::isfinite(Dot(n, n)));
  }

  Rgba ambientSum = FromColorValue(setup.globalAmbient);
  Rgba diffuseSum, specularSum;
  for (const LightingSetup::Light& light : setup.lights) {
    Vector3 toLight;
    double attenuation = 1.0;
    double spot = 1.0;
    if (light.type == D3DLIGHT_DIRECTIONAL) {
      if (Dot(light.direction, light.direction) == 0.0) continue;
      toLight = Scale(light.direction, -1.0);
    } else {
      const Vector3 offset = Subtract(light.position, vertex);
      const double distance = std::sqrt(Dot(offset, offset));
      // Beyond the range, or exactly at the light where no direction exists, the light adds
      // nothing.
      if (!(distance <= light.range) || !Normalize(offset, &toLight)) continue;
      // With factors 1, 0 and 0.25 at distance 2 the denominator is 1 + 0 + 1 = 2, which halves
      // the light.
      const double denominator =
          light.attenuation[0] + light.attenuation[1] * distance + light.attenuation[2] * distance * distance;
      if (denominator == 0.0 || !std::isfinite(denominator)) continue;
      attenuation = 1.0 / denominator;
      if (light.type == D3DLIGHT_SPOT) {
        if (Dot(light.direction, light.direction) == 0.0) continue;
        // The cosine of the angle between the spot's axis and the line from the light to the
        // vertex; larger means nearer the axis.
        const double rho = -Dot(light.direction, toLight);
        if (rho > light.cosHalfTheta) {
          spot = 1.0;
        } else if (rho <= light.cosHalfPhi) {
          spot = 0.0;
        } else {
          // Reached only when rho lies above cosHalfPhi and not above cosHalfTheta, so the divisor
          // is positive even if the cones coincide elsewhere. With cosines 0.9 and 0.5, rho = 0.7
          // gives 0.5, and a falloff of 2 makes it 0.25.
          spot = std::pow((rho - light.cosHalfPhi) / (light.cosHalfTheta - light.cosHalfPhi), light.falloff);
        }
        if (!std::isfinite(spot)) continue;
      }
    }
    const double factor = attenuation * spot;
    ambientSum.r += light.ambient.r * factor;
    ambientSum.g += light.ambient.g * factor;
    ambientSum.b += light.ambient.b * factor;
    // A light's ambient term needs no normal; without one, diffuse and specular add nothing.
    if (!hasNormal) continue;
    const double lambert = Dot(n, toLight);
    // A surface facing away from the light gets neither diffuse nor specular from it.
    if (!(lambert > 0.0)) continue;
    diffuseSum.r += light.diffuse.r * lambert * factor;
    diffuseSum.g += light.diffuse.g * lambert * factor;
    diffuseSum.b += light.diffuse.b * lambert * factor;
    if (!setup.specular) continue;
    Vector3 toEye{0.0, 0.0, 1.0};
    // The eye is the origin of camera space, so the negated vertex points towards it; a vertex at
    // the eye gets no highlight.
    if (setup.localViewer && !Normalize(Scale(vertex, -1.0), &toEye)) continue;
    Vector3 halfway;
    // Fails when the eye and the light lie in exactly opposite directions and the sum is zero.
    if (!Normalize(Add(toEye, toLight), &halfway)) continue;
    const double facing = Dot(n, halfway);
    if (!(facing > 0.0)) continue;
    const double highlight = std::pow(facing, double{setup.material.Power}) * factor;
    if (!std::isfinite(highlight)) continue;
    specularSum.r += light.specular.r * highlight;
    specularSum.g += light.specular.g * highlight;
    specularSum.b += light.specular.b * highlight;
  }

  // Alpha comes from the diffuse term alone, untouched by the lights. The colour sums may pass 1
  // here; ToChannel clamps them.
  const Rgba lit{ca.r * ambientSum.r + cd.r * diffuseSum.r + ce.r, ca.g * ambientSum.g + cd.g * diffuseSum.g + ce.g,
                 ca.b * ambientSum.b + cd.b * diffuseSum.b + ce.b, cd.a};
  *diffuse = ToChannels(lit, cd.a);
  if (setup.specular) {
    *specular = ToChannels({cs.r * specularSum.r, cs.g * specularSum.g, cs.b * specularSum.b, 0.0}, 0.0);
  } else {
    *specular = Channels{0, 0, 0, 0};
  }
}

}  // namespace TS50::video
