#include "sys/video/software/raster/banded_rasteriser.h"

#include <algorithm>
#include <cmath>

#include "sys/video/primitive_counts.h"
#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/primitive_assembly.h"
#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

namespace {

// A batch this large starts drawing even before the scene ends, which bounds the memory it holds.
constexpr std::uint64_t kMaxBatchPrimitives = std::uint64_t{1} << 18;

// Bands numbered with 16 bits.
constexpr int kMaxBands = 65535;

std::uint32_t VertexAt(const std::uint32_t* indices, std::uint32_t position) {
  return indices != nullptr ? indices[position] : position;
}

// The vertex positions of primitive k; returns how many (1 to 3).
int PrimitiveVertices(D3DPRIMITIVETYPE type, std::uint32_t k, std::uint32_t positions[3]) {
  switch (type) {
    case D3DPT_POINTLIST:
      positions[0] = k;
      return 1;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
      LineAt(type, k, &positions[0], &positions[1]);
      return 2;
    default: {
      const TriangleVertices tri = TriangleAt(type, k);
      std::copy(tri.v, tri.v + 3, positions);
      return 3;
    }
  }
}

}  // namespace

int ResolveRasterThreads(unsigned requested, unsigned limit) {
  unsigned threads = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  if (limit != 0) threads = std::min(threads, limit);
  return static_cast<int>(std::min(threads, 256u));
}

BandedRasteriser::BandedRasteriser(int threads, int bandHeight) : bandHeight_(std::max(1, bandHeight)) {
  for (int i = 0; i < threads; ++i) workers_.emplace_back(&BandedRasteriser::WorkerLoop, this);
}

BandedRasteriser::~BandedRasteriser() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BandedRasteriser::Submit(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                              std::vector<ScreenVertex>* vertices, std::vector<Varyings>* varyings,
                              const std::uint32_t* indices) {
  const PixelRect& clip = draw.raster.clip;
  if (clip.IsEmpty() || primitiveCount == 0) return;
  if (recording_.used == recording_.commands.size()) recording_.commands.emplace_back();
  Command& command = recording_.commands[recording_.used];
  command.draw = draw;
  command.type = type;
  command.primitiveCount = primitiveCount;
  command.vertices.swap(*vertices);
  command.varyings.swap(*varyings);
  if (indices != nullptr) {
    const std::uint64_t indexCount = VerticesForPrimitives(type, primitiveCount);
    command.indices.assign(indices, indices + indexCount);
  } else {
    command.indices.clear();
  }
  const std::uint32_t* commandIndices = indices != nullptr ? command.indices.data() : nullptr;

  // The rows a primitive may touch, from its vertices with a row to spare on each side for snapping and
  // the fill rules; a primitive with an invalid vertex is drawn nowhere, as on one thread.
  const int bandCount = std::min(kMaxBands, (clip.bottom + bandHeight_ - 1) / bandHeight_);
  const DWORD fillMode = draw.raster.fillMode;
  command.bandStart.assign(static_cast<std::size_t>(bandCount) + 1, 0);
  command.firstBand.assign(primitiveCount, 0);
  std::vector<std::uint32_t>& start = command.bandStart;
  const bool triangles = type != D3DPT_POINTLIST && type != D3DPT_LINELIST && type != D3DPT_LINESTRIP;
  auto bandsOf = [&](std::uint32_t k, int* first, int* last) {
    std::uint32_t positions[3];
    const int n = PrimitiveVertices(type, k, positions);
    double top = 0.0, bottom = 0.0;
    for (int i = 0; i < n; ++i) {
      const ScreenVertex& v = command.vertices[VertexAt(commandIndices, positions[i])];
      if (!v.valid) return false;
      top = i == 0 ? v.y : std::min(top, v.y);
      bottom = i == 0 ? v.y : std::max(bottom, v.y);
    }
    std::int64_t rowTop, rowBottom;
    if (triangles && fillMode == D3DFILL_SOLID) {
      // The rows of the triangle's bounds exactly as its setup finds them, so its first band draws it.
      rowTop = CeilDiv(SnapToSubPixel(top), kSubPixelOne);
      rowBottom = FloorDiv(SnapToSubPixel(bottom), kSubPixelOne);
    } else {
      // Lines, points and outlines: a row to spare on each side for rounding and the last pixel.
      rowTop = static_cast<std::int64_t>(std::floor(top)) - 1;
      rowBottom = static_cast<std::int64_t>(std::ceil(bottom)) + 1;
    }
    rowTop = std::max<std::int64_t>(rowTop, clip.top);
    rowBottom = std::min<std::int64_t>(rowBottom, clip.bottom - 1);
    if (rowTop > rowBottom) return false;
    *first = static_cast<int>(rowTop) / bandHeight_;
    *last = std::min(bandCount - 1, static_cast<int>(rowBottom) / bandHeight_);
    return *first <= *last;
  };
  // Counting pass, then the bins filled in primitive order.
  for (std::uint32_t k = 0; k < primitiveCount; ++k) {
    int first, last;
    if (!bandsOf(k, &first, &last)) continue;
    command.firstBand[k] = static_cast<std::uint16_t>(first);
    for (int band = first; band <= last; ++band) ++start[band + 1];
  }
  for (int band = 0; band < bandCount; ++band) start[band + 1] += start[band];
  command.binned.resize(start[bandCount]);
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t k = 0; k < primitiveCount; ++k) {
    int first, last;
    if (!bandsOf(k, &first, &last)) continue;
    for (int band = first; band <= last; ++band) command.binned[fill[band]++] = k;
  }
  ++recording_.used;
  recording_.bandCount = std::max(recording_.bandCount, bandCount);
  recording_.primitives += primitiveCount;
  if (recording_.primitives >= kMaxBatchPrimitives) Start();
}

