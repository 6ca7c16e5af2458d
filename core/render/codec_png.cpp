// PNG reading and writing through libpng, fed from and written to the file layer. Each call owns
// its libpng structures and its jump target, so calls on different threads never meet.
#include <png.h>

#include <csetjmp>
#include <vector>

#include "core/base/file.h"
#include "core/base/log.h"
#include "core/render/image_codecs.h"

namespace TS50 {

namespace {

constexpr double kScreenGamma = 2.2;
constexpr int kSignatureBytes = 8;

// One call's libpng state, released when the call returns however it ends. libpng's errors jump
// back into the function that set the jump target, so nothing with a destructor may live between
// that target and libpng: the state lives here, in the caller's frame.
class TPngCall {
 public:
  TPngCall(const TString& fileName, TFileMode mode) : fileName_(fileName), file_(FileOpen(fileName, mode)) {}
  ~TPngCall() {
    if (writing_) {
      png_destroy_write_struct(&png_, &info_);
    } else if (png_) {
      png_destroy_read_struct(&png_, &info_, nullptr);
    }
    FileClose(file_);
  }
  TPngCall(const TPngCall&) = delete;
  TPngCall& operator=(const TPngCall&) = delete;

  bool CreateReader();
  bool CreateWriter();

  const TString& FileName() const { return fileName_; }
  TFile* File() const { return file_; }
  png_structp Png() const { return png_; }
  png_infop Info() const { return info_; }

 private:
  TString fileName_;
  TFile* file_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool writing_ = false;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  const auto* call = static_cast<const TPngCall*>(png_get_error_ptr(png));
  DebugLog(TString::Format("PNG error in %s: %s", call->FileName(), message));
  png_longjmp(png, 1);
}

// Warnings (unknown profiles, odd chunks) do not stop decoding and would only fill the log.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromFile(png_structp png, png_bytep data, size_t length) {
  const auto* call = static_cast<const TPngCall*>(png_get_io_ptr(png));
  if (FileRead(call->File(), data, static_cast<unsigned>(length)) != length) png_error(png, "file ended early");
}

void WriteToFile(png_structp png, png_bytep data, size_t length) {
  const auto* call = static_cast<const TPngCall*>(png_get_io_ptr(png));
  if (FileWrite(call->File(), data, static_cast<unsigned>(length)) != length) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

bool TPngCall::CreateReader() {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnPngError, OnPngWarning);
  info_ = png_ ? png_create_info_struct(png_) : nullptr;
  if (!info_) return false;
  png_set_read_fn(png_, this, ReadFromFile);
  return true;
}

bool TPngCall::CreateWriter() {
  writing_ = true;
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnPngError, OnPngWarning);
  info_ = png_ ? png_create_info_struct(png_) : nullptr;
  if (!info_) return false;
  png_set_write_fn(png_, this, WriteToFile, FlushNothing);
  return true;
}

// The decode proper, under the jump target; false when libpng reported an error. rows is the
// caller's, so that it outlives a jump.
bool DecodePng(TPngCall& call, TPixelBuffer* pixels, bool* hasTransparency, std::vector<png_bytep>& rows) {
  png_structp png = call.Png();
  png_infop info = call.Info();
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_sig_bytes(png, kSignatureBytes);
  png_set_user_limits(png, TPixelBuffer::kMaxSide, TPixelBuffer::kMaxSide);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Ignored by libpng once a tRNS chunk has become an alpha channel.
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  double fileGamma = 0.0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, kScreenGamma, fileGamma);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // Whatever the colour type, pixels that came with alpha values are transparent where they say
  // so; a grey or RGB image's tRNS colour key counts like a palette's.
  *hasTransparency = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row layout");
  if (!pixels->Allocate(static_cast<int>(width), static_cast<int>(height))) png_error(png, "image too large");
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels->Row(static_cast<int>(y)));
  png_read_image(png, rows.data());
  return true;
}

bool EncodePng(TPngCall& call, const uint32_t* pixels, int width, int height, int rowBytes) {
  png_structp png = call.Png();
  png_infop info = call.Info();
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(bytes + static_cast<size_t>(y) * static_cast<size_t>(rowBytes)));
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool LoadPng(const TString& fileName, TPixelBuffer* pixels, bool* hasTransparency) {
  pixels->Reset();
  *hasTransparency = false;
  TPngCall call(fileName, kFileRead);
  if (!call.File()) return false;
  png_byte signature[kSignatureBytes] = {};
  if (FileRead(call.File(), signature, kSignatureBytes) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    DebugLog(TString::Format("LoadPng: %s is not a PNG file", fileName));
    return false;
  }
  if (!call.CreateReader()) return false;
  std::vector<png_bytep> rows;
  if (DecodePng(call, pixels, hasTransparency, rows)) return true;
  pixels->Reset();
  *hasTransparency = false;
  return false;
}

bool SavePng(const TString& fileName, const uint32_t* pixels, int width, int height, int rowBytes) {
  if (!pixels || !TPixelBuffer::IsAllowedSize(width, height) || rowBytes < width * 4) {
    DebugLog(TString::Format("SavePng: cannot save a %dx%d image to %s", width, height, fileName));
    return false;
  }
  TPngCall call(fileName, kFileWrite);
  if (!call.File() || !call.CreateWriter()) return false;
  return EncodePng(call, pixels, width, height, rowBytes);
}

}  // namespace TS50
