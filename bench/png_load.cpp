// Decoding one PNG file through the SDK's glue (libpng's low-level reader fed from the file layer)
// against libpng's own simplified reader on the same file, both to 32-bit B, G, R, A pixels.
// Target: the glue within 1.1 times the simplified reader's time.
#include <png.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "core/render/image_codecs.h"

namespace {

// Times two ways of decoding the same generated PNG and prints the ratio of their medians. main
// writes the picture into a new temporary folder and leaves its path in gPath, which both
// benchmarks read, so the file must exist before they run. Their times come back through the
// reporter, and the folder is deleted once the runs are over.
constexpr int kSide = 1024;

// A photograph-like RGBA image: smooth gradients with noise, so the filters and zlib have real work.
bool WriteImage(const std::string& path) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
  // The fixed seed repeats the same noise on every run, so successive timings decode the same
  // picture.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t* pixel = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
      // At x = 1023 the gradient is 255 and noise can lift it to 261; unclamped, the cast would
      // wrap that to 5.
      pixel[0] = static_cast<uint8_t>(std::clamp(x / 4 + noise(random), 0, 255));
      pixel[1] = static_cast<uint8_t>(std::clamp(y / 4 + noise(random), 0, 255));
      pixel[2] = static_cast<uint8_t>(std::clamp((x + y) / 8 + noise(random), 0, 255));
      pixel[3] = static_cast<uint8_t>(std::clamp(255 - x / 8 + noise(random), 0, 255));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::string gPath;

void BM_GlueLoadPng(benchmark::State& state) {
  const TS50::TString name(("::" + gPath).c_str());
  for (auto _ : state) {
    // Declared inside the loop so that each iteration pays for its own pixel storage, as the
    // vector does in the other benchmark.
    TS50::TPixelBuffer pixels;
    bool transparency = false;
    if (!TS50::LoadPng(name, &pixels, &transparency)) {
      state.SkipWithError("LoadPng failed");
      return;
    }
    benchmark::DoNotOptimize(pixels.Data());
  }
}

void BM_LibpngSimplified(benchmark::State& state) {
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, gPath.c_str())) {
      state.SkipWithError(image.message);
      return;
    }
    image.format = PNG_FORMAT_BGRA;
    // The size follows from the format, so the format is set first: 1024 x 1024 x 4 bytes here.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      state.SkipWithError(image.message);
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(BM_GlueLoadPng)->MinTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSimplified)->MinTime(0.2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "png_load_XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so folder holds the real name afterwards.
  if (!mkdtemp(folder.data())) return 1;
  gPath = folder + "/image.png";
  if (!WriteImage(gPath)) {
    std::printf("could not write %s\n", gPath.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);

  const double glue = reporter.MedianSeconds("BM_GlueLoadPng");
  const double simplified = reporter.MedianSeconds("BM_LibpngSimplified");
  // A median is 0 when a benchmark was filtered out or failed, and dividing by it would print a
  // meaningless ratio.
  if (glue == 0.0 || simplified == 0.0) {
    std::printf("PNG %dx%d: not measured\n", kSide, kSide);
    return 0;
  }
  std::printf("PNG %dx%d: glue %.2f ms, libpng simplified reader %.2f ms, ratio %.3f (target at most 1.1)\n", kSide,
              kSide, glue * 1e3, simplified * 1e3, glue / simplified);
  return 0;
}
