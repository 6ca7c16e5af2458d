// Loading an image file into texture data: the name's options, the decoder chosen by the file's
// extension, the alpha mask, the size limit, then the device texture and the upload.
#include <algorithm>
#include <utility>

#include "core/base/file.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/image_codecs.h"
#include "core/render/texture_data.h"
#include "core/render/texture_names.h"

namespace TS50 {

namespace {

void ApplyNameOptions(TTextureData& data, const TTextureNameOptions& options) {
  if (options.slow) data.SetFlag(kTexSlow, true);
  if (options.noRotate) data.SetState(kTexNoRotate, true);
  if (options.noAlpha) {
    data.SetFlag(kTexAlpha, false);
    data.SetFlag(kTexAlphaFromFile, false);
  } else if (options.alpha) {
    data.SetFlag(kTexAlpha, true);
    data.SetFlag(kTexAlphaFromFile, false);
  }
  if (options.mipmap) data.SetFlag(kTexMipmap, true);
  if (options.maskName.NotEmpty()) {
    data.SetFlag(kTexAlpha, true);
    data.SetFlag(kTexAlphaFromFile, false);
  }
}

// A mask decodes as PNG or JPEG; a file of any other kind gives no pixels (and so no merge).
bool DecodeMask(const TString& maskFile, TPixelBuffer* mask) {
  bool transparency = false;
  if (maskFile.Find(".png") >= 0) return LoadPng(maskFile, mask, &transparency);
  if (maskFile.Find(".jpg") >= 0) return LoadJpeg(maskFile, mask);
  mask->Reset();
  return true;
}

// Each pixel's alpha becomes the mask pixel's red, over the rows and columns both images have.
void MergeMask(TPixelBuffer& image, const TPixelBuffer& mask, const TString& name, const TString& maskName) {
  if (mask.Width() != image.Width() || mask.Height() != image.Height()) {
    DebugLog(TString::Format("ERROR: Attempting to merge two textures that don't have identical dimensions! [%s][%s]",
                             name, maskName));
  }
  const int rows = std::min(image.Height(), mask.Height());
  const int columns = std::min(image.Width(), mask.Width());
  for (int y = 0; y < rows; ++y) {
    uint32_t* pixel = image.Row(y);
    const uint32_t* maskPixel = mask.Row(y);
    for (int x = 0; x < columns; ++x) pixel[x] = (pixel[x] & 0x00FFFFFFu) | (maskPixel[x] & 0x00FF0000u) << 8;
  }
}

}  // namespace

bool TTextureData::LoadFile(const TString& name, const TString& maskName) {
  const TTextureNameOptions options = ParseTextureName(name);
  ApplyNameOptions(*this, options);
  TString mask = options.maskName.NotEmpty() ? options.maskName : maskName;

  const TString file = TTexture::FindFile(options.fileName);
  if (file.IsEmpty()) {
    DebugLog(TString::Format("Texture %s: no image file found", name));
    return false;
  }
  if (mask.NotEmpty()) {
    const TString maskFile = TTexture::FindFile(mask);
    if (maskFile.IsEmpty()) {
      DebugLog(TString::Format("Texture %s: mask %s not found", name, mask));
      return false;
    }
    mask = maskFile;
  }

  TPixelBuffer image;
  if (file.Find(".pvr") >= 0) {
    SetName(name);
    SetMaskName(mask);
    return LoadPvr(file, mask);
  } else if (file.Find(".png") >= 0) {
    bool transparency = false;
    if (!LoadPng(file, &image, &transparency)) return false;
    if (HasFlag(kTexAlphaFromFile)) SetFlag(kTexAlpha, transparency);
  } else if (file.Find(".jpg") >= 0) {
    if (mask.IsEmpty()) {
      const TString partner = file.Substring(0, file.Find(".jpg", kReverse)) + ".mask.png";
      if (FileExists(partner)) {
        mask = partner;
        if (!options.noAlpha) SetFlag(kTexAlpha, true);
      }
    }
    if (!LoadJpeg(file, &image)) return false;
  } else if (file.Find(".jp2") >= 0) {
    bool alpha = false;
    if (!LoadJpeg2000(file, &image, &alpha)) return false;
    if (HasFlag(kTexAlphaFromFile)) SetFlag(kTexAlpha, alpha);
    // Decoding is slow: the texture comes back from its pixels after a device reset.
    SetFlag(kTexKeepPixels, true);
  } else {
    DebugLog(TString::Format("Texture %s: unsupported image file %s", name, file));
    return false;
  }

  if (mask.NotEmpty()) {
    TPixelBuffer maskPixels;
    if (!DecodeMask(mask, &maskPixels)) return false;
    MergeMask(image, maskPixels, name, maskName);
  }

  const int width = image.Width();
  const int height = image.Height();
  if ((width > TTexture::GetMaxSize() || height > TTexture::GetMaxSize()) && !HasFlag(kTexSlow)) {
    if (!GetSettingBool("autoslow")) {
      DebugLog(TString::Format("Texture %s is %dx%d, larger than %d", name, width, height, TTexture::GetMaxSize()));
      return false;
    }
    // Kept in memory for the atlas, never drawn directly.
    SetFlag(kTexSlow, true);
  }

  SetName(name);
  SetMaskName(mask);
  if (Create(width, height, false)) Upload(width, height, image.Data());
  SetImageSize(width, height);
  if (HasFlag(kTexKeepPixels)) SetKeptPixels(std::move(image));
  return true;
}

}  // namespace TS50
