/*
 * Sends draws through the renderer's draw cache and checks which calls arrive at the recording
 * device. The drawing tests open a frame with Begin2dFrame, issue draws, close it with End2dFrame
 * and only then read the recorded calls, because a batch may still be pending until the block
 * ends. The remaining tests read the cache's capacity, which follows from the device's primitive
 * limit and the current vertex format.
 */
#include <gtest/gtest.h>

#include "core/render/draw_cache.h"
#include "core/render/effect_2d.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

using video::RecordedCall;

class DrawCache : public TRenderFixture {
 protected:
  // Keeps the two draw entry points in call order, so state changes recorded between them do not
  // disturb the counts.
  std::vector<RecordedCall> Draws() const {
    std::vector<RecordedCall> draws;
    for (const auto& call : recording_->Calls())
      if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP") draws.push_back(call);
    return draws;
  }
  TDrawCache& Cache() { return *renderer_->GetState().drawCache; }
};

TEST_F(DrawCache, SixQuadsOfOneTextureReachTheDeviceAsOneListOf36Vertices) {
  const auto texture = MakeTexture(1, 1, {0xFFFFFFFFu});
  ASSERT_TRUE(Begin2dFrame());
  renderer_->Get2dEffect()->SetTexture(texture);
  // Each quad is a four-vertex fan that becomes two list triangles of three vertices: 6 quads give
  // 12 primitives and 36 vertices.
  for (int i = 0; i < 6; ++i) DrawQuad(QuadFan(i * 8.0f, 0, i * 8.0f + 8, 8));
  End2dFrame();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].name, "DrawPrimitiveUP");
  EXPECT_EQ(draws[0].args[0], video::D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[0].args[1], 12);
  EXPECT_EQ(draws[0].vertices.size(), 36u * sizeof(TColorVertex));
}

TEST_F(DrawCache, AFourVertexFanOfAnotherFormatIsDrawnAtOnceAsAFan) {
  ASSERT_TRUE(Begin2dFrame());
  DrawQuad(QuadFan(0, 0, 8, 8));
  const auto fan = QuadFan(8, 0, 16, 8);
  // FromColorVertices gives a different format from the quad before it, so the two cannot share a
  // batch. The pending quad must go out first to keep the drawing order.
  renderer_->DrawVertices(kTriangleFan, TVertexArray::FromColorVertices(fan.data(), 4));
  End2dFrame();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].args[0], video::D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[0].args[1], 2);
  EXPECT_EQ(draws[1].args[0], video::D3DPT_TRIANGLEFAN);
  EXPECT_EQ(draws[1].args[1], 2);
}

TEST_F(DrawCache, IndexedDrawsJoinOneBatchWithShiftedIndices) {
  const auto quad = QuadFan(0, 0, 8, 8);
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_TRUE(Begin2dFrame());
  renderer_->DrawIndexedVertices(kTriangleList, TVertexArray::From2dVertices(quad.data(), 4), indices, 6);
  renderer_->DrawIndexedVertices(kTriangleList, TVertexArray::From2dVertices(quad.data(), 4), indices, 6);
  End2dFrame();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].name, "DrawIndexedPrimitiveUP");
  EXPECT_EQ(draws[0].args[2], 8);  // vertex count
  EXPECT_EQ(draws[0].args[3], 4);  // primitives
  // The second quad's indices are raised by the 4 vertices already in the batch: 0 becomes 4 and 3
  // becomes 7.
  EXPECT_EQ(draws[0].indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST_F(DrawCache, APlainListAfterAnIndexedBatchFlushesItFirst) {
  const auto quad = QuadFan(0, 0, 8, 8);
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_TRUE(Begin2dFrame());
  renderer_->DrawIndexedVertices(kTriangleList, TVertexArray::From2dVertices(quad.data(), 4), indices, 6);
  renderer_->DrawVertices(kTriangleList, TVertexArray::From2dVertices(quad.data(), 3));
  End2dFrame();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].name, "DrawIndexedPrimitiveUP");
  EXPECT_EQ(draws[1].name, "DrawPrimitiveUP");
  EXPECT_EQ(draws[1].args[1], 1);
}

class SmallDeviceDrawCache : public DrawCache {
 protected:
  // Set in the constructor because SetUp reads the options when it creates the device.
  SmallDeviceDrawCache() { options_.maxPrimitiveCount = 1000; }
};

TEST_F(SmallDeviceDrawCache, BuffersFollowTheDevicesPrimitiveLimit) {
  // 1000 primitives give 28000 bytes, 28 for each. A 24-byte vertex then fits 1166 times (28000 /
  // 24, rounded down) and a 32-byte one 875 times.
  EXPECT_EQ(Cache().GetBufferBytes(), 28000);
  Cache().SetFormat(kFormatColor);
  EXPECT_EQ(Cache().GetMaxVertices(), 1166);
  Cache().SetFormat(kFormatNormal);
  EXPECT_EQ(Cache().GetMaxVertices(), 875);
}

TEST_F(SmallDeviceDrawCache, ADrawLargerThanTheBatchIsDropped) {
  // 1167 is a multiple of three but one vertex over the capacity of 1166, so size alone rules it
  // out. 1164 is the largest whole number of triangles that fits: 388 of them.
  std::vector<TColorVertex> many(1167, QuadFan(0, 0, 1, 1)[0]);
  ASSERT_TRUE(Begin2dFrame());
  renderer_->DrawVertices(kTriangleList, TVertexArray::From2dVertices(many.data(), 1167));
  renderer_->DrawVertices(kTriangleList, TVertexArray::From2dVertices(many.data(), 1164));
  End2dFrame();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[1], 388);
}

// A format chosen before the buffers exist, or before they grow, must see the new capacity;
// otherwise every draw of that format is dropped.
TEST_F(SmallDeviceDrawCache, CapacityFollowsTheBufferAsItGrows) {
  TDrawCache cache(*backEnd_);
  cache.SetFormat(kFormat2d);
  EXPECT_EQ(cache.GetMaxVertices(), 0);
  cache.InitBuffers();
  EXPECT_EQ(cache.GetMaxVertices(), 1166);

  video::SoftwareDeviceOptions larger;
  larger.adapter.maxPrimitiveCount = 100000;
  video::SoftwareDevice* device = video::CreateSoftwareDevice(larger);
  // The host hands out the larger device only while InitBuffers runs. The recording device goes
  // back before the release, so the host keeps no pointer to a destroyed device.
  host_.device = device;
  cache.InitBuffers();
  host_.device = recording_;
  device->Release();
  EXPECT_EQ(cache.GetBufferBytes(), TDrawCache::kMaxBufferBytes);
  EXPECT_EQ(cache.GetMaxVertices(), TDrawCache::kMaxBatchVertices);
}

}  // namespace
}  // namespace TS50
