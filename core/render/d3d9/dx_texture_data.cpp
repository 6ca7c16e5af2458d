/*
 * Holds one device texture per object and moves 32-bit ARGB pixels in and out of it. Create rounds
 * the size, takes one of three class-wide formats and makes the texture. Lock hands out either the
 * surface's own memory or a converted copy, and Unlock ends whichever was used, sending a writable
 * copy back through Upload. Conversion in both directions works from the channel masks of the
 * format. SelectTextureFormats or SetTextureFormats has to run before textures are made, and a
 * successful Lock needs its Unlock before the next Lock.
 */
#include "core/render/d3d9/dx_texture_data.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <source_location>

#include "core/base/error_text.h"
#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/renderer_lock.h"
#include "core/render/surface_texture.h"

namespace TS50 {

using namespace video;

namespace {

// The class-wide formats: written at device creation or reset, read by every creation (the loader
// thread's too).
std::atomic<D3DFORMAT> gAlphaFormat{D3DFMT_UNKNOWN};
std::atomic<D3DFORMAT> gOpaqueFormat{D3DFMT_UNKNOWN};
std::atomic<D3DFORMAT> gRenderTargetFormat{D3DFMT_UNKNOWN};

// The order is the preference, since the search stops at the first supported entry. A8R8G8B8 leads
// because it has the same layout as the 32-bit pixels used here and can be locked without
// conversion.
constexpr D3DFORMAT kAlphaFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8,    D3DFMT_A1R5G5B5,   D3DFMT_A4R4G4B4,
                                       D3DFMT_A8R3G3B2, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10};
constexpr D3DFORMAT kOpaqueFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_R8G8B8,
                                        D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4};

// Logs a failed device call as the back end does, under this unit's own source name.
bool CheckCall(HRESULT result, std::source_location where = std::source_location::current()) {
  if (SUCCEEDED(result)) return true;
  if (result == D3DERR_OUTOFVIDEOMEMORY) TRenderHost::Get().OnOutOfVideoMemory();
  DebugLog(FormatDxError(result, ".\\dxtexturedata", static_cast<int>(where.line())));
  return false;
}

// The loader thread was told to abandon its item for a display change or reset: its device work
// gives up and the item is loaded again afterwards.
bool IsLoaderAborting() {
  TLoader* loader = TLoader::GetInstance();
  return loader && loader->ShouldAbortLoad();
}

// False between a device loss and its reset.
bool IsDeviceOk() {
  // With no back end registered there is no loss to ask about, and the device counts as usable.
  const TRendererImpl* backEnd = TRendererImpl::GetInstance();
  return !backEnd || backEnd->IsDeviceOk();
}

// Gives the smallest power of two that is not below side, and at least 2: 1 becomes 2, 64 stays 64
// and 65 becomes 128. The lower bound also keeps zero and negative sides out of the unsigned cast.
int RoundUpToPowerOfTwo(int side) { return static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(side, 2)))); }

// One channel field of a pixel format.
struct TField {
  DWORD mask = 0;
  int shift = 0;
  int bits = 0;

  // The mask must be one unbroken run of bits, because its lowest set bit gives the shift and its
  // bit count the width: 0x7E0 gives shift 5 and 6 bits. An empty mask gets shift 0 explicitly, as
  // countr_zero would return 32 and shifting a 32-bit value that far is undefined.
  explicit TField(DWORD fieldMask = 0)
      : mask(fieldMask), shift(fieldMask ? std::countr_zero(fieldMask) : 0), bits(std::popcount(fieldMask)) {}

  // An 8-bit value in this field. Narrow fields keep its top bits; wide ones repeat its top bits
  // below it, so reading the field's top 8 bits gives the value back.
  uint32_t Pack(uint32_t value) const {
    if (bits == 0) return 0;
    // For the value 0xB6, a 5-bit field gets 0xB6 >> 3 = 22. A 10-bit field gets 0x2D8 | 2 =
    // 0x2DA, whose top 8 bits are 0xB6 again.
    const uint32_t field = bits <= 8 ? value >> (8 - bits) : (value << (bits - 8)) | (value >> (16 - bits));
    return (field << shift) & mask;
  }
  // The field's top bit becomes bit 7 of the result; the low bits of a narrow field read 0.
  uint32_t Unpack(uint32_t packed) const {
    const uint32_t field = (packed & mask) >> shift;
    // A full 5-bit field, 31, becomes 248 and not 255, so a round trip through a narrow format
    // loses the low bits.
    return bits >= 8 ? field >> (bits - 8) : field << (8 - bits);
  }
};

