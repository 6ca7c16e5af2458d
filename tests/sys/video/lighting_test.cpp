// Fixed-function vertex lighting: each case lights one point at (0, 0, 10) in camera space, normal
// towards the eye unless the case says otherwise, and compares the pixel with the colour the lighting
// formulas give, computed here case by case.
#include <cmath>
#include <functional>
#include <set>

#include "tests/sys/video/scene_test_support.h"

namespace TS50::video::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

D3DLIGHT9 Directional(float dx, float dy, float dz) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Direction = {dx, dy, dz};
  return light;
}

D3DLIGHT9 Point(float x, float y, float z, float range, float a0, float a1, float a2) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Position = {x, y, z};
  light.Range = range;
  light.Attenuation0 = a0;
  light.Attenuation1 = a1;
  light.Attenuation2 = a2;
  return light;
}

// A spot light at angle alpha off the line from it to the vertex, two units before the vertex's plane,
// pointing along +z: the vertex sees it at alpha from its axis.
D3DLIGHT9 Spot(double alpha, float theta, float phi, float falloff) {
  D3DLIGHT9 light = Point(static_cast<float>(2.0 * std::tan(alpha)), 0.0f, 8.0f, 100.0f, 1.0f, 0.0f, 0.0f);
  light.Type = D3DLIGHT_SPOT;
  light.Direction = {0.0f, 0.0f, 1.0f};
  light.Theta = theta;
  light.Phi = phi;
  light.Falloff = falloff;
  return light;
}

struct Rgb {
  double r, g, b;
};

struct Case {
  const char* name;
  D3DLIGHT9 light;  // Type 0: no light enabled
  Rgb expected;
  DWORD ambient = 0;
  bool specular = false;
  Rgb emissive{0, 0, 0};
  float normal[3] = {0.0f, 0.0f, -1.0f};
  bool colorVertex = false;
};

// Material: diffuse (0.8, 0.6, 0.4), ambient (0.5, 0.25, 1), specular (0.5, 0.5, 0.5), power 4.
constexpr Rgb kDiffuse{0.8, 0.6, 0.4};
constexpr Rgb kAmbient{0.5, 0.25, 1.0};
constexpr Rgb kSpecular{0.5, 0.5, 0.5};

Rgb Times(const Rgb& c, double f) { return {c.r * f, c.g * f, c.b * f}; }
Rgb Plus(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"directional, head on", Directional(0, 0, 1), kDiffuse});
  cases.push_back({"directional at 60 degrees", Directional(std::sin(kPi / 3), 0, std::cos(kPi / 3)),
                   Times(kDiffuse, std::cos(kPi / 3))});
  cases.push_back({"directional at 30 degrees, not unit length", Directional(0, 3 * std::sin(kPi / 6), 3 * std::cos(kPi / 6)),
                   Times(kDiffuse, std::cos(kPi / 6))});
  cases.push_back({"directional facing away", Directional(0, 0, -1), {0, 0, 0}});
  // Distance 2: 1 / (1 + 0.5 x 2 + 0.25 x 4) = 1/3.
  cases.push_back({"point with attenuation", Point(0, 0, 8, 10, 1.0f, 0.5f, 0.25f), Times(kDiffuse, 1.0 / 3.0)});
  cases.push_back({"point beyond its range", Point(0, 0, 8, 1.5f, 1, 0, 0), {0, 0, 0}});
  cases.push_back({"spot inside theta", Spot(0.1, 0.4f, 1.2f, 2.0f), Times(kDiffuse, std::cos(0.1))});
  {
    // rho = cos 0.4 between cos(theta/2) = cos 0.2 and cos(phi/2) = cos 0.6.
    const double spot = std::pow((std::cos(0.4) - std::cos(0.6)) / (std::cos(0.2) - std::cos(0.6)), 2.0);
    cases.push_back({"spot in the falloff band", Spot(0.4, 0.4f, 1.2f, 2.0f), Times(kDiffuse, std::cos(0.4) * spot)});
  }
  cases.push_back({"spot outside phi", Spot(0.7, 0.4f, 1.2f, 2.0f), {0, 0, 0}});
  {
    Case c{"global ambient", D3DLIGHT9{}, {kAmbient.r * 0x40 / 255.0, kAmbient.g * 0x80 / 255.0, kAmbient.b * 0x20 / 255.0}};
    c.ambient = 0xFF408020;
    cases.push_back(c);
  }
  {
    D3DLIGHT9 light = Directional(0, 0, -1);  // facing away: only its ambient reaches the vertex
    light.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    cases.push_back({"light ambient", light, Times(kAmbient, 0.5)});
  }
  {
    Case c{"emissive", Directional(0, 0, 1), Plus(kDiffuse, {0.1, 0.2, 0.3})};
    c.emissive = {0.1, 0.2, 0.3};
    cases.push_back(c);
  }
  {
    D3DLIGHT9 light = Directional(0, 0, 1);
    light.Diffuse = {0.25f, 0.25f, 0.25f, 1.0f};
    light.Specular = {1.0f, 0.5f, 0.0f, 1.0f};
    const Rgb diffuse = Times(kDiffuse, 0.25);
    Case on{"specular on, head on", light, Plus(diffuse, {0.5 * 1.0, 0.5 * 0.5, 0.0})};
    on.specular = true;
    cases.push_back(on);
    cases.push_back({"specular off", light, diffuse});
    // Light at 60 degrees, eye head on: the halfway vector is 30 degrees off the normal.
    light.Direction = {static_cast<float>(std::sin(kPi / 3)), 0.0f, static_cast<float>(std::cos(kPi / 3))};
    Case angled{"specular at an angle", light,
                Plus(Times(diffuse, 0.5), Times({0.5 * 1.0, 0.5 * 0.5, 0.0}, std::pow(std::cos(kPi / 6), 4.0)))};
    angled.specular = true;
    cases.push_back(angled);
  }
  {
    Case c{"zero normal adds nothing", Directional(0, 0, 1), {0.1, 0.2, 0.3}};
    c.emissive = {0.1, 0.2, 0.3};
    c.normal[2] = 0.0f;
    cases.push_back(c);
  }
  {
    Case c{"all-zero attenuation adds nothing", Point(0, 0, 8, 10, 0, 0, 0), {0.1, 0.2, 0.3}};
    c.emissive = {0.1, 0.2, 0.3};
    cases.push_back(c);
  }
  {
    // Diffuse from the vertex colour (0x80, 0xFF, 0x40) under the default material sources.
    Case c{"vertex colour as diffuse", Directional(0, 0, 1), {0x80 / 255.0, 1.0, 0x40 / 255.0}};
    c.colorVertex = true;
    cases.push_back(c);
  }
  return cases;
}

