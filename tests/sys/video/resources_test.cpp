// Textures, surfaces, render targets and depth buffers: creation rules, locking, read-back.
#include "tests/sys/video/video_test_support.h"

namespace TS50::video::testing {
namespace {

// Checks how the software device creates, locks, describes and reads back textures, surfaces and
// depth buffers, and how it handles queries and the cursor image. Refused requests are tested
// beside accepted ones, mostly by result code, and drawn results by pixel values. Limits and
// formats come from an adapter configuration that is filled in before the device or the Direct3D
// object is created from it. Interfaces obtained from a call are released by the test that asked
// for them, and bound resources are unbound before that.
TEST(Resources, NewTexturesAreZeroAndLockHonoursRectanglesAndPitch) {
  TestDevice device(4, 4);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(5, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  D3DLOCKED_RECT whole;
  ASSERT_EQ(D3D_OK, texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY));
  // Five 4-byte texels need 20 bytes, but a row may be padded. Rows are therefore reached through
  // the pitch, not the width.
  EXPECT_GE(whole.Pitch, 5 * 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(0u, reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(whole.pBits) +
                                                           y * whole.Pitch)[x]);
    }
  }
  // The refused lock must also leave the rectangle usable, since its pitch and address are
  // compared again below.
  EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &whole, nullptr, 0)) << "already locked";
  ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
  EXPECT_EQ(D3DERR_INVALIDCALL, texture->UnlockRect(0)) << "not locked";

  // A rectangle lock hands out its top-left texel at the same pitch.
  const RECT part{2, 1, 4, 3};
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, &part, 0));
  EXPECT_EQ(whole.Pitch, locked.Pitch);
  // The rectangle starts at column 2, row 1, so its address is one pitch plus 8 bytes into the
  // texture; with a pitch of 20 that is 28 bytes. The comparison also requires the storage to stay
  // in place between locks.
  EXPECT_EQ(static_cast<std::uint8_t*>(whole.pBits) + whole.Pitch + 2 * 4, locked.pBits);
  texture->UnlockRect(0);
  // The right edge, 6, lies beyond the width of 5, and the lock is refused rather than trimmed.
  const RECT outside{4, 0, 6, 1};
  EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &locked, &outside, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(1, &locked, nullptr, 0)) << "no such level";
  texture->Release();
}

TEST(Resources, LevelChainsAndDescriptions) {
  TestDevice device(4, 4);
  IDirect3DTexture9* chain = nullptr;
  // Zero levels asks for the full chain. The longer side sets its length: 64, 32, 16, 8, 4, 2, 1.
  ASSERT_EQ(D3D_OK, device->CreateTexture(64, 16, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &chain, nullptr));
  EXPECT_EQ(7u, chain->GetLevelCount());  // 64 x 16 down to 1 x 1
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3D_OK, chain->GetLevelDesc(3, &desc));
  // Level 3 halves each side three times: 64 becomes 8 and 16 becomes 2.
  EXPECT_EQ(8u, desc.Width);
  EXPECT_EQ(2u, desc.Height);
  EXPECT_EQ(D3DFMT_X8R8G8B8, desc.Format);
  EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
  chain->Release();

  IDirect3DTexture9* automatic = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                          &automatic, nullptr));
  EXPECT_EQ(1u, automatic->GetLevelCount()) << "generated levels stay the device's";
  automatic->Release();
}

