// The recording device writes down what reaches it and passes everything on.
#include "tests/support/recording_device.h"

#include <cstring>

#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

// Puts a recorder around a software device, issues Direct3D 9 calls through it and compares the
// log with what was sent. The log is read as one text transcript or as separate entries holding
// text, arguments, result, vertices and indices. The inner device stays directly reachable, so a
// test can ask it whether a call arrived or make it lose its device state. The recorder is
// allocated with new over a local inner device and given up with Release before that device leaves
// scope.
TEST(RecordingDevice, LogsEveryCallWithItsArgumentsAndForwardsIt) {
  TestDevice inner(4, 4);
  auto* recorder = new RecordingDevice(inner.get());
  // Calling through the interface pointer shows that the recorder overrides the Direct3D methods;
  // the recorder pointer is kept for reading the log.
  IDirect3DDevice9* device = recorder;

  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  const D3DVIEWPORT9 viewport{1, 2, 3, 2, 0.0f, 1.0f};
  device->SetViewport(&viewport);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 0));
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  device->SetTexture(0, texture);

  // The comparison stops before CreateTexture because that entry and SetTexture carry a pointer,
  // which differs from run to run. Enumerators are logged as numbers: D3DSAMP_MAGFILTER is 5 and
  // D3DTEXF_LINEAR is 2.
  EXPECT_EQ(
      "SetRenderState(27, 1)\n"
      "SetSamplerState(0, 5, 2)\n"
      "SetViewport(1, 2, 3, 2, 0, 1)\n"
      "SetRenderState(300, 0)\n",
      recorder->Transcript().substr(0, recorder->Transcript().find("CreateTexture")));
  const std::vector<RecordedCall> calls = recorder->Calls();
  // Refused calls count too, so the invalid state 300 sits at index 3, followed by CreateTexture
  // and SetTexture. The assertion guards the indexing below.
  ASSERT_EQ(6u, calls.size());
  EXPECT_EQ(D3DERR_INVALIDCALL, calls[3].result);
  // The seventh argument is the texture that was created, not the address of the variable
  // receiving it, so it can be matched with the later SetTexture.
  EXPECT_EQ((std::vector<std::int64_t>{8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                       reinterpret_cast<std::intptr_t>(static_cast<const void*>(texture))}),
            calls[4].args);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(static_cast<const void*>(texture)), calls[5].args[1]);

  // The calls reached the inner device.
  DWORD blend = 0;
  inner->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(1u, blend);
  D3DVIEWPORT9 forwarded;
  inner->GetViewport(&forwarded);
  EXPECT_EQ(3u, forwarded.Width);

  device->SetTexture(0, nullptr);
  texture->Release();
  device->Release();
}

TEST(RecordingDevice, DrawCallsKeepTheirVerticesAndIndices) {
  TestDevice inner(4, 4);
  auto* recorder = new RecordingDevice(inner.get());
  recorder->SetFVF(kScreenFvf);
  recorder->BeginScene();
  const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 2, 2, 0xFFFFFFFF);
  ASSERT_EQ(D3D_OK, recorder->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ScreenVertex)));
  const std::uint16_t indices[3] = {2, 1, 0};
  ASSERT_EQ(D3D_OK, recorder->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, quad.data(),
                                                     sizeof(ScreenVertex)));
  recorder->EndScene();

  const std::vector<RecordedCall> draws = recorder->CallsNamed("DrawPrimitiveUP");
  ASSERT_EQ(1u, draws.size());
  // The vertex pointer is left out of the text, which keeps it the same between runs; the bytes
  // are kept separately.
  EXPECT_EQ("DrawPrimitiveUP(4, 2, 28)", draws[0].text);
  ASSERT_EQ(6 * sizeof(ScreenVertex), draws[0].vertices.size());
  EXPECT_EQ(0, std::memcmp(quad.data(), draws[0].vertices.data(), draws[0].vertices.size()));
  const std::vector<RecordedCall> indexed = recorder->CallsNamed("DrawIndexedPrimitiveUP");
  ASSERT_EQ(1u, indexed.size());
  // The descending order would expose indices that were generated instead of copied. The 16-bit
  // input is stored widened to 32 bits.
  EXPECT_EQ((std::vector<std::uint32_t>{2, 1, 0}), indexed[0].indices);
  // The indexed call declares three vertices, so three of the quad's six are kept.
  EXPECT_EQ(3 * sizeof(ScreenVertex), indexed[0].vertices.size());
  EXPECT_EQ(1u, recorder->CountCalls("BeginScene"));
  recorder->ClearCalls();
  EXPECT_TRUE(recorder->Calls().empty());
  recorder->Release();
}

// A lost device draws nothing but still refuses calls it could not read, so the recorder never copies
// vertices or indices that a bad count only claims are there.
TEST(RecordingDevice, LostInnerDeviceStillRejectsCallsItCouldNotRead) {
  TestDevice inner(4, 4);
  auto* recorder = new RecordingDevice(inner.get());
  recorder->SetFVF(kScreenFvf);
  inner->LoseDevice();
  EXPECT_EQ(D3DERR_DEVICELOST, recorder->BeginScene());
  const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 2, 2, 0xFFFFFFFF);
  const std::uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
  // What a negative count computed from too few vertices becomes as an unsigned number.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            recorder->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(-1), quad.data(), sizeof(ScreenVertex)));
  // The count becomes 4294967295 triangles, while the array holds six indices. A copy sized from
  // it would run far past the end.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            recorder->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, static_cast<UINT>(-1), indices, D3DFMT_INDEX16,
                                             quad.data(), sizeof(ScreenVertex)));
  EXPECT_EQ(D3D_OK, recorder->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ScreenVertex)))
      << "a well-formed draw on a lost device succeeds and does nothing";
  const std::vector<RecordedCall> draws = recorder->CallsNamed("DrawPrimitiveUP");
  // The refused draw and the accepted one are both logged, in call order.
  ASSERT_EQ(2u, draws.size());
  EXPECT_TRUE(draws[0].vertices.empty());
  // Vertices are kept for an accepted draw even though the lost device renders nothing.
  EXPECT_EQ(6 * sizeof(ScreenVertex), draws[1].vertices.size());
  EXPECT_TRUE(recorder->CallsNamed("DrawIndexedPrimitiveUP")[0].indices.empty());
  recorder->Release();
}

}  // namespace
}  // namespace TS50::video::testing
