// Device events, render-target passes and the cursor of the back end, on the software device.
#include <gtest/gtest.h>

#include "core/base/loader_thread.h"
#include "core/render/effect_2d.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

using namespace video;

// Drives the renderer and its back end through device loss, reset, render-target passes and cursor
// calls, then judges the result from the device's own state, the pixels, the recorded calls and
// the log. A loss reaches the back end in two ways: as an event, or as a failure it meets when it
// begins to draw. Tests that switch targets first fetch the screen surface and later hand it to
// the fixture's helper, which compares it with the current target and gives up both references.
// Failed begins are checked for a lock count of zero, because no matching end call follows them.
class RendererImplDevice : public TRenderFixture {
 protected:
  // Checks that the device draws into target again, then lets go of target.
  void ExpectDeviceTargetRestored(IDirect3DSurface9* target) {
    // GetRenderTarget adds a reference to the surface it returns. This one and the caller's are
    // both released here, so the caller must not use its pointer afterwards.
    IDirect3DSurface9* current = nullptr;
    EXPECT_EQ(D3D_OK, software_->GetRenderTarget(0, &current));
    EXPECT_EQ(current, target);
    if (current != nullptr) current->Release();
    target->Release();
  }
};

TEST_F(RendererImplDevice, LossAndResetPauseAndResumeTheLoader) {
  TLoader loader;
  backEnd_->OnDeviceEvent(kDeviceLost);
  EXPECT_FALSE(loader.IsDeviceReady());
  EXPECT_TRUE(backEnd_->IsLoaderPaused());
  backEnd_->OnDeviceEvent(kDeviceLost);  // a second loss changes nothing
  // One reset is enough after two losses, so the pause is a state and not a count.
  backEnd_->OnDeviceEvent(kDeviceReset);
  EXPECT_TRUE(loader.IsDeviceReady());
  EXPECT_FALSE(backEnd_->IsLoaderPaused());
  backEnd_->OnDeviceEvent(kDeviceResetComplete);
  EXPECT_TRUE(loader.IsDeviceReady());
}