TEST(Resources, CreationFollowsTheConfiguredCapabilities) {
  SoftwareAdapterConfig adapter;
  adapter.pow2TexturesOnly = true;
  adapter.squareTexturesOnly = true;
  adapter.maxTextureWidth = adapter.maxTextureHeight = 256;
  TestDevice device(4, 4, D3DFMT_X8R8G8B8, adapter);
  D3DCAPS9 caps;
  device->GetDeviceCaps(&caps);
  EXPECT_NE(0u, caps.TextureCaps & D3DPTEXTURECAPS_POW2);
  EXPECT_NE(0u, caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
  struct Case {
    UINT width, height;
    D3DPOOL pool;
    DWORD usage;
    D3DFORMAT format;
    HRESULT expected;
  };
  // The first row is the accepted baseline, and each refused row breaks a single rule. The
  // render-target and dynamic rows fail because of the managed pool; the last two rows show both
  // usages accepted in the default pool.
  const Case cases[] = {
      {128, 128, D3DPOOL_MANAGED, 0, D3DFMT_A8R8G8B8, D3D_OK},
      {100, 100, D3DPOOL_MANAGED, 0, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},  // not a power of two
      {128, 32, D3DPOOL_MANAGED, 0, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},   // not square
      {512, 512, D3DPOOL_MANAGED, 0, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},  // over the maximum
      {100, 20, D3DPOOL_SCRATCH, 0, D3DFMT_A8R8G8B8, D3D_OK},               // scratch memory keeps any size
      {64, 64, D3DPOOL_MANAGED, 0, D3DFMT_R5G6B5, D3DERR_INVALIDCALL},      // format not offered
      {64, 64, D3DPOOL_MANAGED, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
      {64, 64, D3DPOOL_MANAGED, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
      {64, 64, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3D_OK},
      {64, 64, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3D_OK},
  };
  for (const Case& c : cases) {
    // Reset for each case, so that the release below acts on a texture created in this pass and a
    // refused creation leaves nothing to release.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(c.expected, device->CreateTexture(c.width, c.height, 1, c.usage, c.format, c.pool, &texture, nullptr))
        << c.width << "x" << c.height << " pool " << c.pool << " usage " << c.usage;
    if (texture != nullptr) texture->Release();
  }
}

TEST(Resources, AdapterAnswersFormatQueriesAndDescriptionFromItsConfiguration) {
  SoftwareAdapterConfig adapter;
  adapter.description = "Radeon 9600 XT";
  // Appending keeps the default formats, which is why A8R8G8B8 is still accepted below.
  adapter.textureFormats.push_back(D3DFMT_A4R4G4B4);
  IDirect3D9* direct3d = CreateSoftwareDirect3D(adapter);
  D3DADAPTER_IDENTIFIER9 identifier;
  ASSERT_EQ(D3D_OK, direct3d->GetAdapterIdentifier(0, 0, &identifier));
  EXPECT_STREQ("Radeon 9600 XT", identifier.Description);
  // Adapter, device type, display format and resource type stay fixed, so differing answers come
  // from the usage or the format alone.
  auto check = [&](DWORD usage, D3DFORMAT format) {
    return direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, format);
  };
  EXPECT_EQ(D3D_OK, check(0, D3DFMT_A8R8G8B8));
  EXPECT_EQ(D3D_OK, check(0, D3DFMT_A4R4G4B4));
  EXPECT_EQ(D3DERR_NOTAVAILABLE, check(0, D3DFMT_A8B8G8R8));
  // The same format was accepted above as a plain texture; usage is judged separately from the
  // format list.
  EXPECT_EQ(D3DERR_NOTAVAILABLE, check(D3DUSAGE_RENDERTARGET, D3DFMT_A4R4G4B4)) << "cannot draw into 16 bits";
  EXPECT_EQ(D3D_OK, check(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DFMT_X8R8G8B8));
  EXPECT_EQ(D3D_OK, check(D3DUSAGE_QUERY_WRAPANDMIP, D3DFMT_X8R8G8B8));
  EXPECT_EQ(D3D_OK, check(D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8));
  direct3d->Release();
}

TEST(Resources, RenderTargetTexturesAreReadThroughGetRenderTargetData) {
  TestDevice device(8, 8);
  device.Use2dStates();
  // Alpha comes from the texture alone, so the 0x80 written below can reach the target without
  // being multiplied by the vertex alpha.
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

  // Lock a managed texture, write texels, unlock.
  IDirect3DTexture9* source = device.MakeTexture(2, 2, {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, source->LockRect(0, &locked, nullptr, 0));
  // Texel 0 turns from opaque black into half-transparent white. Finding the new value in the
  // result proves that drawing uses the edited contents.
  static_cast<std::uint32_t*>(locked.pBits)[0] = 0x80FFFFFF;  // modified after the first upload
  ASSERT_EQ(D3D_OK, source->UnlockRect(0));

  // Draw it into a render-target texture.
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(D3D_OK,
            device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) << "render targets";
  IDirect3DSurface9* targetSurface = nullptr;
  IDirect3DSurface9* backBuffer = nullptr;
  ASSERT_EQ(D3D_OK, target->GetSurfaceLevel(0, &targetSurface));
  // Kept so that the original target can be restored after drawing. The call adds a reference,
  // which is released at the end.
  ASSERT_EQ(D3D_OK, device->GetRenderTarget(0, &backBuffer));
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, targetSurface));
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  EXPECT_EQ(4u, viewport.Width) << "setting a render target covers it with the viewport";
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  device->SetTexture(0, source);
  // Direct3D 9 puts pixel centres at whole coordinates, so 0.5 to 2.5 covers pixels 1 and 2 on
  // both axes. The 2 x 2 texture lands on them one to one, leaving a border of cleared pixels.
  ASSERT_EQ(D3D_OK, device.DrawTriangles(ScreenQuad(0.5f, 0.5f, 2.5f, 2.5f, 0xFFFFFFFF)));
  device->SetTexture(0, nullptr);
  // Restoring the back buffer detaches the texture's surface before it is read and released.
  ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, backBuffer));

  // Read it back through a system-memory surface.
  IDirect3DSurface9* copy = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr));
  ASSERT_EQ(D3D_OK, device->GetRenderTargetData(targetSurface, copy));
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(ReadSurfacePixels(device.get(), copy, &pixels));
  // Rows run top to bottom, four pixels each, so the texels appear at indices 5, 6, 9 and 10.
  const std::vector<std::uint32_t> expected = {0, 0,          0,          0,  //
                                               0, 0x80FFFFFF, 0xFF0000FF, 0, 0, 0xFF00FF00, 0xFFFF0000, 0, 0, 0, 0, 0};
  EXPECT_EQ(expected, pixels);
  // Format and pool match the surface that worked, leaving the size as the sole reason for the
  // refusal.
  IDirect3DSurface9* wrongSize = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &wrongSize, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->GetRenderTargetData(targetSurface, wrongSize));
  wrongSize->Release();
  copy->Release();
  backBuffer->Release();
  targetSurface->Release();
  target->Release();
  source->Release();
}