// The size of one pixel in memory and its four channels. A channel the format lacks has an empty
// field, which packs and unpacks as 0.
struct TPixelLayout {
  int bytes = 0;
  TField red, green, blue, alpha;
};

bool GetPixelLayout(D3DFORMAT format, TPixelLayout* layout) {
  DWORD red = 0, green = 0, blue = 0, alpha = 0;
  const int bits = GetFormatMasks(format, &red, &green, &blue, &alpha);
  if (bits == 0) return false;
  *layout = {bits / 8, TField(red), TField(green), TField(blue), TField(alpha)};
  return true;
}

// Builds the pixel from its bytes, lowest first, as Direct3D lays pixels out in memory. Going byte
// by byte also serves 3-byte pixels and rows without alignment; the bytes 00 F8 give 0xF800.
uint32_t ReadPacked(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t{at[i]} << (8 * i);
  return value;
}

void WritePacked(uint8_t* at, int bytes, uint32_t value) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Opaque red, 0xFFFF0000, becomes 0xF800 in R5G6B5. In a format without an alpha field the alpha
// mask is 0, so both branches add nothing there.
uint32_t PackPixel(uint32_t argb, const TPixelLayout& layout, bool alpha) {
  const uint32_t alphaBits = alpha ? layout.alpha.Pack(argb >> 24) : layout.alpha.mask;
  return layout.red.Pack(argb >> 16 & 0xFF) | layout.green.Pack(argb >> 8 & 0xFF) | layout.blue.Pack(argb & 0xFF) |
         alphaBits;
}

// Pitch counts bytes and can be larger than the pixels of a row, so rows must be reached through
// it and not through the width. The product is widened first so that it cannot overflow an int.
uint8_t* RowOf(const D3DLOCKED_RECT& locked, int y) {
  return static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
}

}  // namespace

// The bit count includes unused bits, so X1R5G5B5 reports 16, because callers divide it by 8 to
// get the bytes of a pixel. The X formats report an alpha mask of 0, which is how the conversions
// learn that alpha cannot be stored. A format becomes convertible by getting a case here.
int GetFormatMasks(D3DFORMAT format, DWORD* red, DWORD* green, DWORD* blue, DWORD* alpha) {
  struct TMasks {
    int bits;
    DWORD red, green, blue, alpha;
  };
  TMasks masks{0, 0, 0, 0, 0};
  switch (format) {
    case D3DFMT_R8G8B8: masks = {24, 0xFF0000, 0xFF00, 0xFF, 0}; break;
    case D3DFMT_A8R8G8B8: masks = {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}; break;
    case D3DFMT_X8R8G8B8: masks = {32, 0xFF0000, 0xFF00, 0xFF, 0}; break;
    case D3DFMT_R5G6B5: masks = {16, 0xF800, 0x7E0, 0x1F, 0}; break;
    case D3DFMT_X1R5G5B5: masks = {16, 0x7C00, 0x3E0, 0x1F, 0}; break;
    case D3DFMT_A1R5G5B5: masks = {16, 0x7C00, 0x3E0, 0x1F, 0x8000}; break;
    case D3DFMT_A4R4G4B4: masks = {16, 0xF00, 0xF0, 0xF, 0xF000}; break;
    case D3DFMT_X4R4G4B4: masks = {16, 0xF00, 0xF0, 0xF, 0}; break;
    case D3DFMT_A2B10G10R10: masks = {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}; break;
    case D3DFMT_A8B8G8R8: masks = {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}; break;
    case D3DFMT_X8B8G8R8: masks = {32, 0xFF, 0xFF00, 0xFF0000, 0}; break;
    case D3DFMT_A2R10G10B10: masks = {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}; break;
    default: break;
  }
  *red = masks.red;
  *green = masks.green;
  *blue = masks.blue;
  *alpha = masks.alpha;
  return masks.bits;
}

