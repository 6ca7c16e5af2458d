/*
 * Turns recorded draws and clears into bands of pixels drawn by a pool of threads. The submitting
 * methods fill the next command of recording_ through Record, and Recorded counts it in, which may
 * start the batch. Start splits the work into runs, waits for the batch in flight, swaps the
 * recording with kept_ or flight_ and wakes the workers, which claim items from steps_ by atomic
 * counters. flying_, generation_ and busyWorkers_ change only under mutex_; recording_ has no
 * lock, so submitting, Start and Finish belong to one calling thread.
 */
#include "sys/video/software/raster/banded_rasteriser.h"

#include <pthread.h>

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
// A clear weighs as one primitive for this many of its pixels. Clears made outside any scene (a frame
// loop whose frames present nothing) are then drawn as they come, not all at once when the device ends.
constexpr std::uint64_t kClearPixelsPerPrimitive = 64;

// Bands numbered with 16 bits, one number left to mean none.
constexpr int kMaxBands = 65535;
// Real bands number 0 to 65534, so this value as a first band lies above each of them and the
// primitive matches none.
constexpr std::uint16_t kNoBand = 0xFFFF;

// Vertices transformed and primitives sorted into bands per work item: enough work to outweigh taking
// it, little enough to share among the workers.
constexpr std::uint32_t kVertexRun = 1024;
constexpr std::uint32_t kPrimitiveRun = 2048;

// Vertices of each primitive of a list whose primitives take consecutive vertices of their own; 0
// for strips and fans, which share them.
int VerticesOfListPrimitive(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST:
      return 1;
    case D3DPT_LINELIST:
      return 2;
    case D3DPT_TRIANGLELIST:
      return 3;
    default:
      return 0;
  }
}

// Calls in one state join while they hold fewer vertices than this together.
constexpr std::uint64_t kMaxJoinedVertices = std::uint64_t{1} << 20;

// Compares exactly, with no tolerance: a joined call or a dropped frame must leave the same
// pixels, so transforms that are merely close count as different.
bool SameTransform(const VertexTransform& a, const VertexTransform& b) {
  const D3DVIEWPORT9& u = a.viewport;
  const D3DVIEWPORT9& v = b.viewport;
  return std::equal(&a.matrix[0][0], &a.matrix[0][0] + 16, &b.matrix[0][0]) && a.texCoordSet == b.texCoordSet &&
         u.X == v.X && u.Y == v.Y && u.Width == v.Width && u.Height == v.Height && u.MinZ == v.MinZ && u.MaxZ == v.MaxZ;
}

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

// hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1. A request
// of 0 on 16 cores with a limit of 8 gives 8; a request of 1000 with no limit gives 256.
int ResolveRasterThreads(unsigned requested, unsigned limit) {
  unsigned threads = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  if (limit != 0) threads = std::min(threads, limit);
  return static_cast<int>(std::min(threads, 256u));
}

// The threads start in the body, after the members they use are built, and sleep on work_ until
// the first Start. Rows are divided by bandHeight_, hence its minimum of 1.
BandedRasteriser::BandedRasteriser(int threads, int bandHeight) : bandHeight_(std::max(1, bandHeight)) {
  for (int i = 0; i < threads; ++i) workers_.emplace_back(&BandedRasteriser::WorkerLoop, this);
}

