// The back end's state caching and blend modes, read from the recording device.
#include <gtest/gtest.h>

#include <set>

#include "core/render/effect_2d.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

using namespace video;

// Draws small frames and checks the back end's state handling from two sides: the recorded calls
// show what was sent, and the software device shows which values it ended up with. The second view
// cannot reveal a redundant send, so the caching tests clear the recording between frames and
// count calls. State set on the effect or the back end is looked at after a draw, while viewport
// and clip changes are read back straight away. Several tests reuse one device over many draws, so
// the order of their cases matters.
class RendererImplState : public TRenderFixture {
 protected:
  void DrawFrame(const std::shared_ptr<TTexture>& texture, TBlendMode mode = kBlendNormal) {
    // ASSERT_TRUE leaves this helper only; the calling test goes on after a failed begin.
    ASSERT_TRUE(Begin2dFrame());
    renderer_->Get2dEffect()->SetTexture(texture);
    renderer_->Get2dEffect()->SetBlendMode(mode);
    DrawQuad(QuadFan(0, 0, 8, 8));
    End2dFrame();
  }
  DWORD DeviceState(D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    EXPECT_EQ(D3D_OK, software_->GetRenderState(state, &value));
    return value;
  }
};

TEST_F(RendererImplState, ASecondIdenticalDrawSendsNoState) {
  const auto texture = MakeTexture(1, 1, {0xFFFFFFFFu});
  DrawFrame(texture);
  // Shows that the first frame did send states. Without this, the short call list below would
  // prove nothing about caching.
  EXPECT_GT(recording_->CountCalls("SetRenderState"), 0u);
  recording_->ClearCalls();
  DrawFrame(texture);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"BeginScene", "DrawPrimitiveUP", "EndScene"}));
}

TEST_F(RendererImplState, ADrawWithoutTextureDoesNotRebindEachTime) {
  DrawFrame(nullptr);
  recording_->ClearCalls();
  DrawFrame(nullptr);
  // Null has to count as a known binding. If the cache took it for "nothing bound yet", each frame
  // would bind it again.
  EXPECT_EQ(recording_->CountCalls("SetTexture"), 0u);
}

TEST_F(RendererImplState, AfterADeviceResetEveryStateIsSentAgain) {
  // Collects the calls with their arguments, so the same state sent with another value counts as
  // different. The set drops order and repeats.
  const auto stateCalls = [&] {
    std::set<std::string> calls;
    for (const auto& call : recording_->Calls())
      if (call.name.rfind("Set", 0) == 0 && call.name != "SetViewport") calls.insert(call.text);
    return calls;
  };
  const auto texture = MakeTexture(1, 1, {0xFFFFFFFFu});
  DrawFrame(texture);
  const std::set<std::string> first = stateCalls();
  // Makes sure the first set is not empty, since the loop at the end would pass on an empty one.
  EXPECT_TRUE(first.count("SetFVF(322)"));
  // The device itself is not reset and still holds its states, so a resend can only come from the
  // back end forgetting what it had sent.
  backEnd_->OnDeviceEvent(kDeviceReset);
  recording_->ClearCalls();
  DrawFrame(texture);
  const std::set<std::string> again = stateCalls();
  for (const std::string& call : first) EXPECT_TRUE(again.count(call)) << call;
}

