// The device takes its own lock on every call: textures made and filled on a loader thread while the main
// thread draws.
#include <atomic>
#include <thread>

#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

TEST(DeviceThreads, TexturesCanBeFilledOnAnotherThreadWhileDrawing) {
  TestDevice device(32, 32);
  device.Use2dStates();
  std::atomic<bool> stop{false};
  std::atomic<int> uploads{0};
  std::thread loader([&] {
    while (!stop.load() || uploads.load() < 50) {
      IDirect3DTexture9* texture = nullptr;
      if (FAILED(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr))) return;
      D3DLOCKED_RECT locked;
      if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (int y = 0; y < 16; ++y) {
          auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
          for (int x = 0; x < 16; ++x) row[x] = 0xFF00FF00;
        }
        texture->UnlockRect(0);
      }
      device->SetTexture(1, texture);  // a stage the draws do not read: binding races with drawing
      device->SetTexture(1, nullptr);
      texture->Release();
      uploads.fetch_add(1);
    }
  });
  IDirect3DTexture9* shown = device.MakeTexture(1, 1, {0xFFFF0000});
  device->SetTexture(0, shown);
  for (int frame = 0; frame < 200; ++frame) {
    ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF)));
  }
  stop.store(true);
  loader.join();
  EXPECT_GE(uploads.load(), 50);
  EXPECT_EQ(0xFFFF0000u, device.Pixels()[32 * 16 + 16]);
  device->SetTexture(0, nullptr);
  shown->Release();
}

}  // namespace
}  // namespace TS50::video::testing
