// Device life: scenes, presentation, device loss and reset, reference counts.
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

// Checks which result codes a software Direct3D 9 device returns in each state of its life, and
// what survives a change of state. WindowedParameters supplies ordinary settings, which tests
// alter or reuse for creation and for Reset. Tests build their own devices, so no device state
// passes between them, but order matters inside a test: Reset fails while the caller still holds a
// default-pool resource or the back buffer. Interface pointers are counted by hand, so a Get or
// Create call that yields an object is paired with a Release.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height) {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = width;
  parameters.BackBufferHeight = height;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = 1;
  return parameters;
}

TEST(DeviceLifecycle, CreationThroughTheObjectCompletesParameters) {
  IDirect3D9* direct3d = CreateSoftwareDirect3D();
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(32, 16);
  // CreateDevice writes back into the caller's struct: the unknown format becomes the one chosen,
  // and the back buffer count, left at 0, becomes 1.
  parameters.BackBufferFormat = D3DFMT_UNKNOWN;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(D3D_OK, direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MULTITHREADED, &parameters, &device));
  EXPECT_EQ(D3DFMT_X8R8G8B8, parameters.BackBufferFormat);
  EXPECT_EQ(1u, parameters.BackBufferCount);
  IDirect3D9* owner = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDirect3D(&owner));
  EXPECT_EQ(direct3d, owner);
  owner->Release();
  direct3d->Release();  // the device keeps its object alive
  // 32 x 16 = 512 pixels, and 512 / 16 = 32, read after the test has dropped its own references to
  // the Direct3D object.
  EXPECT_EQ(32u, ReadBackBufferPixels(device).size() / 16);

  D3DPRESENT_PARAMETERS multisampled = WindowedParameters(8, 8);
  multisampled.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  IDirect3D9* other = nullptr;
  ASSERT_EQ(D3D_OK, device->GetDirect3D(&other));
  IDirect3DDevice9* refused = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, other->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &multisampled, &refused));
  other->Release();
  device->Release();
}

TEST(DeviceLifecycle, ScenesDoNotNestAndDrawingNeedsOne) {
  TestDevice device(4, 4);
  device->SetFVF(kScreenFvf);
  const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 2, 2, 0xFFFFFFFF);
  // Format, count and stride are valid here, as the same call succeeds below; only the open scene
  // is missing.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ScreenVertex)));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->EndScene());
  ASSERT_EQ(D3D_OK, device->BeginScene());
  // The refused second call leaves the first scene open, so the draw and the single EndScene after
  // it still succeed.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->BeginScene());
  EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ScreenVertex)));
  EXPECT_EQ(D3D_OK, device->EndScene());
}

TEST(DeviceLifecycle, PresentHandsTheBackBufferToTheWindowLayer) {
  TestDevice device(3, 2);
  device.ClearTarget(0x00123456);
  std::vector<std::uint32_t> presented;
  device->SetPresentHandler([&](const SoftwareDevice::PresentedFrame& frame) {
    for (UINT y = 0; y < frame.height; ++y) {
      // The pitch counts pixels, not bytes. Copying only the width of each row leaves out any
      // padding, so a 3 x 2 frame gives 6 values.
      presented.insert(presented.end(), frame.pixels + y * frame.pitch, frame.pixels + y * frame.pitch + frame.width);
    }
  });
  ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, device->GetPresentCount());
  EXPECT_EQ(std::vector<std::uint32_t>(6, 0xFF123456), presented);
}

TEST(DeviceLifecycle, LostDeviceReportsLossUntilReset) {
  TestDevice device(8, 8);
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
  device->LoseDevice();
  EXPECT_EQ(D3DERR_DEVICELOST, device->BeginScene());
  EXPECT_EQ(D3DERR_DEVICELOST, device->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(D3DERR_DEVICENOTRESET, device->TestCooperativeLevel());
  device->SetFVF(kScreenFvf);
  const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 2, 2, 0xFFFFFFFF);
  // No scene is open, since BeginScene failed above, yet the result is D3D_OK: on a lost device
  // the loss takes precedence over the rule that drawing needs a scene.
  EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(ScreenVertex)))
      << "a lost device accepts drawing and does nothing";

  // A default-pool resource still held keeps the reset from succeeding, as in Direct3D 9.
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(D3D_OK,
            device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr));
  IDirect3DTexture9* managed = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr));
  // The binding and the blend state give the later reset something to clear; without them the
  // checks for defaults would prove nothing.
  device->SetTexture(0, managed);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(16, 4);
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Reset(&parameters));
  EXPECT_EQ(D3DERR_DEVICENOTRESET, device->TestCooperativeLevel());
  target->Release();

  // The back buffer must not be held either.
  IDirect3DSurface9* backBuffer = nullptr;
  ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
  // The render target is already released, so the back buffer reference alone causes this refusal.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->Reset(&parameters));
  backBuffer->Release();

  ASSERT_EQ(D3D_OK, device->Reset(&parameters));
  EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
  EXPECT_EQ(D3D_OK, device->BeginScene());
  EXPECT_EQ(D3D_OK, device->EndScene());
  EXPECT_EQ(64u, device.Pixels().size()) << "the new back buffer is 16 x 4";
  // Starts at the value set before the reset, so a call that wrote nothing would fail the check.
  DWORD blend = 1;
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(0u, blend) << "states return to their defaults";
  IDirect3DBaseTexture9* bound = nullptr;
  device->GetTexture(0, &bound);
  EXPECT_EQ(nullptr, bound) << "reset unbinds textures";
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  EXPECT_EQ(16u, viewport.Width);
  managed->Release();  // managed textures survive a reset
}

TEST(DeviceLifecycle, BoundTextureOutlivesItsLastReleaseUntilUnbound) {
  TestDevice device(2, 1, D3DFMT_A8R8G8B8);
  device.Use2dStates();
  IDirect3DTexture9* texture = device.MakeTexture(1, 1, {0xFF00FF00});
  device->SetTexture(0, texture);
  // The returned count covers callers' references only. It reaches 0 while the binding keeps the
  // texture alive, so the pointer stays usable until the stage is cleared.
  EXPECT_EQ(0u, texture->Release());  // the caller's last reference; the device still holds it bound
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF)));
  EXPECT_EQ(0xFF00FF00u, device.Pixels()[1]);
  IDirect3DBaseTexture9* again = nullptr;
  ASSERT_EQ(D3D_OK, device->GetTexture(0, &again));
  EXPECT_EQ(texture, again);
  again->Release();
  device->SetTexture(0, nullptr);  // frees it (the leak checker would see it otherwise)
}

TEST(DeviceLifecycle, ObjectsOutliveTheirDeviceSafely) {
  SoftwareDevice* device = CreateSoftwareDevice();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  device->Release();
  IDirect3DDevice9* gone = nullptr;
  // The texture neither keeps its device alive nor hands out a dead pointer: it reports failure,
  // while its own memory can still be locked.
  EXPECT_EQ(D3DERR_INVALIDCALL, texture->GetDevice(&gone));
  D3DLOCKED_RECT locked;
  EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
  texture->UnlockRect(0);
  texture->Release();
}

}  // namespace
}  // namespace TS50::video::testing
