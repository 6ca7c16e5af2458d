// A skinned mesh of 5,000 vertices over 30 bones, four influences a vertex: CPU skinning through the skin
// mesh beside a plain skinning loop written here over the same data, and the skinned triangles drawn lit
// (one directional light) beside the same triangles drawn unlit, at 800 x 600 on the software device.
// Prints both ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_renderer.h"
#include "bench/median_reporter.h"
#include "core/app/clock.h"
#include "core/base/vectorlist.h"
#include "core/model3d/effect3d.h"
#include "core/model3d/mesh.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"
#include "core/render/effect.h"
#include "core/render/renderer.h"

namespace {

using namespace TS50;

constexpr int kColumns = 100, kRows = 50;  // 5,000 vertices
constexpr int kBones = 30;
constexpr float kLength = 30.0f;  // the grid spans x 0..30, one bone a unit
constexpr int kWidth = 800, kHeight = 600;

TMat4 BoneAt(float x) {
  TMat4 m;
  m[0].w = x;
  return m;
}

// A chain of bones along x, each one unit after its parent, posed by a slight turn of every bone.
std::shared_ptr<TSkeleton> PosedSkeleton() {
  std::vector<TBone> bones;
  std::vector<TAnimationChannel> channels;
  for (int b = 0; b < kBones; ++b) {
    const TString id = TString::Format("b%d", b);
    bones.emplace_back(id, id, b - 1, BoneAt(b == 0 ? 0.0f : 1.0f));
    const float half = 0.02f * static_cast<float>(b % 5);
    channels.push_back({id, {{0, 0, std::sin(half), std::cos(half)}}, {{b == 0 ? 0.0f : 1.0f, 0, 0}}, {{1, 1, 1}}});
  }
  auto skeleton = std::make_shared<TSkeleton>("rig", std::move(bones));
  TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
  states.PushBack(std::make_shared<T3dAnimationInstance>(
      std::make_shared<TSkeletalAnimation>("bend", std::move(channels), 1.0f), TClock::Create(), 1.0f));
  skeleton->ApplyAnimations(states);
  skeleton->UpdateWorldMatrices();
  return skeleton;
}

struct TSkinData {
  std::vector<TNormalVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<TSkinInfluence> influences;
  std::vector<TMat4> inverseBinds;
  std::vector<TString> boneNames;
};

// A grid facing the eye; each vertex weighted to the four bones nearest along x.
TSkinData MakeSkinData() {
  TSkinData data;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const float x = kLength * static_cast<float>(c) / (kColumns - 1);
      const float y = 10.0f * static_cast<float>(r) / (kRows - 1) - 5.0f;
      data.vertices.push_back({x, y, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f});
      TSkinInfluence influence;
      const int first = std::clamp(static_cast<int>(x) - 1, 0, kBones - 4);
      for (int k = 0; k < 4; ++k) {
        influence.bone[k] = static_cast<uint16_t>(first + k);
        influence.weight[k] = (k == 1 || k == 2) ? 0.35f : 0.15f;
      }
      data.influences.push_back(influence);
    }
  }
  for (int r = 0; r + 1 < kRows; ++r) {
    for (int c = 0; c + 1 < kColumns; ++c) {
      const auto at = [](int row, int column) { return static_cast<uint16_t>(row * kColumns + column); };
      data.indices.insert(data.indices.end(),
                          {at(r, c), at(r + 1, c), at(r, c + 1), at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)});
    }
  }
  for (int b = 0; b < kBones; ++b) {
    data.inverseBinds.push_back(BoneAt(-static_cast<float>(b)));
    data.boneNames.push_back(TString::Format("b%d", b));
  }
  return data;
}

std::shared_ptr<TSkinMesh> MakeSkin(const TSkinData& data) {
  auto bind = std::make_shared<TMeshImpl>("bind", data.vertices, data.indices, kTriangleList);
  return std::make_shared<TSkinMesh>("skin", bind, data.influences, data.inverseBinds, data.boneNames);
}