TEST(Lighting, PointColoursFollowTheLightingFormulas) {
  for (bool normalize : {false, true}) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(::testing::Message() << c.name << (normalize ? ", normals normalised" : ""));
      TestDevice device(1, 1);
      Use3dStates(device);
      const D3DMATRIX projection = OrthoOffCenter(-0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 100.0f);
      device->SetTransform(D3DTS_PROJECTION, &projection);
      device->SetRenderState(D3DRS_LIGHTING, 1);
      device->SetRenderState(D3DRS_NORMALIZENORMALS, normalize);
      device->SetRenderState(D3DRS_AMBIENT, c.ambient);
      device->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
      device->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
      D3DMATERIAL9 material{};
      material.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
      material.Ambient = {0.5f, 0.25f, 1.0f, 1.0f};
      material.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
      material.Emissive = {static_cast<float>(c.emissive.r), static_cast<float>(c.emissive.g),
                           static_cast<float>(c.emissive.b), 0.0f};
      material.Power = 4.0f;
      device->SetMaterial(&material);
      if (c.light.Type != 0) {
        ASSERT_EQ(D3D_OK, device->SetLight(0, &c.light));
        device->LightEnable(0, 1);
      }
      device.ClearTarget(0xFF000000);
      const std::vector<LitVertex> point{
          {0.0f, 0.0f, 10.0f, c.normal[0], c.normal[1], c.normal[2], 0xFF80FF40, 0.0f, 0.0f}};
      ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_POINTLIST, point, 1));
      const std::uint32_t pixel = device.Pixels()[0];
      EXPECT_NEAR(ExpectedChannel(c.expected.r), Red(pixel), 1);
      EXPECT_NEAR(ExpectedChannel(c.expected.g), Green(pixel), 1);
      EXPECT_NEAR(ExpectedChannel(c.expected.b), Blue(pixel), 1);
    }
  }
}