// The device's blend states after a draw, for each mode and each combination of writes that
// changes them (kAny: not checked, the mode leaves it as it was).
TEST_F(RendererImplState, BlendModesSetTheirDeviceStates) {
  // No D3DBLEND value is negative, so -1 cannot be mistaken for an expected state.
  constexpr int kAny = -1;
  struct Case {
    TBlendMode mode;
    bool writeColor, writeAlpha;
    // With separate at 0, Direct3D 9 blends alpha with source and destination too, and the two
    // alpha factors have no effect. A write that is off appears as ZERO and ONE: 0 * source + 1 *
    // destination leaves the target as it was. ONE and ONE add up: with the default add operation,
    // alpha 0.25 drawn over 0.5 gives 0.75.
    int separate, enable, source, destination, sourceAlpha, destinationAlpha;
  };
  const Case cases[] = {
      {kBlendNormal, true, true, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, D3DBLEND_ZERO},
      {kBlendNormal, false, false, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_ZERO, D3DBLEND_ONE},
      {kBlendOpaque, true, true, 0, 0, kAny, kAny, D3DBLEND_ONE, D3DBLEND_ZERO},
      {kBlendAdditiveAlpha, true, true, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kAny, kAny},
      {kBlendSubtractive, true, true, 0, 1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, kAny, kAny},
      {kBlendMultiplicative, true, true, 0, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, kAny, kAny},
      {kBlendCopy, true, true, 1, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_ZERO},
      {kBlendCopy, true, false, 1, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLEND_ONE},
      {kBlendAccumulateAlpha, true, true, 1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE,
       D3DBLEND_ONE},
      {kBlendAccumulateAlpha, false, true, 1, 1, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLEND_ONE},
      {kBlendAccumulateAlpha, true, false, 1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_ZERO,
       D3DBLEND_ONE},
  };
  const auto check = [&](int expected, D3DRENDERSTATETYPE state, const char* name) {
    if (expected != kAny) {
      EXPECT_EQ(DeviceState(state), static_cast<DWORD>(expected)) << name;
    }
  };
  for (const Case& c : cases) {
    // A failed check does not stop the loop, so the trace has to say which case it belongs to.
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " colour " << c.writeColor << " alpha " << c.writeAlpha);
    ASSERT_TRUE(Begin2dFrame());
    T2dEffect& effect = *renderer_->Get2dEffect();
    effect.SetBlendMode(c.mode);
    // Both write flags are set in each case, so none depends on what the case before left in the
    // effect.
    effect.SetWriteColor(c.writeColor);
    effect.SetWriteAlpha(c.writeAlpha);
    DrawQuad(QuadFan(0, 0, 8, 8));
    End2dFrame();
    check(c.separate, D3DRS_SEPARATEALPHABLENDENABLE, "separate");
    check(c.enable, D3DRS_ALPHABLENDENABLE, "enable");
    check(c.source, D3DRS_SRCBLEND, "source");
    check(c.destination, D3DRS_DESTBLEND, "destination");
    check(c.sourceAlpha, D3DRS_SRCBLENDALPHA, "source alpha");
    check(c.destinationAlpha, D3DRS_DESTBLENDALPHA, "destination alpha");
  }
}

TEST_F(RendererImplState, TextureStagesFollowTheBlendMode) {
  struct Case {
    TBlendMode mode;
    // SELECTARG1 passes the first argument through alone, while MODULATE multiplies it by the
    // second. With TFACTOR selected, the texture's alpha plays no part in the result.
    DWORD alphaArgument, alphaOperation;
  };
  for (const Case& c : {Case{kBlendNormal, D3DTA_TEXTURE, D3DTOP_MODULATE}, Case{kBlendOpaque, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
                        Case{kBlendSubtractive, D3DTA_TFACTOR, D3DTOP_SELECTARG1},
                        Case{kBlendCopy, D3DTA_TEXTURE, D3DTOP_SELECTARG1}}) {
    DrawFrame(nullptr, c.mode);
    DWORD argument = 0, operation = 0;
    software_->GetTextureStageState(0, D3DTSS_ALPHAARG1, &argument);
    software_->GetTextureStageState(0, D3DTSS_ALPHAOP, &operation);
    EXPECT_EQ(argument, c.alphaArgument) << "mode " << c.mode;
    EXPECT_EQ(operation, c.alphaOperation) << "mode " << c.mode;
  }
  // Starts at 1 so that a read that stores nothing fails the check. The state is the one left by
  // the loop's last case, so kBlendCopy has to stay last.
  DWORD alphaTest = 1;
  software_->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
  EXPECT_EQ(alphaTest, FALSE);  // copy writes every pixel
}

TEST_F(RendererImplState, AnUnknownBlendModeIsLoggedInHexadecimal) {
  DrawFrame(nullptr, kBlendNormal);
  // The value -1 has all 32 bits set, which prints as eight f digits.
  DrawFrame(nullptr, static_cast<TBlendMode>(-1));
  EXPECT_EQ(log_.Texts().back(), "Unknown blendMode ffffffff");
}

class TwoAdapterNamesState : public RendererImplState {
 protected:
  // GoogleTest runs the constructor before SetUp and the test body, so the name is in place before
  // either. The tests of the base fixture are not run again for this class.
  TwoAdapterNamesState() { options_.adapterDescription = "ATI Radeon 9600 XT"; }
};

TEST_F(TwoAdapterNamesState, AccumulatedAlphaAddsColourAndAlphaAlikeOnTheOldAdapters) {
  DrawFrame(nullptr, kBlendAccumulateAlpha);
  // With separate alpha off, ONE and ONE apply to colour and alpha alike: 0.25 drawn over 0.5
  // gives 0.75 in each channel. Other adapters get SRCALPHA and INVSRCALPHA for colour.
  EXPECT_EQ(DeviceState(D3DRS_SEPARATEALPHABLENDENABLE), FALSE);
  EXPECT_EQ(DeviceState(D3DRS_SRCBLEND), D3DBLEND_ONE);
  EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), D3DBLEND_ONE);
  // The adapter is tested once.
  host_.adapterDescription = "Another";
  // The normal draw moves the blend factors away, so the next draw has to choose them again. The
  // choice stays the same although the host now reports another name.
  DrawFrame(nullptr, kBlendNormal);
  DrawFrame(nullptr, kBlendAccumulateAlpha);
  EXPECT_EQ(DeviceState(D3DRS_SEPARATEALPHABLENDENABLE), FALSE);
  EXPECT_TRUE(backEnd_->IsAdapterRadeon9600XT());
  EXPECT_FALSE(backEnd_->IsAdapterMirage3());
}

