// A texture atlas of 500 images of mixed sizes (8 to 96 pixels a side), read from memory files: the
// whole build (PNG decoding of every source, page sizing and packing, copies onto the pages, proxies),
// the packer's part of it (page sizing and packing of the same sizes alone), and the page fill ratio
// (image area over page area). The peer is libpng's simplified reader decoding the same 500 images,
// the floor under any build that has to decode its sources.
#include <png.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_renderer.h"
#include "bench/median_reporter.h"
#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/graphics2d/rect_packer.h"
#include "core/graphics2d/texture_atlas.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/surface_texture.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"

namespace {

using namespace TS50;

// Feeds one fixed set of generated PNGs to three timed loops and prints their medians side by
// side. main fills gImages once and registers each image's bytes under its name, and the loops
// then only read it: BM_AtlasBuild asks for the images by name, BM_PackOnly uses just their sizes,
// and BM_LibpngDecode reads the bytes directly. BM_AtlasBuild also leaves its page figures in
// gFill, which main prints after the run. The images must be registered, and the renderer and
// asset manager set up, before the benchmarks start.
constexpr int kImages = 500;

struct TImage {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint8_t> png;
};

std::vector<TImage> gImages;

// Sprite-like images: a gradient with noise, so zlib has real work.
std::vector<TImage> MakeImages() {
  // A fixed seed repeats the same sizes and pixels on every run; the distributions' results may
  // still differ between standard libraries.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> side(8, 96);
  std::uniform_int_distribution<int> noise(0, 15);
  std::vector<TImage> images;
  for (int i = 0; i < kImages; ++i) {
    TImage image;
    image.name = "atlas/img" + std::to_string(i) + ".png";
    image.width = side(random);
    image.height = side(random);
    std::vector<uint8_t> rgba(static_cast<size_t>(image.width * image.height * 4));
    // The sum wraps at 256: p = 100 with noise 7 gives 307, stored as 51. One channel steps by 12
    // from a pixel to the next, apart from the noise.
    for (size_t p = 0; p < rgba.size(); ++p) rgba[p] = static_cast<uint8_t>(p * 3 + static_cast<size_t>(noise(random)));
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    info.width = static_cast<png_uint_32>(image.width);
    info.height = static_cast<png_uint_32>(image.height);
    info.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng reports the bytes needed in size; the second call writes them and
    // sets size to what it used, to which the vector is then trimmed. Row stride 0 means rows
    // packed without gaps.
    png_image_write_to_memory(&info, nullptr, &size, 0, rgba.data(), 0, nullptr);
    image.png.resize(size);
    png_image_write_to_memory(&info, image.png.data(), &size, 0, rgba.data(), 0, nullptr);
    image.png.resize(size);
    images.push_back(std::move(image));
  }
  return images;
}

struct TFill {
  double imageArea = 0, pageArea = 0;
  size_t pages = 0;
};
// Holds the last finished build's figures, since each iteration resets it before adding up.
TFill gFill;

void BM_AtlasBuild(benchmark::State& state) {
  for (auto _ : state) {
    auto atlas = TTextureAtlas::Create("");
    for (const TImage& image : gImages) atlas->AddFile(image.name.c_str());
    atlas->Load(true);
    if (atlas->GetLoadState() != TAssetLoadState::kLoaded) {
      state.SkipWithError("the build failed");
      return;
    }
    // Adding up the areas and tearing down stay off the clock.
    state.PauseTiming();
    gFill = {};
    for (const auto& page : atlas->GetPages()) gFill.pageArea += double(page->GetWidth()) * page->GetHeight();
    for (const TImage& image : gImages) gFill.imageArea += double(image.width) * image.height;
    gFill.pages = atlas->GetPages().size();
    atlas.reset();
    TAssetManager::GetInstance()->Update();  // the sources go, so every build decodes them again
    state.ResumeTiming();
  }
}

void BM_PackOnly(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<TImageInfo>> owned;
    std::vector<TImageInfo*> infos;
    for (const TImage& image : gImages) {
      owned.push_back(std::make_unique<TImageInfo>());
      owned.back()->width = image.width;
      owned.back()->height = image.height;
      infos.push_back(owned.back().get());
    }
    while (!infos.empty()) {
      // Each page takes its images from the front of infos, so the first placed entries are
      // dropped and the rest go to the next page. The loop ends only if pages keep placing at
      // least one. owned keeps the objects alive, as infos holds bare pointers.
      const TPagePacking page = PackPage(infos, TTexture::GetMaxSize(), [] { return false; });
      infos.erase(infos.begin(), infos.begin() + page.placed);
    }
    benchmark::DoNotOptimize(owned.data());
  }
}

void BM_LibpngDecode(benchmark::State& state) {
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    for (const TImage& image : gImages) {
      png_image info{};
      info.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&info, image.png.data(), image.png.size())) {
        state.SkipWithError(info.message);
        return;
      }
      // Set after the header is read, which fills in info, and before PNG_IMAGE_SIZE, which
      // depends on it: at four bytes a pixel, 96 x 96 needs 36864.
      info.format = PNG_FORMAT_BGRA;
      pixels.resize(PNG_IMAGE_SIZE(info));
      png_image_finish_read(&info, nullptr, pixels.data(), 0, nullptr);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
}

BENCHMARK(BM_AtlasBuild)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackOnly)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecode)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  gImages = MakeImages();
  for (const TImage& image : gImages)
    RegisterMemoryFile(image.name.c_str(), image.png.data(), static_cast<unsigned>(image.png.size()));

  // Optionals let main end both lifetimes by hand: the manager goes first, then the renderer it
  // was created after.
  std::optional<TBenchRenderer> view(std::in_place, 64, 64);
  std::optional<TAssetManager> manager(std::in_place);
  manager->Update();
  RegisterTextureKinds();

  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  manager.reset();
  view.reset();

  const double build = reporter.MedianSeconds("BM_AtlasBuild");
  const double pack = reporter.MedianSeconds("BM_PackOnly");
  const double decode = reporter.MedianSeconds("BM_LibpngDecode");
  // A zero median counts as not measured; leaving here also keeps build and decode from being zero
  // divisors below.
  if (build == 0.0 || pack == 0.0 || decode == 0.0) {
    std::printf("Atlas of %d images: not measured\n", kImages);
    return 0;
  }
  std::printf("Atlas of %d images: build %.2f ms, packer %.2f ms (%.1f%% of the build), %zu page(s) filled %.1f%%; "
              "libpng decoding the same images %.2f ms, build / decoding %.2f\n",
              kImages, build * 1e3, pack * 1e3, 100.0 * pack / build, gFill.pages,
              100.0 * gFill.imageArea / gFill.pageArea, decode * 1e3, build / decode);
  return 0;
}