void BM_SkinMesh(benchmark::State& state) {
  const TSkinData data = MakeSkinData();
  const auto skin = MakeSkin(data);
  const auto skeleton = PosedSkeleton();
  for (auto _ : state) {
    skin->Skin(*skeleton);
    benchmark::DoNotOptimize(skin->GetVertices32());
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_SkinMesh);

// The same work written plainly: the palette (bone world times inverse bind, and its normal matrix),
// then every vertex's weighted position and normal, the normal normalised.
void BM_PlainSkinningLoop(benchmark::State& state) {
  const TSkinData data = MakeSkinData();
  const auto skeleton = PosedSkeleton();
  std::vector<TMat4> skins(kBones), normals(kBones);
  std::vector<TNormalVertex> out(data.vertices.size());
  for (auto _ : state) {
    for (int b = 0; b < kBones; ++b) {
      skins[b] = skeleton->GetBones()[skeleton->FindBoneByName(data.boneNames[b])].world * data.inverseBinds[b];
      normals[b] = skins[b].Inverse().Transposed();
    }
    for (size_t v = 0; v < data.vertices.size(); ++v) {
      const TNormalVertex& in = data.vertices[v];
      const TSkinInfluence& influence = data.influences[v];
      TVec3 position, normal;
      for (int k = 0; k < TSkinInfluence::kMaxBones && influence.weight[k] != 0.0f; ++k) {
        const float w = influence.weight[k];
        position += w * (skins[influence.bone[k]] * TVec3(in.x, in.y, in.z));
        normal += w * (normals[influence.bone[k]] * TVec3(in.nx, in.ny, in.nz)).Normalize();
      }
      normal.Normalize();
      out[v] = {position.x, position.y, position.z, normal.x, normal.y, normal.z, in.u, in.v};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_PlainSkinningLoop);

// Draws the skinned triangles in 3D frames seen through an orthographic view that fills the target:
// with normals, a material and a light (lit), or as colour vertices of the same positions (unlit).
void DrawSkinned(benchmark::State& state, bool lit) {
  TBenchRenderer view(kWidth, kHeight);
  TRenderer* renderer = view.renderer;
  const TSkinData data = MakeSkinData();
  const auto skin = MakeSkin(data);
  skin->Skin(*PosedSkeleton());
  std::vector<TColorVertex> coloured;
  for (int v = 0; v < skin->GetVertexCount(); ++v) {
    const TNormalVertex& n = skin->GetVertices32()[v];
    coloured.push_back({n.x, n.y, n.z, 0xFF80A0C0u, 0.0f, 0.0f});
  }
  std::shared_ptr<TEffect> effect;
  if (lit) {
    auto effect3d = T3dEffect::Create();
    TMaterial material;
    material.diffuse = TColor(0.8f, 0.6f, 0.4f, 1.0f);
    material.ambient = TColor(0.2f, 0.2f, 0.2f, 1.0f);
    effect3d->SetMaterial(material);
    effect = effect3d;
  } else {
    effect = std::make_shared<TEffect>();
    effect->SetDefaults();
  }
  TLight light;
  light.direction = TVec3(0.3f, -0.4f, 0.866f);
  const TVertexArray vertices = lit ? TVertexArray::FromNormalVertices(skin->GetVertices32(), skin->GetVertexCount())
                                    : TVertexArray::FromColorVertices(coloured.data(), static_cast<int>(coloured.size()));
  const int indexCount = skin->GetIndexCount();
  for (auto _ : state) {
    if (renderer->BeginDraw() && renderer->Begin3d()) {
      renderer->SetViewMatrix(TMat4());
      renderer->SetProjectionMatrix(TMat4().SetOrthoOffCenter(-1.0f, kLength + 1.0f, -8.0f, 8.0f, -20.0f, 20.0f));
      renderer->SetSceneLights({light});
      renderer->SetEffect(effect);
      renderer->DrawIndexedVertices(kTriangleList, vertices, skin->GetIndices(), indexCount);
      renderer->End3d();
      renderer->EndDraw();
    }
  }
  state.SetItemsProcessed(state.iterations() * indexCount / 3);
}

void BM_LitDraw(benchmark::State& state) { DrawSkinned(state, true); }
BENCHMARK(BM_LitDraw)->Unit(benchmark::kMillisecond);
void BM_UnlitDraw(benchmark::State& state) { DrawSkinned(state, false); }
BENCHMARK(BM_UnlitDraw)->Unit(benchmark::kMillisecond);

void PrintRatio(const char* what, double measured, double reference) {
  if (measured == 0.0 || reference == 0.0) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::printf("%s: %.3f ms against %.3f ms (x%.2f)\n", what, measured * 1e3, reference * 1e3, measured / reference);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("skinned mesh of %d vertices, %d bones, four influences, one light, %d x %d:\n", kColumns * kRows,
              kBones, kWidth, kHeight);
  PrintRatio("skinning, skin mesh against a plain loop", reporter.MedianSeconds("BM_SkinMesh"),
             reporter.MedianSeconds("BM_PlainSkinningLoop"));
  PrintRatio("draw, lit against unlit", reporter.MedianSeconds("BM_LitDraw"), reporter.MedianSeconds("BM_UnlitDraw"));
  return 0;
}