bool TDxTextureData::SelectTextureFormats(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat) {
  TFormats formats;
  if (IDirect3D9* direct3d = TRenderHost::Get().GetDirect3D()) {
    // Walks a preference list and asks the adapter about each entry for the given usage, ending
    // with D3DFMT_UNKNOWN when none is accepted.
    const auto firstSupported = [&](const auto& candidates, DWORD usage) {
      for (D3DFORMAT format : candidates) {
        if (SUCCEEDED(direct3d->CheckDeviceFormat(adapter, deviceType, adapterFormat, usage, D3DRTYPE_TEXTURE, format)))
          return format;
      }
      return D3DFMT_UNKNOWN;
    };
    formats.alpha = firstSupported(kAlphaFormats, 0);
    // The same list is asked again with the render-target usage, because a format that can be
    // sampled need not be one that can be drawn into. The two results may differ.
    formats.renderTarget = firstSupported(kAlphaFormats, D3DUSAGE_RENDERTARGET);
    formats.opaque = firstSupported(kOpaqueFormats, 0);
  }
  // The choices are stored even when the result is false, so a failed call replaces the earlier
  // formats, with D3DFMT_UNKNOWN standing for what was not found.
  SetTextureFormats(formats);
  return formats.alpha != D3DFMT_UNKNOWN && formats.opaque != D3DFMT_UNKNOWN &&
         formats.renderTarget != D3DFMT_UNKNOWN;
}

TDxTextureData::TFormats TDxTextureData::GetTextureFormats() {
  return {gAlphaFormat.load(), gOpaqueFormat.load(), gRenderTargetFormat.load()};
}

void TDxTextureData::SetTextureFormats(const TFormats& formats) {
  gAlphaFormat.store(formats.alpha);
  gOpaqueFormat.store(formats.opaque);
  gRenderTargetFormat.store(formats.renderTarget);
}

IDirect3DTexture9* TDxTextureData::CreateTexture(int width, int height, D3DFORMAT format, bool mipmap, bool /*alpha*/,
                                                 bool slow, bool dynamic, bool renderTarget) {
  TRendererLock lock;
  IDirect3DDevice9* device = TRenderHost::Get().GetDevice();
  if (!device || IsLoaderAborting()) return nullptr;
  DWORD usage = mipmap ? D3DUSAGE_AUTOGENMIPMAP : 0;
  // Render target comes before dynamic because Direct3D 9 does not accept the two usages together.
  if (renderTarget) {
    usage |= D3DUSAGE_RENDERTARGET;
  } else if (dynamic) {
    usage |= D3DUSAGE_DYNAMIC;
  }
  // Default-pool textures do not survive a device reset, so they must be released before it and
  // made again after it. Managed textures are backed by system memory. Scratch textures live in
  // system memory outside the device's limits, and the device cannot draw with them.
  const D3DPOOL pool = slow ? D3DPOOL_SCRATCH : (dynamic || renderTarget) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  IDirect3DTexture9* texture = nullptr;
  // A level count of 0 asks for the whole mipmap chain. With automatic generation the lower levels
  // are derived from level 0, which is the only one this code writes.
  if (!CheckCall(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), mipmap ? 0 : 1, usage,
                                       format, pool, &texture, nullptr))) {
    return nullptr;
  }
  return texture;
}

bool TDxTextureData::UploadPixels(IDirect3DTexture9* texture, int width, int height, bool alpha, bool dynamic,
                                  const uint32_t* pixels) {
  if (IsLoaderAborting()) return false;
  D3DLOCKED_RECT locked{};
  // Direct3D permits the discard flag on dynamic textures only. It lets the driver hand out new
  // memory without waiting for draws that still use the old contents.
  if (!CheckCall(texture->LockRect(0, &locked, nullptr, dynamic ? D3DLOCK_DISCARD : 0))) return false;
  D3DSURFACE_DESC description{};
  CheckCall(texture->GetLevelDesc(0, &description));
  // The result is kept until the level is unlocked, so that a conversion given up by the loader
  // does not leave the texture locked.
  const bool converted = ConvertFromArgb32(locked, description, width, height, alpha, pixels);
  if (!CheckCall(texture->UnlockRect(0))) return false;
  return converted;
}