// Every enabled light's ambient term reaches a vertex whether or not it has a normal; only the diffuse
// term needs one. Scene ambient 0.2; a head-on directional light of ambient 0.5 and diffuse 1; a point
// light of ambient 0.25 at half strength (constant attenuation 2) and no diffuse; and a light whose
// ambient would saturate everything, set but not enabled.
TEST(Lighting, LightsAmbientReachesVerticesWithoutANormal) {
  constexpr Rgb kMaterialAmbient{0.8, 0.4, 0.2};
  constexpr Rgb kMaterialDiffuse{0.2, 0.3, 0.4};
  const Rgb ambientOnly = Times(kMaterialAmbient, 0.2 + 0.5 + 0.25 / 2.0);
  const Rgb withDiffuse = Plus(ambientOnly, kMaterialDiffuse);  // the normal faces the light head on

  // D3DFVF_XYZ: a format without a normal.
  struct PositionVertex {
    float x, y, z;
  };
  const std::vector<LitVertex> triangle{{-1.0f, 1.0f, 10.0f, 0.0f, 0.0f, -1.0f, 0, 0.0f, 0.0f},
                                        {1.0f, 1.0f, 10.0f, 0.0f, 0.0f, -1.0f, 0, 0.0f, 0.0f},
                                        {-1.0f, -1.0f, 10.0f, 0.0f, 0.0f, -1.0f, 0, 0.0f, 0.0f}};
  const std::vector<PositionVertex> line{{-1.0f, 0.1f, 10.0f}, {1.0f, 0.1f, 10.0f}};
  const std::vector<LitVertex> zeroNormalPoint{{0.1f, 0.1f, 10.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}};
  struct Case {
    const char* name;
    std::function<HRESULT(TestDevice&)> draw;
    Rgb expected;
  };
  const Case cases[] = {
      {"triangle list with normals", [&](TestDevice& d) { return DrawLit(d, D3DPT_TRIANGLELIST, triangle, 1); },
       withDiffuse},
      {"line list without normals",
       [&](TestDevice& d) {
         d->SetFVF(D3DFVF_XYZ);
         d->BeginScene();
         const HRESULT result = d->DrawPrimitiveUP(D3DPT_LINELIST, 1, line.data(), sizeof(PositionVertex));
         d->EndScene();
         return result;
       },
       ambientOnly},
      {"point list with a zero normal", [&](TestDevice& d) { return DrawLit(d, D3DPT_POINTLIST, zeroNormalPoint, 1); },
       ambientOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice device(8, 8);
    Use3dStates(device);
    const D3DMATRIX projection = OrthoOffCenter(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_COLORVERTEX, 0);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF333333);
    D3DMATERIAL9 material{};
    material.Diffuse = {0.2f, 0.3f, 0.4f, 1.0f};
    material.Ambient = {0.8f, 0.4f, 0.2f, 1.0f};
    device->SetMaterial(&material);
    D3DLIGHT9 directional = Directional(0, 0, 1);
    directional.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    D3DLIGHT9 point = Point(0, 0, 8, 100, 2.0f, 0.0f, 0.0f);
    point.Diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    point.Ambient = {0.25f, 0.25f, 0.25f, 1.0f};
    D3DLIGHT9 disabled = Directional(0, 0, 1);
    disabled.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(D3D_OK, device->SetLight(0, &directional));
    ASSERT_EQ(D3D_OK, device->SetLight(1, &point));
    ASSERT_EQ(D3D_OK, device->SetLight(2, &disabled));
    device->LightEnable(0, 1);
    device->LightEnable(1, 1);
    device.ClearTarget(0xFF000000);
    ASSERT_EQ(D3D_OK, c.draw(device));
    int lit = 0;
    for (const std::uint32_t pixel : device.Pixels()) {
      if (pixel == 0xFF000000) continue;
      ++lit;
      EXPECT_NEAR(ExpectedChannel(c.expected.r), Red(pixel), 1);
      EXPECT_NEAR(ExpectedChannel(c.expected.g), Green(pixel), 1);
      EXPECT_NEAR(ExpectedChannel(c.expected.b), Blue(pixel), 1);
    }
    EXPECT_GT(lit, 0);
  }
}

// A triangle whose vertices face the light at different angles: flat shading takes the first vertex's
// lit colour everywhere, Gouraud shading runs between the vertices' lit colours.
TEST(Lighting, FlatShadingKeepsTheFirstVertexsLitColour) {
  const double angles[3] = {0.0, kPi / 3, kPi / 4};
  std::vector<LitVertex> triangle;
  const float corners[3][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}};
  for (int i = 0; i < 3; ++i) {
    triangle.push_back({corners[i][0], corners[i][1], 10.0f, static_cast<float>(std::sin(angles[i])), 0.0f,
                        static_cast<float>(-std::cos(angles[i])), 0, 0, 0});
  }
  for (DWORD shade : {D3DSHADE_FLAT, D3DSHADE_GOURAUD}) {
    SCOPED_TRACE(shade == D3DSHADE_FLAT ? "flat" : "Gouraud");
    TestDevice device(8, 8);
    Use3dStates(device);
    const D3DMATRIX projection = OrthoOffCenter(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_COLORVERTEX, 0);
    device->SetRenderState(D3DRS_SHADEMODE, shade);
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&material);
    const D3DLIGHT9 light = Directional(0, 0, 1);
    device->SetLight(0, &light);
    device->LightEnable(0, 1);
    device.ClearTarget(0xFF000000);
    ASSERT_EQ(D3D_OK, DrawLit(device, D3DPT_TRIANGLELIST, triangle, 1));
    std::set<std::uint32_t> colours;
    for (std::uint32_t pixel : device.Pixels()) {
      if (pixel != 0xFF000000) colours.insert(pixel);
    }
    ASSERT_FALSE(colours.empty());
    if (shade == D3DSHADE_FLAT) {
      EXPECT_EQ(1u, colours.size());
      EXPECT_EQ(0xFFFFFFFFu, *colours.begin());  // the first vertex faces the light head on
    } else {
      EXPECT_GT(colours.size(), 3u);
      // cos 60 is the darkest any vertex gets.
      for (std::uint32_t pixel : colours) EXPECT_GE(Red(pixel), ExpectedChannel(0.5) - 1);
    }
  }
}

}  // namespace
}  // namespace TS50::video::testing
