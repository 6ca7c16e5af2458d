// JPEG reading and writing through libjpeg(-turbo), fed from and written to the file layer. The
// library's extended colour spaces give and take the pixels' own byte order (B, G, R, A), so rows
// go to and from the library unconverted.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE and size_t without including them

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, whose types its macros use

#include "core/base/file.h"
#include "core/base/log.h"
#include "core/render/image_codecs.h"

namespace TS50 {

namespace {

constexpr size_t kIoBufferBytes = 4096;
constexpr long kMaxLibraryMemory = 16 * 1024 * 1024;

// The standard error manager, with messages going to the debug log and fatal errors jumping back
// to the call instead of ending the process.
struct TJpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void LogJpegMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  DebugLog(TString::Format("%s", text));
}

[[noreturn]] void LeaveOnJpegError(j_common_ptr info) {
  (*info->err->output_message)(info);
  longjmp(reinterpret_cast<TJpegErrors*>(info->err)->jump, 1);
}

jpeg_error_mgr* InstallErrors(TJpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
  manager->output_message = LogJpegMessage;
  manager->error_exit = LeaveOnJpegError;
  return manager;
}

// Reading from a file: a small buffer from the library's pool, refilled on demand.
struct TJpegSource {
  jpeg_source_mgr manager;
  TFile* file;
  JOCTET* buffer;
  bool atStart;
};

void StartSource(j_decompress_ptr info) { reinterpret_cast<TJpegSource*>(info->src)->atStart = true; }

boolean RefillSource(j_decompress_ptr info) {
  auto* source = reinterpret_cast<TJpegSource*>(info->src);
  size_t count = FileRead(source->file, source->buffer, kIoBufferBytes);
  if (count == 0) {
    if (source->atStart) ERREXIT(info, JERR_INPUT_EMPTY);
    // The decoder completes a file that ends early from a fake end-of-image marker.
    WARNMS(info, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = count;
  source->atStart = false;
  return TRUE;
}

void SkipSource(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    RefillSource(info);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void EndSource(j_decompress_ptr) {}

void SetFileSource(j_decompress_ptr info, TFile* file) {
  auto* source = static_cast<TJpegSource*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(TJpegSource)));
  source->buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kIoBufferBytes));
  source->file = file;
  source->atStart = true;
  source->manager.init_source = StartSource;
  source->manager.fill_input_buffer = RefillSource;
  source->manager.skip_input_data = SkipSource;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = EndSource;
  source->manager.next_input_byte = nullptr;
  source->manager.bytes_in_buffer = 0;
  info->src = &source->manager;
}

// Writing to a file; a short write is remembered so that the save reports it.
struct TJpegDestination {
  jpeg_destination_mgr manager;
  TFile* file;
  JOCTET* buffer;
  bool failed;
};

void WriteOut(TJpegDestination* destination, size_t count) {
  if (count > 0 && FileWrite(destination->file, destination->buffer, static_cast<unsigned>(count)) != count) {
    destination->failed = true;
  }
}

void StartDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
  destination->buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kIoBufferBytes));
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kIoBufferBytes;
}

boolean FlushDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
  WriteOut(destination, kIoBufferBytes);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kIoBufferBytes;
  return TRUE;
}

void EndDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
  WriteOut(destination, kIoBufferBytes - destination->manager.free_in_buffer);
}

// One call's library state and file, released when the call returns however it ends. Errors jump
// back into the function that set the jump target, so nothing with a destructor may live between
// that target and the library: the state lives here, in the caller's frame.
struct TJpegReadCall {
  explicit TJpegReadCall(const TString& fileName) : file(FileOpen(fileName, kFileRead)) {}
  ~TJpegReadCall() {
    jpeg_destroy_decompress(&info);
    FileClose(file);
  }
  TJpegReadCall(const TJpegReadCall&) = delete;
  TJpegReadCall& operator=(const TJpegReadCall&) = delete;

  TFile* file;
  TJpegErrors errors{};
  jpeg_decompress_struct info{};
};

struct TJpegWriteCall {
  explicit TJpegWriteCall(const TString& fileName) : file(FileOpen(fileName, kFileWrite)) {}
  ~TJpegWriteCall() {
    jpeg_destroy_compress(&info);
    FileClose(file);
  }
  TJpegWriteCall(const TJpegWriteCall&) = delete;
  TJpegWriteCall& operator=(const TJpegWriteCall&) = delete;

  TFile* file;
  TJpegErrors errors{};
  TJpegDestination destination{};
  jpeg_compress_struct info{};
};

bool DecodeJpeg(TJpegReadCall& call, const TString& fileName, TPixelBuffer* pixels) {
  jpeg_decompress_struct& info = call.info;
  info.err = InstallErrors(call.errors);
  if (setjmp(call.errors.jump)) return false;

  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxLibraryMemory;
  SetFileSource(&info, call.file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  if (!pixels->Allocate(static_cast<int>(info.image_width), static_cast<int>(info.image_height))) {
    DebugLog(TString::Format("LoadJpeg: %s: cannot hold a %ux%u image", fileName, info.image_width, info.image_height));
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_components != 4 || info.output_width != info.image_width ||
      info.output_height != info.image_height) {
    DebugLog(TString::Format("LoadJpeg: %s: unexpected decoder output", fileName));
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels->Row(static_cast<int>(info.output_scanline)));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool EncodeJpeg(TJpegWriteCall& call, float quality, int width, int height, int rowBytes, const uint32_t* pixels) {
  jpeg_compress_struct& info = call.info;
  info.err = InstallErrors(call.errors);
  if (setjmp(call.errors.jump)) return false;

  jpeg_create_compress(&info);
  call.destination.file = call.file;
  call.destination.manager.init_destination = StartDestination;
  call.destination.manager.empty_output_buffer = FlushDestination;
  call.destination.manager.term_destination = EndDestination;
  info.dest = &call.destination.manager;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  // The library clamps the percentage itself; only a value that is no number must not reach the cast.
  jpeg_set_quality(&info, static_cast<int>(std::clamp(std::isnan(quality) ? 0.0f : quality, 0.0f, 1.0f) * 100.0f), TRUE);
  jpeg_start_compress(&info, TRUE);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bytes + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(rowBytes));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return !call.destination.failed;
}

}  // namespace

bool LoadJpeg(const TString& fileName, TPixelBuffer* pixels) {
  pixels->Reset();
  TJpegReadCall call(fileName);
  if (!call.file) return false;
  if (DecodeJpeg(call, fileName, pixels)) return true;
  pixels->Reset();
  return false;
}

bool SaveJpeg(const TString& fileName, float quality, int width, int height, int rowBytes, const uint32_t* pixels) {
  if (!pixels || !TPixelBuffer::IsAllowedSize(width, height) || rowBytes < width * 4) {
    DebugLog(TString::Format("SaveJpeg: cannot save a %dx%d image to %s", width, height, fileName));
    return false;
  }
  TJpegWriteCall call(fileName);
  if (!call.file) return false;
  return EncodeJpeg(call, quality, width, height, rowBytes, pixels);
}

}  // namespace TS50