// Lights, material, ambient colour and depth of a 3D draw reach the device, and only once.
TEST_F(RendererImplState, LightsMaterialAndDepthAreSentOnce) {
  const TNormalVertex triangle[3] = {{0, 0, 0.5f, 0, 0, -1, 0, 0}, {8, 0, 0.5f, 0, 0, -1, 1, 0},
                                     {0, 8, 0.5f, 0, 0, -1, 0, 1}};
  auto effect = std::make_shared<TEffect>();
  effect->SetDepthTest(true);
  TLight spot;
  spot.type = kLightSpot;
  spot.range = 50.0f;
  spot.phi = 0.5f;
  TLight off;
  off.enabled = false;
  TMaterial material;
  material.diffuse = TColor(0.5f, 0.5f, 0.5f, 1.0f);
  backEnd_->SetLight(1, spot);  // light 0 becomes the default light
  backEnd_->SetLight(2, off);
  backEnd_->SetLight(-1, spot);  // refused: no light list grows to a wild index
  // kMaxLights is the first index past the end; the accepted range is 0 to kMaxLights - 1.
  backEnd_->SetLight(TRendererImpl::kMaxLights, spot);
  backEnd_->SetMaterial(material);
  backEnd_->SetAmbientColor(TColor(1.0f, 0.0f, 0.0f, 1.0f));
  for (int frame = 0; frame < 2; ++frame) {
    // The lights and the material were set before this clear, yet frame 0 counts their calls: they
    // are stored when set and sent by the draw.
    recording_->ClearCalls();
    ASSERT_TRUE(renderer_->BeginDraw());
    ASSERT_TRUE(renderer_->Begin3d());
    renderer_->SetEffect(effect);
    renderer_->DrawVertices(kTriangleList, TVertexArray::FromNormalVertices(triangle, 3));
    renderer_->End3d();
    renderer_->EndDraw();
    // Lights 0 and 1 are sent in the first frame. Light 2 is disabled, so it gets a LightEnable
    // call but no SetLight, which makes three LightEnable calls against two.
    const size_t expectedLights = frame == 0 ? 2 : 0;
    EXPECT_EQ(recording_->CountCalls("SetLight"), expectedLights) << "frame " << frame;
    EXPECT_EQ(recording_->CountCalls("LightEnable"), frame == 0 ? 3u : 0u) << "frame " << frame;
    EXPECT_EQ(recording_->CountCalls("SetMaterial"), frame == 0 ? 1u : 0u) << "frame " << frame;
  }
  D3DLIGHT9 light{};
  ASSERT_EQ(D3D_OK, software_->GetLight(0, &light));
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  ASSERT_EQ(D3D_OK, software_->GetLight(1, &light));
  EXPECT_EQ(light.Type, D3DLIGHT_SPOT);
  EXPECT_EQ(light.Range, 50.0f);
  EXPECT_EQ(light.Phi, 0.5f);
  EXPECT_EQ(light.Falloff, 1.0f);
  BOOL enabled = FALSE;
  ASSERT_EQ(D3D_OK, software_->GetLightEnable(1, &enabled));
  EXPECT_TRUE(enabled);
  ASSERT_EQ(D3D_OK, software_->GetLightEnable(2, &enabled));
  EXPECT_FALSE(enabled);
  D3DMATERIAL9 deviceMaterial{};
  ASSERT_EQ(D3D_OK, software_->GetMaterial(&deviceMaterial));
  EXPECT_EQ(deviceMaterial.Diffuse.r, 0.5f);
  // The colour is packed as alpha, red, green, blue, so opaque red becomes 0xFFFF0000.
  EXPECT_EQ(DeviceState(D3DRS_AMBIENT), 0xFFFF0000u);
  EXPECT_EQ(DeviceState(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
  // The effect was asked for the depth test alone; turning that on does not turn on depth writes.
  EXPECT_EQ(DeviceState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE));
  EXPECT_EQ(DeviceState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
}

TEST_F(RendererImplState, WireframeShadeModes) {
  const TNormalVertex triangle[3] = {{0, 0, 0.5f, 0, 0, -1, 0, 0}, {8, 0, 0.5f, 0, 0, -1, 1, 0},
                                     {0, 8, 0.5f, 0, 0, -1, 0, 1}};
  // The once mode has to run first. The other mode leaves the device in wireframe, and a cached
  // state would then give the next draw no change to send.
  for (int mode : {kShadeWireframeOnce, kShadeWireframe}) {
    ASSERT_TRUE(renderer_->BeginDraw());
    ASSERT_TRUE(renderer_->Begin3d());
    renderer_->SetEffect(std::make_shared<TEffect>());
    backEnd_->SetShadeMode(mode);
    recording_->ClearCalls();
    renderer_->DrawVertices(kTriangleList, TVertexArray::FromNormalVertices(triangle, 3));
    renderer_->End3d();
    renderer_->EndDraw();
    DWORD fill = 0;
    software_->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, mode == kShadeWireframeOnce ? D3DFILL_SOLID : D3DFILL_WIREFRAME) << "mode " << mode;
    const std::string transcript = recording_->Transcript();
    // The final fill mode cannot tell a draw that went to wireframe and back from one that stayed
    // solid, so the transcript must show the switch.
    EXPECT_NE(transcript.find("SetRenderState(8, 2)"), std::string::npos) << transcript;
  }
}

TEST_F(RendererImplState, ScissorAndViewportFollowTheLetterbox) {
  host_.letterboxOffset = TPoint(4, 2);
  // The rectangle is first cut to the 64 x 64 screen, giving (0, 0) to (64, 30), and then moved by
  // the letterbox offset (4, 2). The size does not change with the move.
  renderer_->SetViewport(TRect(-10, -10, 100, 30));
  D3DVIEWPORT9 viewport{};
  software_->GetViewport(&viewport);
  EXPECT_EQ(viewport.X, 4u);
  EXPECT_EQ(viewport.Y, 2u);
  EXPECT_EQ(viewport.Width, 64u);
  EXPECT_EQ(viewport.Height, 30u);

  renderer_->PushClipRect(TRect(1, 1, 10, 10));
  RECT scissor{};
  software_->GetScissorRect(&scissor);
  // The clip rectangle moves by the same offset: 1 + 4 = 5 and 1 + 2 = 3.
  EXPECT_EQ(scissor.left, 5);
  EXPECT_EQ(scissor.top, 3);
  EXPECT_EQ(DeviceState(D3DRS_SCISSORTESTENABLE), TRUE);
  // The new rectangle replaces the earlier one and is not intersected with it. As it covers the
  // whole screen, the scissor test can be switched off.
  renderer_->PushClipRect(TRect(0, 0, 64, 64));
  EXPECT_EQ(DeviceState(D3DRS_SCISSORTESTENABLE), FALSE);
}

TEST_F(RendererImplState, AHostedGameScalesItsViewportWithinTheWindow) {
  host_.hosted = true;
  host_.viewportScale = 2.0f;
  host_.windowSize = TPoint(40, 100);
  // Position and size are both doubled: 4 becomes 8 and 20 becomes 40. The room left is 40 x 2 - 8
  // = 72 across and 100 x 2 - 8 = 192 down, so neither side is cut.
  renderer_->SetViewport(TRect(4, 4, 24, 24));
  D3DVIEWPORT9 viewport{};
  software_->GetViewport(&viewport);
  EXPECT_EQ(viewport.X, 8u);
  EXPECT_EQ(viewport.Y, 8u);
  EXPECT_EQ(viewport.Width, 40u);  // 48 wide would pass the window's right edge: 40 x 2 - 8 = 72 is wider
  EXPECT_EQ(viewport.Height, 40u);
  host_.windowSize = TPoint(20, 20);
  // Doubled, this would be 40 x 38, but a 20 x 20 window leaves 20 x 2 - 8 = 32 each way, so both
  // sides are cut.
  renderer_->SetViewport(TRect(4, 4, 24, 23));
  software_->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 32u);  // round(20 x 2) - 8
  EXPECT_EQ(viewport.Height, 32u);
}

TEST_F(RendererImplState, GfxNullAnswersWhetherThereIsADevice) {
  EXPECT_EQ(renderer_->GetInfo("gfxnull"), "0");
  EXPECT_EQ(renderer_->GetInfo("other"), "");
  SetSetting("shutdown", "1");
  EXPECT_EQ(renderer_->GetInfo("gfxnull"), "1");
  // The setting goes back to 0 first; otherwise it would give the answer "1" by itself and hide
  // the effect of the null pointer.
  SetSetting("shutdown", "0");
  IDirect3D9* direct3d = host_.direct3d;
  host_.direct3d = nullptr;
  EXPECT_EQ(renderer_->GetInfo("gfxnull"), "1");
  // The pointer is put back before the body ends, so the fixture's teardown finds the host as it
  // was.
  host_.direct3d = direct3d;
}

}  // namespace
}  // namespace TS50