bool TDxTextureData::ConvertFromArgb32(const D3DLOCKED_RECT& locked, const D3DSURFACE_DESC& description, int width,
                                       int height, bool alpha, const uint32_t* pixels) {
  TRendererLock lock;
  if (IsLoaderAborting()) return false;
  TPixelLayout layout;
  if (!GetPixelLayout(description.Format, &layout)) return true;
  const int surfaceWidth = static_cast<int>(description.Width);
  const int surfaceHeight = static_cast<int>(description.Height);
  // Taken before width is clipped, since the source rows stay this far apart even when the surface
  // is narrower than the image.
  const size_t sourcePitch = static_cast<size_t>(std::max(width, 0));
  width = std::min(width, surfaceWidth);
  height = std::min(height, surfaceHeight);
  if (width <= 0 || height <= 0) return true;

  const bool repeatColumn = width < surfaceWidth;
  // An extra row or column is written only where the surface has room. A 100 x 60 image in a 128 x
  // 64 surface fills 101 columns and 61 rows, while an image of the surface's full size fills
  // exactly that size, so no write lands outside it.
  const int rows = height < surfaceHeight ? height + 1 : height;
  // Rows can be copied whole only when the alpha is wanted as well; otherwise the alpha bits have
  // to be set pixel by pixel.
  const bool verbatim = description.Format == D3DFMT_A8R8G8B8 && alpha;
  for (int y = 0; y < rows; ++y) {
    // The clamp makes the extra row read the last source row again: with height 60, row 60 takes
    // its pixels from row 59.
    const uint32_t* source = pixels + static_cast<size_t>(std::min(y, height - 1)) * sourcePitch;
    uint8_t* row = RowOf(locked, y);
    if (verbatim) {
      std::memcpy(row, source, static_cast<size_t>(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) WritePacked(row + x * layout.bytes, layout.bytes, PackPixel(source[x], layout, alpha));
    }
    if (repeatColumn) {
      WritePacked(row + width * layout.bytes, layout.bytes, PackPixel(source[width - 1], layout, alpha));
    }
  }
  return true;
}

bool TDxTextureData::ExtractSurface(const D3DSURFACE_DESC& description, int width, int height, bool alpha,
                                    uint32_t* pixels, const D3DLOCKED_RECT& locked) {
  TPixelLayout layout;
  if (!GetPixelLayout(description.Format, &layout)) {
    DebugLog(TString::Format("ExtractSurface Encountered unknown format: %d", static_cast<int>(description.Format)));
    return false;
  }
  // Only the part that the request and the surface share is written. Output pixels outside it keep
  // their earlier contents, so the caller has to initialise them.
  const int columns = std::min(width, static_cast<int>(description.Width));
  const int rows = std::min(height, static_cast<int>(description.Height));
  const bool readAlpha = alpha && layout.alpha.bits > 0;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = RowOf(locked, y);
    uint32_t* out = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (description.Format == D3DFMT_A8R8G8B8 && readAlpha) {
      std::memcpy(out, row, static_cast<size_t>(columns) * 4);
      continue;
    }
    for (int x = 0; x < columns; ++x) {
      const uint32_t packed = ReadPacked(row + x * layout.bytes, layout.bytes);
      const uint32_t a = readAlpha ? layout.alpha.Unpack(packed) : 255u;
      out[x] = a << 24 | layout.red.Unpack(packed) << 16 | layout.green.Unpack(packed) << 8 | layout.blue.Unpack(packed);
    }
  }
  return true;
}

TDxTextureData::~TDxTextureData() {
  conversionBuffer_.reset();
  Release();
}

// The pointers are cleared so that a repeated call does nothing and Restore can see that the
// texture is gone. The read-back surface goes with the texture because it was made for that
// texture's size and format, which GetRenderTargetData requires to match.
void TDxTextureData::Release() {
  if (texture_) texture_->Release();
  texture_ = nullptr;
  if (readBackSurface_) readBackSurface_->Release();
  readBackSurface_ = nullptr;
}