void BandedRasteriser::AddStatistics(const RasterStatistics& drawn) {
  statistics_.fastRectangles += drawn.fastRectangles;
  statistics_.fastTriangles += drawn.fastTriangles;
  statistics_.generalTriangles += drawn.generalTriangles;
}

void BandedRasteriser::WaitForFlight(std::unique_lock<std::mutex>& lock) {
  done_.wait(lock, [&] { return !flying_ || (finishedBands_ == flight_.bandCount && busyWorkers_ == 0); });
  if (!flying_) return;
  flying_ = false;
  for (const RasterStatistics& band : bandStatistics_) AddStatistics(band);
}

void BandedRasteriser::Start() {
  if (recording_.used == 0) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForFlight(lock);
    std::swap(recording_, flight_);
    recording_.used = 0;
    recording_.bandCount = 0;
    recording_.primitives = 0;
    bandStatistics_.assign(static_cast<std::size_t>(flight_.bandCount), RasterStatistics{});
    finishedBands_ = 0;
    nextBand_.store(0);
    flying_ = true;
    ++generation_;
  }
  work_.notify_all();
}

void BandedRasteriser::Finish() {
  Start();
  std::unique_lock<std::mutex> lock(mutex_);
  WaitForFlight(lock);
}

void BandedRasteriser::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::uint64_t seen = 0;
  while (true) {
    work_.wait(lock, [&] { return stopping_ || (flying_ && generation_ != seen); });
    if (stopping_) return;
    seen = generation_;
    ++busyWorkers_;
    lock.unlock();
    int drawn = 0;
    for (int band = nextBand_.fetch_add(1); band < flight_.bandCount; band = nextBand_.fetch_add(1)) {
      DrawBand(flight_, band, &bandStatistics_[band]);
      ++drawn;
    }
    lock.lock();
    finishedBands_ += drawn;
    --busyWorkers_;
    if (finishedBands_ == flight_.bandCount && busyWorkers_ == 0) done_.notify_all();
  }
}

void BandedRasteriser::DrawBand(const Batch& batch, int band, RasterStatistics* statistics) const {
  const int top = band * bandHeight_;
  const int bottom = top + bandHeight_;
  for (std::size_t i = 0; i < batch.used; ++i) {
    const Command& command = batch.commands[i];
    if (band + 1 >= static_cast<int>(command.bandStart.size())) continue;
    PrimitiveSubset subset;
    subset.primitives = command.binned.data() + command.bandStart[band];
    subset.count = command.bandStart[band + 1] - command.bandStart[band];
    if (subset.count == 0) continue;
    subset.firstBand = command.firstBand.data();
    subset.band = static_cast<std::uint16_t>(band);
    DrawSetup draw = command.draw;
    draw.raster.clip = Intersect(draw.raster.clip, PixelRect{draw.raster.clip.left, top, draw.raster.clip.right, bottom});
    DrawPrimitives(draw, command.type, command.primitiveCount, command.vertices.data(),
                   command.indices.empty() ? nullptr : command.indices.data(), statistics, &subset,
                   command.varyings.empty() ? nullptr : command.varyings.data());
  }
}

}  // namespace TS50::video