BandedRasteriser::~BandedRasteriser() {
  // This comes first because a worker that sees stopping_ returns even when a batch is waiting.
  // The flag is then set under the lock, so that a worker about to sleep cannot miss the
  // notification.
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Prepares the next free command but does not count it in; Recorded does that once the caller has
// filled the rest. A slot may still hold an earlier batch's call, so the flags that choose its
// kind are reset here. The reference lasts only until the next Record, since growing the vector
// can move the commands.
BandedRasteriser::Command& BandedRasteriser::Record(const DrawSetup& draw, D3DPRIMITIVETYPE type,
                                                     std::uint32_t primitiveCount, const std::uint32_t* indices) {
  if (recording_.used == recording_.commands.size()) recording_.commands.emplace_back();
  Command& command = recording_.commands[recording_.used];
  command.draw = draw;
  command.type = type;
  command.primitiveCount = primitiveCount;
  // Rounds up so that a partial last band counts: 1080 rows in bands of 64 give (1080 + 63) / 64 =
  // 17.
  command.bandCount = std::min(kMaxBands, (draw.raster.clip.bottom + bandHeight_ - 1) / bandHeight_);
  command.hasIndices = indices != nullptr;
  if (indices != nullptr) command.indices.assign(indices, indices + VerticesForPrimitives(type, primitiveCount));
  command.untransformed = false;
  command.clear = false;
  if (recording_.used == 0) {
    recording_.wholeFrame = false;
    recording_.depthCleared = false;
    recording_.leadingClears = true;
  }
  return command;
}

// Must run after Record, which fills commands[0] even when this call is the batch's first, so the
// comparison of targets has something to read.
void BandedRasteriser::NoteDraw(const DrawSetup& draw) {
  recording_.leadingClears = false;
  // A call drawing with a depth buffer the leading clears left alone makes the picture depend on what
  // was there; so does a call onto another target.
  if ((draw.pixel.depth.values != nullptr && !recording_.depthCleared) ||
      !(draw.pixel.color == recording_.commands[0].draw.pixel.color)) {
    recording_.wholeFrame = false;
  }
}

// The command must be complete by now, because the batch may go to the workers here. Start swaps
// recording_ away, so the caller must not use the reference afterwards.
void BandedRasteriser::Recorded(Command& command) {
  ++recording_.used;
  recording_.bandCount = std::max(recording_.bandCount, command.bandCount);
  recording_.primitives += command.primitiveCount;
  if (recording_.primitives >= kMaxBatchPrimitives) Start();
}

void BandedRasteriser::SubmitClear(const DrawSetup& draw, const PixelRect& rect, bool clearColor, std::uint32_t value,
                                   bool clearDepth, float depth) {
  const PixelRect area = Intersect(rect, draw.raster.clip);
  if (area.IsEmpty() || (!clearColor && !clearDepth)) return;
  Command& command = Record(draw, D3DPT_POINTLIST, 0, nullptr);
  command.bandCount = std::min(kMaxBands, (area.bottom + bandHeight_ - 1) / bandHeight_);
  command.clear = true;
  command.clearRect = area;
  command.clearColor = clearColor;
  command.clearValue = value;
  command.clearDepth = clearDepth;
  command.clearDepthValue = depth;
  command.vertices.clear();
  command.varyings.clear();
  if (recording_.leadingClears) {
    const ColorTarget& color = draw.pixel.color;
    const DepthTarget& depths = draw.pixel.depth;
    if (!(color == recording_.commands[0].draw.pixel.color)) recording_.leadingClears = false;
    if (clearColor && area == PixelRect{0, 0, color.width, color.height}) recording_.wholeFrame = true;
    if (clearDepth && area == PixelRect{0, 0, depths.width, depths.height}) recording_.depthCleared = true;
  }
  // A 640 by 480 clear weighs 307200 / 64 = 4800, so the 55th such clear in a row passes the limit
  // of 262144 and starts the batch. A clear of fewer than 64 pixels weighs nothing.
  recording_.primitives += static_cast<std::uint64_t>(area.right - area.left) *
                           static_cast<std::uint64_t>(area.bottom - area.top) / kClearPixelsPerPrimitive;
  Recorded(command);
}

void BandedRasteriser::Submit(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                              std::vector<ScreenVertex>* vertices, std::vector<Varyings>* varyings,
                              const std::uint32_t* indices) {
  if (draw.raster.clip.IsEmpty() || primitiveCount == 0) return;
  Command& command = Record(draw, type, primitiveCount, indices);
  NoteDraw(draw);
  command.vertices.swap(*vertices);
  command.varyings.swap(*varyings);
  Recorded(command);
}

bool BandedRasteriser::JoinLastCall(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                                    const std::uint8_t* data, UINT stride, UINT vertexCount, const VertexLayout& layout,
                                    const VertexTransform& transform, const std::uint32_t* indices) {
  // Lines and points only: nothing pairs across their calls, so the joined call draws and counts
  // exactly what the two would.
  if (recording_.used == 0 || (type != D3DPT_LINELIST && type != D3DPT_POINTLIST)) return false;
  Command& last = recording_.commands[recording_.used - 1];
  if (!last.untransformed || last.type != type || last.hasIndices != (indices != nullptr) || last.stride != stride ||
      !(last.layout == layout) || !SameTransform(last.transform, transform) || !(last.draw == draw) ||
      std::uint64_t{last.vertexCount} + vertexCount > kMaxJoinedVertices) {
    return false;
  }
  // The stored bytes may stop short of a whole stride, and the new vertices must begin on one.
  // With 3 vertices of stride 32 and layout size 28, source holds 2 * 32 + 28 = 92 bytes and grows
  // to 96 before the append.
  const std::size_t start = std::size_t{last.vertexCount} * stride;
  last.source.resize(start);  // a whole stride for what was the last vertex
  last.source.insert(last.source.end(), data, data + std::size_t{vertexCount - 1} * stride + layout.size);
  if (indices != nullptr) {
    const std::uint64_t count = VerticesForPrimitives(type, primitiveCount);
    // The new call's indices count from its own first vertex, so they move up by the vertices
    // already held: after 3 vertices, index 0 becomes 3. This has to happen before vertexCount
    // grows.
    for (std::uint64_t i = 0; i < count; ++i) last.indices.push_back(indices[i] + last.vertexCount);
  }
  last.vertexCount += vertexCount;
  if (last.vertices.size() < last.vertexCount) last.vertices.resize(last.vertexCount);
  last.primitiveCount += primitiveCount;
  recording_.primitives += primitiveCount;
  // Joining adds no command and so bypasses Recorded; without this check a long run of joined
  // calls would never reach the batch limit.
  if (recording_.primitives >= kMaxBatchPrimitives) Start();
  return true;
}

void BandedRasteriser::SubmitUntransformed(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                                           const std::uint8_t* data, UINT stride, UINT vertexCount,
                                           const VertexLayout& layout, const VertexTransform& transform,
                                           const std::uint32_t* indices) {
  if (draw.raster.clip.IsEmpty() || primitiveCount == 0 || vertexCount == 0) return;
  if (JoinLastCall(draw, type, primitiveCount, data, stride, vertexCount, layout, transform, indices)) return;
  Command& command = Record(draw, type, primitiveCount, indices);
  NoteDraw(draw);
  command.untransformed = true;
  // The last vertex may end where its format does, short of a whole stride.
  command.source.assign(data, data + std::size_t{vertexCount - 1} * stride + layout.size);
  command.stride = stride;
  command.vertexCount = vertexCount;
  command.layout = layout;
  command.transform = transform;
  // Grows only, so a reused slot can hold more vertices than the call has. vertexCount is the
  // bound that counts, and the transform step overwrites the elements below it.
  if (command.vertices.size() < vertexCount) command.vertices.resize(vertexCount);
  command.varyings.clear();
  Recorded(command);
}

void BandedRasteriser::AddStatistics(const RasterStatistics& drawn) {
  statistics_.fastRectangles += drawn.fastRectangles;
  statistics_.fastTriangles += drawn.fastTriangles;
  statistics_.generalTriangles += drawn.generalTriangles;
  statistics_.fastSpans += drawn.fastSpans;
}

// Returns at once when nothing is in flight. Drawn bands alone are not enough: a worker that woke
// late may still be stepping through the counters, and Start would reset them under it, so
// busyWorkers_ must be 0 too. By then no thread writes bandStatistics_, and clearing flying_ makes
// sure each batch is added once.
void BandedRasteriser::WaitForFlight(std::unique_lock<std::mutex>& lock) {
  const StepProgress& drawing = steps_[kDraw];
  finished_.wait(lock, [&] { return !flying_ || (drawing.done.load() == drawing.total && busyWorkers_ == 0); });
  if (!flying_) return;
  flying_ = false;
  for (const RasterStatistics& band : bandStatistics_) AddStatistics(band);
}

// The small fields are compared before the vectors, so batches that differ usually part early. A
// false answer only costs a redraw, while a wrong true would leave an old picture on the target.
bool BandedRasteriser::SameWork(const Batch& a, const Batch& b) {
  if (a.used != b.used) return false;
  for (std::size_t i = 0; i < a.used; ++i) {
    const Command& x = a.commands[i];
    const Command& y = b.commands[i];
    if (!(x.draw == y.draw) || x.type != y.type || x.primitiveCount != y.primitiveCount || x.clear != y.clear ||
        x.hasIndices != y.hasIndices || x.untransformed != y.untransformed) {
      return false;
    }
    if (x.clear) {
      if (!(x.clearRect == y.clearRect) || x.clearColor != y.clearColor || x.clearValue != y.clearValue ||
          x.clearDepth != y.clearDepth || x.clearDepthValue != y.clearDepthValue) {
        return false;
      }
      continue;
    }
    if (x.hasIndices && x.indices != y.indices) return false;
    // The transformed vertices are left out of this comparison because the workers may be writing
    // them at this moment. They follow from source, layout and transform, which no worker changes.
    if (x.untransformed) {
      if (x.stride != y.stride || x.vertexCount != y.vertexCount || !(x.layout == y.layout) ||
          !SameTransform(x.transform, y.transform) || x.source != y.source) {
        return false;
      }
    } else if (x.vertices != y.vertices || x.varyings != y.varyings) {
      return false;
    }
  }
  return true;
}

void BandedRasteriser::ResetRecording() {
  recording_.used = 0;
  recording_.bandCount = 0;
  recording_.primitives = 0;
  recording_.wholeFrame = false;
  recording_.depthCleared = false;
  recording_.leadingClears = false;
  recording_.leavesKeptFrame = false;
}

void BandedRasteriser::Start() {
  if (recording_.used == 0) return;
  ++statistics_.batches;
  // This test runs before the wait for the batch in flight, so a repeated frame costs only the
  // comparison and no worker is woken.
  if (recording_.wholeFrame && keptValid_ && SameWork(recording_, kept_)) {
    // The target holds this very picture already (the kept frame may still be drawing it).
    ++statistics_.framesKept;
    ResetRecording();
    return;
  }
  // The runs the first two steps share out.
  recording_.transforms.clear();
  recording_.bandRuns.clear();
  for (std::size_t i = 0; i < recording_.used; ++i) {
    Command& command = recording_.commands[i];
    const auto index = static_cast<std::uint32_t>(i);
    // Sized here on the calling thread, because workers later fill separate elements of these
    // vectors at the same time and a resize among them would move the storage.
    command.firstBand.resize(command.primitiveCount);
    command.lastBand.resize(command.primitiveCount);
    const int perPrimitive = command.hasIndices ? 0 : VerticesOfListPrimitive(command.type);
    if (command.untransformed) {
      // Runs of whole primitives where the call is a plain list.
      const std::uint32_t run = perPrimitive > 0 ? kVertexRun - kVertexRun % perPrimitive : kVertexRun;
      // For a triangle list run is 1024 - 1024 % 3 = 1023, so 2500 vertices split into [0, 1023),
      // [1023, 2046) and [2046, 2500), and no triangle straddles two runs.
      for (std::uint32_t begin = 0; begin < command.vertexCount; begin += run) {
        recording_.transforms.push_back({index, begin, std::min(command.vertexCount, begin + run), perPrimitive});
      }
      // The transform runs find these bands themselves. Indexed calls, strips and fans cannot do
      // so, as a primitive may need vertices from another run; they wait for the separate step
      // below.
      if (perPrimitive > 0) continue;
    }
    for (std::uint32_t begin = 0; begin < command.primitiveCount; begin += kPrimitiveRun) {
      recording_.bandRuns.push_back({index, begin, std::min(command.primitiveCount, begin + kPrimitiveRun)});
    }
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForFlight(lock);
    // The batch goes where it can be compared later: a whole frame replaces kept_, any other
    // replaces flight_. The latter may overwrite what the kept frame drew or read, so keptValid_
    // survives only if the recording was declared to leave it alone.
    if (recording_.wholeFrame) {
      drawn_ = &kept_;
      keptValid_ = true;
    } else {
      drawn_ = &flight_;
      keptValid_ = keptValid_ && recording_.leavesKeptFrame;
    }
    // Swapping costs no copy and gives recording_ the older batch's vectors, whose memory the next
    // calls reuse. It must follow the wait, since the workers read that older batch until then.
    std::swap(recording_, *drawn_);
    ResetRecording();
    const Batch& drawn = *drawn_;
    // One entry per band lets the workers count without sharing; WaitForFlight adds them up.
    bandStatistics_.assign(static_cast<std::size_t>(drawn.bandCount), RasterStatistics{});
    const int totals[kStepCount] = {static_cast<int>(drawn.transforms.size()),
                                    static_cast<int>(drawn.bandRuns.size()), drawn.bandCount};
    for (int step = 0; step < kStepCount; ++step) {
      steps_[step].next.store(0);
      steps_[step].done.store(0);
      steps_[step].total = totals[step];
    }
    flying_ = true;
    // A new number tells workers this batch is not the one they last saw. flying_ alone would not
    // do, as it stays true until the calling thread waits, and a finished worker would take the
    // same batch again.
    ++generation_;
  }
  work_.notify_all();
}

void BandedRasteriser::Finish() {
  Start();
  std::unique_lock<std::mutex> lock(mutex_);
  WaitForFlight(lock);
}

void BandedRasteriser::WaitForStep(int step) {
  StepProgress& progress = steps_[step];
  // Only the last item of a step notifies, so a waiter may sleep through the increments before it.
  // Rereading done and passing the value just seen to wait means the final change cannot be
  // missed; a step with no items returns at once.
  for (int done = progress.done.load(); done < progress.total; done = progress.done.load()) progress.done.wait(done);
}

void BandedRasteriser::WorkerLoop() {
  // Named, so that profiles and the frame-cost benchmark tell the drawing threads apart.
  pthread_setname_np(pthread_self(), "raster");
  std::vector<std::uint32_t> bandPrimitives;
  std::unique_lock<std::mutex> lock(mutex_);
  std::uint64_t seen = 0;
  while (true) {
    work_.wait(lock, [&] { return stopping_ || (flying_ && generation_ != seen); });
    if (stopping_) return;
    seen = generation_;
    ++busyWorkers_;
    lock.unlock();
    // A worker that comes late finds the items taken and only waits for the steps to finish.
    for (int step = 0; step < kStepCount; ++step) {
      if (step > 0) WaitForStep(step - 1);
      StepProgress& progress = steps_[step];
      // fetch_add gives each item to one worker. next runs past total, by one for each worker that
      // finds nothing left, which is harmless because Start sets it back to 0 for the next batch.
      for (int item = progress.next.fetch_add(1); item < progress.total; item = progress.next.fetch_add(1)) {
        RunItem(step, item, &bandPrimitives);
        if (progress.done.fetch_add(1) + 1 == progress.total) progress.done.notify_all();
      }
    }
    lock.lock();
    --busyWorkers_;
    // Checked under the lock after leaving, so the last worker out is the one that wakes the
    // calling thread.
    if (busyWorkers_ == 0 && steps_[kDraw].done.load() == steps_[kDraw].total) finished_.notify_all();
  }
}

void BandedRasteriser::RunItem(int step, int item, std::vector<std::uint32_t>* bandPrimitives) {
  if (step == kTransform) {
    const Run& run = drawn_->transforms[static_cast<std::size_t>(item)];
    // Runs of a call do not overlap, so workers can write into the same vertices vector without a
    // lock.
    Command& command = drawn_->commands[run.command];
    TransformVertices(command.source.data() + std::size_t{run.begin} * command.stride, command.stride,
                      run.end - run.begin, command.layout, command.transform, command.vertices.data() + run.begin);
    if (run.verticesPerPrimitive > 0) {
      const std::uint32_t n = static_cast<std::uint32_t>(run.verticesPerPrimitive);
      // begin is a multiple of n, so the division is exact: the triangle run [1023, 2046) yields
      // primitives 341 to 681. The minimum drops vertices beyond the last primitive.
      FindBands(command, Run{run.command, run.begin / n, std::min(command.primitiveCount, run.end / n)});
    }
  } else if (step == kFindBands) {
    const Run& run = drawn_->bandRuns[static_cast<std::size_t>(item)];
    FindBands(drawn_->commands[run.command], run);
  } else {
    DrawBand(item, &bandStatistics_[static_cast<std::size_t>(item)], bandPrimitives);
  }
}

void BandedRasteriser::FindBands(Command& command, const Run& run) const {
  // The rows a primitive may touch, from its vertices with a row to spare on each side for snapping and
  // the fill rules; a primitive with an invalid vertex is drawn nowhere, as on one thread.
  const PixelRect& clip = command.draw.raster.clip;
  const std::uint32_t* indices = command.hasIndices ? command.indices.data() : nullptr;
  const bool triangles = command.type != D3DPT_POINTLIST && command.type != D3DPT_LINELIST &&
                         command.type != D3DPT_LINESTRIP;
  const bool solid = triangles && command.draw.raster.fillMode == D3DFILL_SOLID;
  for (std::uint32_t k = run.begin; k < run.end; ++k) {
    // Starts as none, with first above last, so the early exits below leave the primitive out of
    // every band.
    command.firstBand[k] = kNoBand;
    command.lastBand[k] = 0;
    std::uint32_t positions[3];
    const int n = PrimitiveVertices(command.type, k, positions);
    double top = 0.0, bottom = 0.0;
    bool valid = true;
    for (int i = 0; i < n && valid; ++i) {
      const ScreenVertex& v = command.vertices[VertexAt(indices, positions[i])];
      valid = v.valid;
      top = i == 0 ? v.y : std::min(top, v.y);
      bottom = i == 0 ? v.y : std::max(bottom, v.y);
    }
    if (!valid) continue;
    std::int64_t rowTop, rowBottom;
    // With bands of 32 rows, a solid triangle from y 32.5 to 63.5 covers rows 33 to 63 and lands
    // in band 1 alone. A line over the same span takes rows 31 to 65 and is listed in bands 0 to
    // 2.
    if (solid) {
      // The rows of the triangle's bounds exactly as its setup finds them, so its first band draws it.
      rowTop = CeilDiv(SnapToSubPixel(top), kSubPixelOne);
      rowBottom = FloorDiv(SnapToSubPixel(bottom), kSubPixelOne);
    } else {
      // Lines, points and outlines: a row to spare on each side for rounding and the last pixel.
      rowTop = static_cast<std::int64_t>(std::floor(top)) - 1;
      rowBottom = static_cast<std::int64_t>(std::ceil(bottom)) + 1;
    }
    // Clamped to the clip while still 64 bits wide, so that coordinates far off the target do not
    // wrap in the casts to int below.
    rowTop = std::max<std::int64_t>(rowTop, clip.top);
    rowBottom = std::min<std::int64_t>(rowBottom, clip.bottom - 1);
    if (rowTop > rowBottom) continue;
    const int first = static_cast<int>(rowTop) / bandHeight_;
    const int last = std::min(command.bandCount - 1, static_cast<int>(rowBottom) / bandHeight_);
    if (first > last) continue;
    command.firstBand[k] = static_cast<std::uint16_t>(first);
    command.lastBand[k] = static_cast<std::uint16_t>(last);
  }
}

void BandedRasteriser::ClearBand(const Command& command, int top, int bottom) {
  const PixelRect& r = command.clearRect;
  const int width = r.right - r.left;
  // Only the rows shared by the band and the rectangle are filled, so a clear spanning several
  // bands is completed by their workers without two of them touching one row.
  for (int y = std::max(top, r.top); y < std::min(bottom, r.bottom); ++y) {
    if (command.clearColor) {
      const ColorTarget& colors = command.draw.pixel.color;
      std::fill_n(colors.pixels + std::int64_t{y} * colors.pitch + r.left, width, command.clearValue);
    }
    if (command.clearDepth) {
      const DepthTarget& depths = command.draw.pixel.depth;
      std::fill_n(depths.values + std::int64_t{y} * depths.pitch + r.left, width, command.clearDepthValue);
    }
  }
}

// Several workers run this at once on different bands, so the commands are only read; what is
// written is the band's own rows, its statistics and the worker's own list.
void BandedRasteriser::DrawBand(int band, RasterStatistics* statistics, std::vector<std::uint32_t>* bandPrimitives) const {
  const int top = band * bandHeight_;
  const int bottom = top + bandHeight_;
  for (std::size_t i = 0; i < drawn_->used; ++i) {
    const Command& command = drawn_->commands[i];
    if (band >= command.bandCount) continue;
    if (command.clear) {
      ClearBand(command, top, bottom);
      continue;
    }
    // The primitives the band may hold, in submission order.
    bandPrimitives->clear();
    const std::uint16_t* first = command.firstBand.data();
    const std::uint16_t* last = command.lastBand.data();
    for (std::uint32_t k = 0; k < command.primitiveCount; ++k) {
      // Each band scans the whole call in ascending k, which keeps the submission order within it.
      // A primitive marked kNoBand fails the first test.
      if (first[k] <= band && band <= last[k]) bandPrimitives->push_back(k);
    }
    if (bandPrimitives->empty()) continue;
    PrimitiveSubset subset;
    subset.primitives = bandPrimitives->data();
    subset.count = static_cast<std::uint32_t>(bandPrimitives->size());
    // A primitive crossing bands is in several lists, so its first band goes along with the
    // current one to tell its first appearance from the later ones.
    subset.firstBand = first;
    subset.band = static_cast<std::uint16_t>(band);
    // A copy, because the clip is narrowed to this band while other workers read the same command
    // for theirs.
    DrawSetup draw = command.draw;
    draw.raster.clip = Intersect(draw.raster.clip, PixelRect{draw.raster.clip.left, top, draw.raster.clip.right, bottom});
    DrawPrimitives(draw, command.type, command.primitiveCount, command.vertices.data(),
                   command.hasIndices ? command.indices.data() : nullptr, statistics, &subset,
                   command.varyings.empty() ? nullptr : command.varyings.data());
  }
}

}  // namespace TS50::video