bool TDxTextureData::Create(int width, int height, bool clear) {
  if (!TPixelBuffer::IsAllowedSize(width, height)) {
    DebugLog(TString::Format("TDxTextureData::Create: refused a %dx%d texture", width, height));
    return false;
  }
  SetImageSize(width, height);
  int allocatedWidth = width;
  int allocatedHeight = height;
  D3DCAPS9 caps{};
  if (!HasFlag(kTexSlow) && TRenderHost::Get().GetDeviceCaps(&caps)) {
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
      allocatedWidth = RoundUpToPowerOfTwo(allocatedWidth);
      allocatedHeight = RoundUpToPowerOfTwo(allocatedHeight);
    }
    // Runs after the power-of-two rounding, so the larger side already meets that demand. With
    // both limits, 100 x 60 becomes 128 x 64 and then 128 x 128; the image size stays 100 x 60.
    if (allocatedWidth != allocatedHeight && (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)) {
      allocatedWidth = allocatedHeight = std::max(allocatedWidth, allocatedHeight);
    }
  }
  SetAllocatedSize(allocatedWidth, allocatedHeight);
  // Released before the device check, so that on a lost device the object is left with its new
  // sizes and no texture, the condition under which Restore calls Create again.
  Release();
  // While the device is lost the texture is made by the reset's Restore; device work of the loader's
  // during a display change gives up instead, so that its item is loaded again, whole.
  if (!IsDeviceOk()) return !IsLoaderAborting();

  const TFormats formats = GetTextureFormats();
  const D3DFORMAT format = HasFlag(kTexRenderTarget) ? formats.renderTarget
                           : HasFlag(kTexAlpha)      ? formats.alpha
                                                     : formats.opaque;
  texture_ = CreateTexture(allocatedWidth, allocatedHeight, format, HasFlag(kTexMipmap), HasFlag(kTexAlpha),
                           HasFlag(kTexSlow), HasFlag(kTexDynamic), HasFlag(kTexRenderTarget));
  if (!texture_) return false;
  if (clear && !HasFlag(kTexRenderTarget)) Clear();
  return true;
}

bool TDxTextureData::Upload(int width, int height, const uint32_t* pixels) {
  // The conversion below takes the same lock again, so TRendererLock must let its holder enter it
  // more than once.
  TRendererLock lock;
  return texture_ && UploadPixels(texture_, width, height, HasFlag(kTexAlpha), HasFlag(kTexDynamic), pixels);
}

bool TDxTextureData::LockThroughBuffer(const D3DSURFACE_DESC& description, const D3DLOCKED_RECT& locked, bool discard,
                                       uint32_t** pixels, int* pitch) {
  const int width = static_cast<int>(description.Width);
  const int height = static_cast<int>(description.Height);
  // The trailing parentheses zero the buffer, so a discard lock starts from transparent black. The
  // buffer holds its own pixels, which lets callers unlock the surface as soon as this returns;
  // Unlock frees it.
  conversionBuffer_.reset(new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]());
  if (!discard && !ExtractSurface(description, width, height, HasFlag(kTexAlpha), conversionBuffer_.get(), locked)) {
    conversionBuffer_.reset();
    return false;
  }
  *pixels = conversionBuffer_.get();
  *pitch = width;
  return true;
}

