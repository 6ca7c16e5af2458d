/*
 * Checks the order in which the renderer may be called and the state it keeps between calls.
 * Frames enclose 2D and 3D blocks, and a call out of turn has to be logged and refused without
 * disturbing what is already open. The tests drive the renderer through the shared fixture, then
 * look at three places: the log lines, the calls recorded at the device, and the renderer's own
 * state, such as its mutex count and bound texture. The later tests cover viewport and clip
 * stacks, the debug overlay, frame statistics and the choice of texture for animated images.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/base/settings.h"
#include "core/render/effect_2d.h"
#include "core/render/proxy_texture.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

using RendererProtocol = TRenderFixture;

// Each case: what the caller does wrong, the line logged, and that nothing reached the device
// beyond what a correct caller would have sent.
TEST_F(RendererProtocol, MisuseIsLoggedAndRefused) {
  // The draw cases capture these two by reference, so they have to stay in scope until the loop
  // below has run.
  const auto quad = QuadFan(0, 0, 4, 4);
  const uint16_t indices[3] = {0, 1, 2};
  struct Case {
    const char* name;
    std::function<void(TRenderer&)> misuse;
    const char* line;
  };
  // Opens a 2D or 3D block in a frame, tries to open another inside it, and closes both.
  const auto blockInside = [](bool outer3d, bool inner3d) {
    // The flags are captured by copy because the returned function runs after blockInside and its
    // parameters are gone.
    return [=](TRenderer& r) {
      r.BeginDraw();
      outer3d ? r.Begin3d() : r.Begin2d();
      EXPECT_FALSE(inner3d ? r.Begin3d() : r.Begin2d());
      // The refused inner call must leave the outer block open, or this End would log a second
      // line and break the count of one per case.
      outer3d ? r.End3d() : r.End2d();
      r.EndDraw();
    };
  };
  const Case cases[] = {
      {"2d outside a frame", [](TRenderer& r) { EXPECT_FALSE(r.Begin2d()); },
       "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!"},
      {"3d outside a frame", [](TRenderer& r) { EXPECT_FALSE(r.Begin3d()); },
       "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!"},
      {"draw outside 2d or 3d",
       [&](TRenderer& r) { r.DrawVertices(kTriangleFan, TVertexArray::From2dVertices(quad.data(), 4)); },
       "DrawVertices called when not in Begin2d or Begin3d state"},
      {"indexed draw outside 2d or 3d",
       [&](TRenderer& r) {
         r.DrawIndexedVertices(kTriangleList, TVertexArray::From2dVertices(quad.data(), 4), indices, 3);
       },
       "DrawIndexedVertices called when not in Begin2d or Begin3d state"},
      {"2d inside 2d", blockInside(false, false), "Begin2d called when already in Begin2d state"},
      {"2d inside 3d", blockInside(true, false), "Begin2d called when already in Begin3d state"},
      {"3d inside 2d", blockInside(false, true), "Begin3d called when already in Begin2d state"},
      {"3d inside 3d", blockInside(true, true), "Begin3d called when already in Begin3d state"},
      {"end 2d without 2d", [](TRenderer& r) { r.End2d(); }, "End2d called when not in Begin2d state"},
      {"end 3d without 3d", [](TRenderer& r) { r.End3d(); }, "End3d called when not in Begin3d state"},
      {"end a frame never begun", [](TRenderer& r) { EXPECT_FALSE(r.EndDraw()); },
       "EndDraw called when not in a BeginDraw block"},
      {"end a pass never begun", [](TRenderer& r) { r.EndRenderTarget(); },
       "EndRenderTarget called when not in a BeginRenderTarget block"},
      {"frame inside a frame",
       [](TRenderer& r) {
         r.BeginDraw();
         // A refused BeginDraw must not keep a lock of its own: the single EndDraw below has to
         // bring the mutex count back to 0.
         EXPECT_FALSE(r.BeginDraw());
         r.EndDraw();
       },
       "BeginDraw called inside a BeginDraw or BeginRenderTarget block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log grows over the whole table, so each case is measured from its own start. Exactly one
    // new line also means that the correct calls around the misuse log nothing.
    const size_t before = log_.Texts().size();
    c.misuse(*renderer_);
    const auto lines = log_.Texts();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), c.line);
    // Nothing is left open and the renderer mutex is free.
    EXPECT_FALSE(renderer_->IsInDrawBlock());
    EXPECT_FALSE(renderer_->IsIn2d());
    EXPECT_FALSE(renderer_->IsIn3d());
    EXPECT_EQ(renderer_->GetState().mutex.GetLockCount(), 0);
  }
  // One renderer serves the whole table, so this covers the draw attempts of every case together.
  EXPECT_EQ(DrawCalls(), 0u);
}

TEST_F(RendererProtocol, EndingABlockAfterItsFrameLogsAndStillEndsIt) {
  ASSERT_TRUE(Begin2dFrame());
  renderer_->GetState().drawing = false;  // as if the frame had ended underneath
  renderer_->End2d();
  EXPECT_EQ(log_.Texts().back(), "ERROR: Calling End2d after EndDraw or EndRenderTarget!");
  EXPECT_FALSE(renderer_->IsIn2d());
  // The flag is put back so that EndDraw finds its frame open. Otherwise it would log and return
  // false, as it does for a frame never begun.
  renderer_->GetState().drawing = true;
  EXPECT_TRUE(renderer_->EndDraw());
}

TEST_F(RendererProtocol, AFrameHoldsTheRendererMutex) {
  TMutex& mutex = renderer_->GetState().mutex;
  ASSERT_TRUE(renderer_->BeginDraw());
  EXPECT_EQ(mutex.GetLockCount(), 1);
  // Passing true leaves a request to present behind. Taking it also clears it, so the second call
  // below returns false.
  EXPECT_TRUE(renderer_->EndDraw(true));
  EXPECT_EQ(mutex.GetLockCount(), 0);
  EXPECT_TRUE(renderer_->TakePresentRequest());
  EXPECT_FALSE(renderer_->TakePresentRequest());
}

TEST_F(RendererProtocol, ARenderTargetPassIsNotOpenedInsideAFrame) {
  const auto target = MakeRenderTarget(16, 16);
  ASSERT_TRUE(renderer_->BeginDraw());
  // Cleared after BeginDraw, so the counts below belong to the refused call alone.
  recording_->ClearCalls();
  EXPECT_FALSE(renderer_->BeginRenderTarget(target));
  EXPECT_EQ(recording_->CountCalls("Clear"), 0u);
  EXPECT_EQ(recording_->CountCalls("SetRenderTarget"), 0u);
  // The one lock is the frame's own; the refused pass has neither added to it nor released it.
  EXPECT_EQ(renderer_->GetState().mutex.GetLockCount(), 1);
  renderer_->EndDraw();
}

// Popping a stack that holds a single entry changes nothing, so there is always a current clip
// rectangle and viewport. An unmatched pop is harmless, and a matched one returns to the entry
// below.
TEST_F(RendererProtocol, StacksKeepTheirLastEntry) {
  renderer_->PopClipRect();
  renderer_->PopViewport();
  EXPECT_EQ(renderer_->GetClipRect(), TRect(0, 0, 64, 64));
  EXPECT_EQ(renderer_->GetState().viewportStack.size(), 1u);
  renderer_->PushViewport(TRect(8, 8, 40, 40));
  EXPECT_EQ(renderer_->GetViewport(), TRect(8, 8, 40, 40));
  renderer_->PopViewport();
  EXPECT_EQ(renderer_->GetViewport(), TRect(0, 0, 64, 64));
}

TEST_F(RendererProtocol, TheSameViewportTwiceKeepsThe2dProjection) {
  ASSERT_TRUE(Begin2dFrame());
  // Only the 2D block ends here; the frame stays open until End2dFrame further down.
  renderer_->End2d();
  renderer_->SetViewport(TRect(0, 0, 64, 64));
  EXPECT_TRUE(renderer_->GetState().projectionIs2d);
  // The 2D projection maps units to pixels for one viewport size, so going from 64 to 32 makes it
  // stale and clears the flag. The next Begin2d must then send it again.
  renderer_->SetViewport(TRect(0, 0, 32, 32));
  EXPECT_FALSE(renderer_->GetState().projectionIs2d);
  recording_->ClearCalls();
  ASSERT_TRUE(renderer_->Begin2d());  // sets the projection again, and nothing else
  End2dFrame();
  EXPECT_EQ(recording_->CountCalls("SetTransform"), 1u);
}

TEST_F(RendererProtocol, AFillEntirelyOutsideTheLogicalScreenDrawsNothing) {
  // The logical screen becomes 32 wide while the target stays 64, so a fill starting at x = 40 is
  // on the target but off the logical screen. The second fill has equal left and right edges, so
  // it is empty.
  renderer_->SetOption("width", "32");
  ASSERT_TRUE(renderer_->BeginDraw());
  renderer_->FillRect(TRect(40, 0, 60, 10), TColor(1, 0, 0, 1));
  renderer_->FillRect(TRect(10, 10, 10, 20), TColor(1, 0, 0, 1));
  renderer_->EndDraw();
  EXPECT_EQ(recording_->CountCalls("DrawPrimitiveUP"), 0u);
}

TEST_F(RendererProtocol, OverlayTextShowsTheVersionAndCheatMode) {
  // The prefix is 18 characters long and the version number 7, which gives the 25 compared here
  // and the position 18 searched for below.
  EXPECT_EQ(renderer_->BuildOverlayText().Substring(0, 25), "Tessaline Version 5.0.9.3");
  EXPECT_EQ(renderer_->BuildOverlayText().Find("5.0.9.3 <br>"), 18);
  // The setting is changed after the renderer exists and shows up in the next text built, so it is
  // read on each build.
  SetSetting("cheatmode", "1");
  EXPECT_EQ(renderer_->BuildOverlayText().Find("5.0.9.3 CHEAT<br>"), 18);
  // Nothing measures the memory in use: no figure of it is shown.
  EXPECT_EQ(renderer_->BuildOverlayText().Find("Mem:"), -1);
}

TEST_F(RendererProtocol, TheOverlayDrawsItsTextThroughTheTextHook) {
  TString drawn;
  renderer_->SetOverlayTextDrawer([&](const TString& text) {
    EXPECT_TRUE(renderer_->IsIn2d());
    drawn = text;
  });
  // The call returns false, yet the frame that follows does draw the overlay, so the result must
  // not be read as the overlay now being on.
  EXPECT_FALSE(renderer_->ToggleDebugInfo());
  ASSERT_TRUE(renderer_->BeginDraw());
  // The test draws nothing itself in this frame, so whatever reaches the device comes from the
  // overlay.
  EXPECT_TRUE(renderer_->EndDraw());
  EXPECT_EQ(drawn, renderer_->BuildOverlayText());
  EXPECT_EQ(recording_->CountCalls("DrawPrimitiveUP"), 1u);  // the box behind the text
}

// The frame rate goes to the log file alone: on the terminal it would come every second for ever.
TEST_F(RendererProtocol, StatisticsAreTakenEverySixtyFramesAndLogged) {
  ::testing::internal::CaptureStderr();
  for (int frame = 1; frame <= 60; ++frame) {
    // The clock is moved by hand before each frame: frame 1 is at 1020 ms and frame 60 at 2200 ms.
    host_.timer = 1000 + frame * 20;
    ASSERT_TRUE(renderer_->BeginDraw());
    renderer_->EndDraw();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("fps:"), std::string::npos);
  const TRendererState& state = renderer_->GetState();
  EXPECT_EQ(state.lastFrameMs, 20u);
  EXPECT_EQ(state.frameIndex, 0u);
  // Sixty frames are divided by the 59 gaps between them: 60000 / 1180 = 50.85. Measuring from
  // 1000 ms instead would give 50.
  EXPECT_FLOAT_EQ(state.fps, 60000.0f / (59 * 20));
  EXPECT_EQ(log_.Texts().back(),
            "fps: 50.85 | avg thrash:       0.0kB  max thrash: 0kB @ virtual VRAM capacity 0Mb");
}

// An animated texture binds the sheet behind its current frame; another frame of the same sheet
// keeps the batch.
TEST_F(RendererProtocol, AnimatedTexturesBindTheSheetOfTheirFrame) {
  const auto sheet = MakeTexture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
  const auto animated = TTestTexture::Make<TTestAnimatedTexture>(nullptr, 1, 1, 1, 1);
  const auto first = TProxyTexture::Create("frame0", TRect(0, 0, 1, 1), sheet, false);
  const auto second = TProxyTexture::Create("frame1", TRect(1, 0, 2, 1), sheet, false);

  TRendererState& state = renderer_->GetState();
  animated->frame = first;
  // The return value is the proxy, which carries the rectangle of the frame, while the device gets
  // the sheet behind it. The two must not be confused when comparing textures for batching.
  EXPECT_EQ(state.SetTexture(animated), first);
  EXPECT_EQ(state.boundTexture, sheet);
  animated->frame = second;
  EXPECT_EQ(state.SetTexture(animated), second);
  EXPECT_EQ(state.boundTexture, sheet);
  animated->frame = sheet;  // a frame that is not a proxy binds nothing
  EXPECT_EQ(state.SetTexture(animated), nullptr);
  EXPECT_EQ(state.boundTexture, nullptr);

  ASSERT_TRUE(Begin2dFrame());
  // The effect is given the animated texture once; only its frame changes between the two draws.
  // Both frames lie on one sheet, so a single device draw is expected.
  renderer_->Get2dEffect()->SetTexture(animated);
  animated->frame = first;
  DrawQuad(QuadFan(0, 0, 4, 4));
  animated->frame = second;
  DrawQuad(QuadFan(4, 0, 8, 4));
  End2dFrame();
  EXPECT_EQ(recording_->CountCalls("DrawPrimitiveUP"), 1u);
}

}  // namespace
}  // namespace TS50