// Drawing stops when a scene begin reports the lost device, and starts again once the device
// has been reset.
TEST_F(RendererImplDevice, DrawingResumesAfterTheDeviceIsReset) {
  // No event is sent here: the back end learns of the loss from the failing BeginScene.
  software_->LoseDevice();
  EXPECT_FALSE(renderer_->BeginDraw());
  EXPECT_EQ(log_.Texts().back(), "TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene");
  EXPECT_FALSE(backEnd_->IsDeviceOk());
  EXPECT_EQ(renderer_->GetState().mutex.GetLockCount(), 0);
  recording_->ClearCalls();
  EXPECT_FALSE(renderer_->BeginDraw());
  // The failure is remembered. The second attempt returns false without asking the device, and the
  // cleared recording proves it.
  EXPECT_EQ(recording_->CountCalls("BeginScene"), 0u);

  // The loss event comes before Reset, because Direct3D 9 refuses a reset while default-pool
  // resources are still alive.
  backEnd_->OnDeviceEvent(kDeviceLost);
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 64;
  parameters.BackBufferHeight = 64;
  parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = TRUE;
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D16;
  // Direct3D 9 lets a back buffer be locked only if it was created with this flag.
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  ASSERT_EQ(D3D_OK, software_->Reset(&parameters));
  backEnd_->OnDeviceEvent(kDeviceReset);
  backEnd_->OnDeviceEvent(kDeviceResetComplete);
  EXPECT_TRUE(backEnd_->IsDeviceOk());

  // The reset device lost its states and transforms; the next frame sets them up again.
  ClearScreen(0xFF000000u);
  ASSERT_TRUE(Begin2dFrame());
  DrawQuad(QuadFan(2, 2, 4, 4));
  renderer_->End2d();
  EXPECT_TRUE(renderer_->EndDraw());
  // The quad's right and bottom edges are exclusive: corners 2 and 4 cover pixels 2 and 3, so (4,
  // 4) keeps the clear colour.
  EXPECT_EQ(PixelAt(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(4, 4), 0xFF000000u);
}

TEST_F(RendererImplDevice, ARenderTargetPassDrawsIntoTheTextureAndRestoresTheScreen) {
  const auto target = MakeRenderTarget(16, 16);
  IDirect3DSurface9* screen = nullptr;
  ASSERT_EQ(D3D_OK, software_->GetRenderTarget(0, &screen));
  ASSERT_TRUE(renderer_->BeginRenderTarget(target));
  EXPECT_FALSE(renderer_->IsDrawingToScreen());
  EXPECT_EQ(renderer_->GetViewport(), TRect(0, 0, 16, 16));
  ASSERT_TRUE(renderer_->Begin2d());
  // Direct3D 9 does not define what a new render target holds, and the checks below expect zero
  // outside the quad.
  renderer_->FillRect(TRect(0, 0, 16, 16), TColor(0, 0, 0, 0));
  DrawQuad(QuadFan(4, 4, 8, 8, 0xFF00FF00u));
  renderer_->End2d();
  renderer_->EndRenderTarget();

  ExpectDeviceTargetRestored(screen);
  EXPECT_EQ(renderer_->GetViewport(), TRect(0, 0, 64, 64));
  EXPECT_EQ(renderer_->GetState().mutex.GetLockCount(), 0);

  const std::vector<uint32_t> pixels = TexturePixels(*target);
  ASSERT_EQ(pixels.size(), 16u * 16u);
  // Pixels are indexed as row * width + column. (5, 5) lies inside the quad from 4 to 8, while (8,
  // 8) is the first pixel past its corner.
  EXPECT_EQ(pixels[5 * 16 + 5], 0xFF00FF00u);
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(pixels[8 * 16 + 8], 0u);
}

// A pass that fails after switching targets must leave nothing behind: the front end never ends
// a pass that did not begin.
TEST_F(RendererImplDevice, AFailedRenderTargetPassUnwindsEverything) {
  const auto target = MakeRenderTarget(16, 16);
  IDirect3DSurface9* screen = nullptr;
  ASSERT_EQ(D3D_OK, software_->GetRenderTarget(0, &screen));
  // The loss comes after the screen surface is fetched, so there is a known target to compare with
  // once the pass has failed.
  software_->LoseDevice();
  EXPECT_FALSE(renderer_->BeginRenderTarget(target));
  ExpectDeviceTargetRestored(screen);
  EXPECT_FALSE(renderer_->IsInDrawBlock());
  EXPECT_TRUE(renderer_->IsDrawingToScreen());
  EXPECT_EQ(renderer_->GetState().mutex.GetLockCount(), 0);
  // One entry together with a 64 x 64 viewport shows that no 16 x 16 entry of the failed pass is
  // left.
  EXPECT_EQ(renderer_->GetState().viewportStack.size(), 1u);
  EXPECT_EQ(renderer_->GetViewport(), TRect(0, 0, 64, 64));
}

TEST_F(RendererImplDevice, OnlyRenderTargetTexturesOpenAPass) {
  const auto plain = MakeTexture(4, 4, std::vector<uint32_t>(16, 0u));
  const size_t lines = log_.Texts().size();
  EXPECT_FALSE(renderer_->BeginRenderTarget(plain));
  EXPECT_FALSE(renderer_->BeginRenderTarget(nullptr));
  // Both refusals, for a plain texture and for null, add nothing to the log.
  EXPECT_EQ(log_.Texts().size(), lines);
  EXPECT_EQ(renderer_->GetState().mutex.GetLockCount(), 0);
}

TEST_F(RendererImplDevice, AFillIntoARenderTargetOutsideAFrameUsesItsOwnPass) {
  const auto target = MakeRenderTarget(8, 8);
  renderer_->FillRect(TRect(2, 2, 4, 4), TColor(1.0f, 0.0f, 0.0f, 1.0f), target);
  const std::vector<uint32_t> pixels = TexturePixels(*target);
  ASSERT_EQ(pixels.size(), 8u * 8u);
  EXPECT_EQ(pixels[2 * 8 + 2], 0xFFFF0000u);
  EXPECT_EQ(pixels[3 * 8 + 3], 0xFFFF0000u);
  // The fill does not touch this pixel, whose content is not defined, so the test asks only that
  // it is not red.
  EXPECT_NE(pixels[4 * 8 + 4], 0xFFFF0000u);

  ASSERT_TRUE(renderer_->BeginDraw());
  // Inside an open frame the fill cannot begin its own pass. It logs the failure, and the frame
  // still has to be ended.
  renderer_->FillRect(TRect(0, 0, 8, 8), TColor(1.0f, 0.0f, 0.0f, 1.0f), target);
  EXPECT_EQ(log_.Texts().back(),
            "Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed");
  renderer_->EndDraw();
}

TEST_F(RendererImplDevice, TheCursorComesFromATextureAndCountsFromTheGameArea) {
  const auto cursor = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  backEnd_->SetCursorTexture(cursor, 1, 2);
  const SoftwareDevice::CursorState state = software_->GetCursorState();
  EXPECT_EQ(state.hotSpotX, 1u);
  EXPECT_EQ(state.hotSpotY, 2u);
  EXPECT_EQ(state.width, 4u);

  host_.cursor = TPoint(30, 40);
  host_.letterboxOffset = TPoint(10, 5);
  // The result comes from the host's cursor less the letterbox offset, (30 - 10, 40 - 5), and not
  // from the position just passed, which goes to the device.
  EXPECT_EQ(backEnd_->SetCursorPos(7, 8), TPoint(20, 35));
  EXPECT_EQ(software_->GetCursorState().x, 7);
  backEnd_->SetCursorTexture(TTestTexture::Make(nullptr, 4, 4, 4, 4), 0, 0);
  EXPECT_EQ(log_.Texts().back(), "ERROR setting cursor: Cursor surface null.");
}

TEST_F(RendererImplDevice, ResourceStatisticsNeedAQuery) {
  backEnd_->EnableResourceStats(true);
  EXPECT_EQ(log_.Texts().back(),
            "Error creating D3DQUERYTYPE_RESOURCEMANAGER query: This requires that you're running the debug DX libs.");
  const size_t lines = log_.Texts().size();
  // With no query created, the dump writes nothing, not even a second error.
  backEnd_->DumpResourceStats();
  EXPECT_EQ(log_.Texts().size(), lines);
}

TEST_F(RendererImplDevice, TheFailureOptionIsLogged) {
  renderer_->SetOption("failure", "texture:create");
  EXPECT_EQ(log_.Texts().back(), "DirectX Failure: texture:create");
}

}  // namespace
}  // namespace TS50