bool TDxTextureData::LockRenderTarget(const D3DSURFACE_DESC& description, uint32_t** pixels, int* pitch) {
  IDirect3DDevice9* device = TRenderHost::Get().GetDevice();
  if (!device) return false;
  // Direct3D cannot lock a default-pool render-target texture, so its pixels are copied to a
  // system-memory surface. That surface is made at the first lock and reused until Release.
  if (!readBackSurface_) {
    if (!CheckCall(device->CreateOffscreenPlainSurface(description.Width, description.Height, description.Format,
                                                       D3DPOOL_SYSTEMMEM, &readBackSurface_, nullptr))) {
      return false;
    }
    D3DLOCKED_RECT fresh{};
    if (CheckCall(readBackSurface_->LockRect(&fresh, nullptr, 0))) {
      DWORD red = 0, green = 0, blue = 0, alpha = 0;
      const size_t rowBytes = description.Width * static_cast<size_t>(
                                                      GetFormatMasks(description.Format, &red, &green, &blue, &alpha) / 8);
      for (UINT y = 0; y < description.Height; ++y) std::memset(RowOf(fresh, static_cast<int>(y)), 0, rowBytes);
      CheckCall(readBackSurface_->UnlockRect());
    }
  }
  IDirect3DSurface9* level = nullptr;
  if (!CheckCall(texture_->GetSurfaceLevel(0, &level))) return false;
  const HRESULT copied = device->GetRenderTargetData(level, readBackSurface_);
  // GetSurfaceLevel added a reference, so the level is released before the copy's result is
  // examined, on success and on failure alike.
  level->Release();
  if (!CheckCall(copied)) return false;

  TRendererLock lock;
  if (IsLoaderAborting()) return false;
  D3DLOCKED_RECT locked{};
  if (!CheckCall(readBackSurface_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
  // Whatever the format, the read-back copy never goes back into the render target.
  readOnlyLock_ = true;
  // Here the surface stays locked while the caller reads it, and Unlock ends that lock. In other
  // formats the pixels move to the conversion buffer and the surface is unlocked at once.
  if (description.Format == D3DFMT_A8R8G8B8) {
    *pixels = static_cast<uint32_t*>(locked.pBits);
    *pitch = locked.Pitch / 4;
    return true;
  }
  const bool extracted = LockThroughBuffer(description, locked, false, pixels, pitch);
  CheckCall(readBackSurface_->UnlockRect());
  return extracted;
}

bool TDxTextureData::Lock(uint32_t** pixels, int* pitch, TLockMode mode) {
  // One lock at a time: a second would free the buffer the first handed out (the device itself
  // refuses a second lock of a level that stays locked).
  if (!texture_ || conversionBuffer_) return false;
  D3DSURFACE_DESC description{};
  if (!CheckCall(texture_->GetLevelDesc(0, &description))) return false;
  // Cleared at the start of each lock, because a value left from an earlier read-only lock would
  // make Unlock drop the caller's changes.
  readOnlyLock_ = false;
  if (HasFlag(kTexRenderTarget)) return LockRenderTarget(description, pixels, pitch);

  DWORD flags = 0;
  switch (mode) {
    case kLockReadWrite:
      break;
    case kLockReadOnly:
      flags = D3DLOCK_READONLY;
      readOnlyLock_ = true;
      break;
    case kLockDiscard:
      flags = HasFlag(kTexDynamic) ? D3DLOCK_DISCARD : 0;
      break;
    default:
      return false;
  }
  D3DLOCKED_RECT locked{};
  if (!CheckCall(texture_->LockRect(0, &locked, nullptr, flags))) return false;
  // The caller gets the level's own memory, which stays locked until Unlock. The pitch is handed
  // out in pixels, hence the division by 4 bytes.
  if (description.Format == D3DFMT_A8R8G8B8) {
    *pixels = static_cast<uint32_t*>(locked.pBits);
    *pitch = locked.Pitch / 4;
    return true;
  }
  const bool extracted = LockThroughBuffer(description, locked, mode == kLockDiscard, pixels, pitch);
  // The level need not stay locked while the caller works on the buffer. It must in fact be free
  // by then, since Unlock locks it again through Upload.
  CheckCall(texture_->UnlockRect(0));
  return extracted;
}

void TDxTextureData::Unlock() {
  // The order of the tests matters. A buffer means the underlying surface is already unlocked,
  // even if a read-back surface exists, and a read-back surface means the lock was taken on it and
  // not on the texture.
  if (conversionBuffer_) {
    if (texture_ && !readOnlyLock_) {
      D3DSURFACE_DESC description{};
      CheckCall(texture_->GetLevelDesc(0, &description));
      // The buffer has the full size of the level, so no edge is repeated on the way back.
      Upload(static_cast<int>(description.Width), static_cast<int>(description.Height), conversionBuffer_.get());
    }
    conversionBuffer_.reset();
  } else if (readBackSurface_) {
    CheckCall(readBackSurface_->UnlockRect());
  } else if (texture_) {
    CheckCall(texture_->UnlockRect(0));
  }
}

void TDxTextureData::Clear() {
  if (!texture_ || HasFlag(kTexRenderTarget)) return;
  TRendererLock lock;
  if (IsLoaderAborting()) return;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!Lock(&pixels, &pitch, kLockDiscard)) {
    DebugLog("TDxTextureData::Clear failed to lock");
    return;
  }
  for (int y = 0; y < GetImageHeight(); ++y) {
    std::memset(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), 0,
                static_cast<size_t>(GetImageWidth()) * 4);
  }
  Unlock();
}

