/*
 * Gives texture kinds the shared steps of saving: a path check, then encoding as JPEG or PNG, with
 * refusals logged through one helper. By default a texture is its own current frame.
 */
#include "core/render/texture.h"

#include "core/base/log.h"
#include "core/render/image_codecs.h"

namespace TS50 {
namespace {

// Matches anywhere in the path, so "a.jpg.png" is written as JPEG.
bool IsJpegFile(const TString& path) { return path.Find(".jpg") >= 0; }

}  // namespace

std::shared_ptr<TTexture> TTexture::GetCurrentFrame() { return std::static_pointer_cast<TTexture>(GetPtr()); }

bool TTexture::AcceptsSaveFile(const TString& path) {
  if (IsJpegFile(path) || path.Find(".png") >= 0) return true;
  return RefuseSave(path, "TSurfaceTexture::Save only supports .jpg and .png files");
}

bool TTexture::RefuseSave(const TString& path, const char* reason) {
  DebugLog(TString::Format("%s: %s is not saved as %s", reason, GetName(), path));
  return false;
}

bool TTexture::WriteSaveFile(const TString& path, float quality, const uint32_t* pixels, int width, int height,
                             int rowBytes) {
  const bool saved = IsJpegFile(path) ? SaveJpeg(path, quality, width, height, rowBytes, pixels)
                                      : SavePng(path, pixels, width, height, rowBytes);
  // RefuseSave returns false, so a failed write is both logged and reported.
  return saved || RefuseSave(path, "the file cannot be written");
}

}  // namespace TS50