TEST(Resources, DepthBuffersInD16WithD32AsTheFallback) {
  SoftwareAdapterConfig withoutD16;
  // Assigning replaces the default list, so D16 is no longer offered. The device does not
  // substitute D32 by itself; the caller has to ask again.
  withoutD16.depthFormats = {D3DFMT_D32};
  TestDevice device(4, 4, D3DFMT_X8R8G8B8, withoutD16);
  IDirect3DSurface9* depth = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL,
            device->CreateDepthStencilSurface(4, 4, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr));
  ASSERT_EQ(D3D_OK, device->CreateDepthStencilSurface(4, 4, D3DFMT_D32, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr));
  IDirect3DSurface9* current = nullptr;
  EXPECT_EQ(D3DERR_NOTFOUND, device->GetDepthStencilSurface(&current)) << "no automatic depth buffer";
  ASSERT_EQ(D3D_OK, device->SetDepthStencilSurface(depth));
  ASSERT_EQ(D3D_OK, device->GetDepthStencilSurface(&current));
  EXPECT_EQ(depth, current);
  // The getter returns the same surface with an added reference, which has to be given back.
  current->Release();
  D3DLOCKED_RECT locked;
  // D32 is not one of the lockable depth formats, so the contents are tested through drawing
  // instead.
  EXPECT_EQ(D3DERR_INVALIDCALL, depth->LockRect(&locked, nullptr, 0));

  // Depth test: the nearer quad wins whichever is drawn last.
  device.Use2dStates();
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // Depth starts at 1.0, the farthest value, so the first quad passes the less-or-equal test.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  std::vector<ScreenVertex> near = ScreenQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFF0000);
  std::vector<ScreenVertex> far = ScreenQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF00FF00);
  for (ScreenVertex& v : near) v.z = 0.25f;
  for (ScreenVertex& v : far) v.z = 0.75f;
  ASSERT_EQ(D3D_OK, device.DrawTriangles(near));
  // The near quad has stored 0.25, and 0.75 is not less than or equal to it, so the green quad is
  // rejected and red remains.
  ASSERT_EQ(D3D_OK, device.DrawTriangles(far));
  EXPECT_EQ(0xFFFF0000u, device.Pixels()[5]);
  // Unbound first, so the device no longer uses the surface when the test releases it.
  device->SetDepthStencilSurface(nullptr);
  depth->Release();
}

TEST(Resources, ResourceQueryIsUnsupportedAndEventQueriesComplete) {
  TestDevice device(4, 4);
  IDirect3DQuery9* query = nullptr;
  EXPECT_EQ(D3DERR_NOTAVAILABLE, device->CreateQuery(D3DQUERYTYPE_RESOURCEMANAGER, &query));
  // A refused creation leaves the pointer null, and the same variable is then reused for the event
  // query.
  EXPECT_EQ(nullptr, query);
  ASSERT_EQ(D3D_OK, device->CreateQuery(D3DQUERYTYPE_EVENT, &query));
  EXPECT_EQ(D3D_OK, query->Issue(D3DISSUE_END));
  BOOL done = 0;
  // One call is enough, with no polling loop: the event is already complete after it is issued.
  // The flag starts at 0, so reading 1 shows that it was written.
  EXPECT_EQ(S_OK, query->GetData(&done, sizeof done, D3DGETDATA_FLUSH));
  EXPECT_EQ(1, done);
  query->Release();
}

TEST(Resources, CursorPropertiesCopyTheCursorImage) {
  TestDevice device(4, 4);
  IDirect3DTexture9* cursor = device.MakeTexture(2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, cursor->GetSurfaceLevel(0, &surface));
  // Hot spots count from zero, so on a 2 x 2 image 1 is the last valid column and 2 is already
  // outside.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetCursorProperties(2, 0, surface)) << "hot spot outside";
  ASSERT_EQ(D3D_OK, device->SetCursorProperties(1, 1, surface));
  device->SetCursorPosition(10, 20, 0);
  // The return value is the previous visibility: 0 for the first call, then 1 once the cursor is
  // shown.
  EXPECT_EQ(0, device->ShowCursor(1));
  EXPECT_EQ(1, device->ShowCursor(1));
  const SoftwareDevice::CursorState state = device->GetCursorState();
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(10, state.x);
  EXPECT_EQ(1u, state.hotSpotX);
  // The state holds the texels themselves in row order, not a reference to the surface they came
  // from.
  EXPECT_EQ((std::vector<std::uint32_t>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}), state.pixels);
  surface->Release();
  cursor->Release();
}

}  // namespace
}  // namespace TS50::video::testing