bool TDxTextureData::CopyTo(int x, int y, const TRect* rect, const std::shared_ptr<TSurfaceTexture>& destination) {
  if (!destination) return false;
  TRendererLock lock;
  if (IsLoaderAborting()) return false;
  uint32_t* source = nullptr;
  int sourcePitch = 0;
  // Read-only, so that unlocking the source does not convert and upload pixels nobody changed.
  if (!Lock(&source, &sourcePitch, kLockReadOnly)) return false;
  uint32_t* target = nullptr;
  int targetPitch = 0;
  // Read-write and not discard, because destination pixels outside the copied area have to
  // survive.
  const bool locked = destination->Lock(&target, &targetPitch, kLockReadWrite);
  bool whole = false;
  if (locked) {
    const auto [width, height] = GetImageSize();
    const TRect area = rect ? *rect : TRect(0, 0, width, height);
    // Source pixel (px, py) lands on (px + dx, py + dy); both images bound what is copied.
    const int dx = x - area.left;
    const int dy = y - area.top;
    // Copying (0, 0, 50, 50) to x = -10 gives dx = -10, so the left edge moves to 10 and lands on
    // destination column 0. The 40 columns left differ from the requested area, and the result is
    // false.
    const TRect copied(std::max({area.left, 0, -dx}), std::max({area.top, 0, -dy}),
                       std::min({area.right, width, destination->GetWidth() - dx}),
                       std::min({area.bottom, height, destination->GetHeight() - dy}));
    // When the area misses an image entirely, left can exceed right. The test keeps that negative
    // width from turning into a huge byte count.
    for (int py = copied.top; py < copied.bottom && copied.left < copied.right; ++py) {
      std::memcpy(target + static_cast<ptrdiff_t>(py + dy) * targetPitch + copied.left + dx,
                  source + static_cast<ptrdiff_t>(py) * sourcePitch + copied.left,
                  static_cast<size_t>(copied.Width()) * 4);
    }
    destination->Unlock();
    whole = copied == area;
  }
  Unlock();
  return whole;
}

void TDxTextureData::Restore() {
  if (GetName().NotEmpty() && !HasFlag(kTexKeepPixels)) return;
  if (!texture_ && !Create(GetImageWidth(), GetImageHeight(), true)) {
    DebugLog(TString::Format("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", GetImageWidth(),
                             GetImageHeight(), GetAllocatedWidth(), GetAllocatedHeight()));
    if (TRendererImpl* backEnd = TRendererImpl::GetInstance()) backEnd->SetOption("failure", "texture:create");
    return;
  }
  const TPixelBuffer& kept = GetKeptPixels();
  // Create also succeeds without a texture while the device is lost, so the pointer is tested
  // again before the upload. A texture with no kept pixels stays as Create cleared it.
  if (texture_ && HasFlag(kTexKeepPixels) && !kept.IsEmpty()) {
    TRendererLock lock;
    UploadPixels(texture_, kept.Width(), kept.Height(), HasFlag(kTexAlpha), HasFlag(kTexDynamic), kept.Data());
  }
}

void TDxTextureData::PreLoad() {
  // Asks Direct3D to bring a managed texture into video memory now, ahead of the first draw that
  // uses it.
  if (texture_) texture_->PreLoad();
}

}  // namespace TS50
