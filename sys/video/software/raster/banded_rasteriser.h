// Draw calls rasterised on worker threads, in horizontal bands of the target: a worker draws one band
// at a time, through every call of a batch in submission order, clipped to the band. Every pixel
// therefore sees the same primitives in the same order as on one thread, and ends with the same value,
// whatever the state.
//
// The calling thread only records calls (their state, vertices and indices) into one batch while the
// workers draw the previous one; a line or point list made in the state of the call before it joins
// that call. A batch is worked through in three steps, each shared by whichever workers are free once
// the step before it is finished: vertices still in the caller's format are transformed, in runs;
// every primitive's bands are found, in runs (with the transform for plain lists); then the bands are
// drawn.
//
// Whoever reads or replaces what the calls refer to (target pixels, textures, the objects themselves)
// calls Finish first, and whoever writes pixels other than through the calls (or frees an object a
// call may refer to) calls ForgetKeptFrame too.
//
// A batch that begins by clearing its whole target (and the whole depth buffer, when its calls use
// one) draws a picture that depends on nothing the target held before. The last such batch is kept;
// a batch recorded equal to it, call for call, state for state and vertex for vertex, while nothing
// else has written its target or anything it reads, would draw the very same pixels over them, so it
// is dropped and the target keeps them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sys/video/software/raster/rasteriser.h"
#include "sys/video/software/raster/vertex_input.h"

namespace TS50::video {

class BandedRasteriser {
 public:
  // threads workers (at least 2) drawing bands of bandHeight rows.
  BandedRasteriser(int threads, int bandHeight);
  ~BandedRasteriser();
  BandedRasteriser(const BandedRasteriser&) = delete;
  BandedRasteriser& operator=(const BandedRasteriser&) = delete;

  // Records one draw call, taking over the vertices and their program registers (each vector receives
  // one to reuse; varyings is empty without programs) and copying the indices, which may be null.
  void Submit(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
              std::vector<ScreenVertex>* vertices, std::vector<Varyings>* varyings, const std::uint32_t* indices);
  // The same for vertices still in the caller's format: vertexCount of them, stride bytes apart from
  // data, copied now and transformed by the workers as TransformVertices transforms them.
  // Records a clear of rect (clipped to draw.raster.clip's target) to colour value and, where
  // clearDepth, depth to depth.
  void SubmitClear(const DrawSetup& draw, const PixelRect& rect, bool clearColor, std::uint32_t value, bool clearDepth,
                   float depth);
  void SubmitUntransformed(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                           const std::uint8_t* data, UINT stride, UINT vertexCount, const VertexLayout& layout,
                           const VertexTransform& transform, const std::uint32_t* indices);
  // Hands the recorded calls to the workers (after the batch before them is done) and returns.
  void Start();
  // Draws everything recorded and waits until it is drawn.
  void Finish();
  // The recorded calls write no image a kept frame reads or writes (the window's own pixels), so they
  // leave the kept frame as it is.
  void RecordingLeavesKeptFrame() { recording_.leavesKeptFrame = true; }
  // Something other than the calls wrote pixels: the kept frame may no longer be what its target holds.
  void ForgetKeptFrame() { keptValid_ = false; }

  // The statistics of every finished batch.
  const RasterStatistics& Statistics() const { return statistics_; }
  // Counts primitives the caller drew itself.
  void AddStatistics(const RasterStatistics& drawn);
  int Threads() const { return static_cast<int>(workers_.size()); }

 private:
  struct Command {
    DrawSetup draw;
    D3DPRIMITIVETYPE type;
    std::uint32_t primitiveCount;
    int bandCount;
    std::vector<ScreenVertex> vertices;  // at least as many as the call has (kept from call to call)
    std::vector<Varyings> varyings;
    std::vector<std::uint32_t> indices;
    bool hasIndices;
    // A call in the caller's vertex format, which the transform step turns into vertices.
    bool untransformed;
    std::vector<std::uint8_t> source;
    UINT stride;
    UINT vertexCount;
    VertexLayout layout;
    VertexTransform transform;
    // The bands primitive k may touch: [firstBand[k], lastBand[k]], none when first > last.
    std::vector<std::uint16_t> firstBand;
    std::vector<std::uint16_t> lastBand;
    // A clear instead of primitives: rect of the colour and/or depth target.
    bool clear = false;
    PixelRect clearRect;
    bool clearColor = false;
    std::uint32_t clearValue = 0;
    bool clearDepth = false;
    float clearDepthValue = 0.0f;
  };
  // A run of one call's vertices (transform step) or primitives (band step). A transform run of a
  // plain list (each primitive its own consecutive vertices) also finds the bands of the primitives it
  // holds whole, which then need no band step.
  struct Run {
    std::uint32_t command;
    std::uint32_t begin;
    std::uint32_t end;
    int verticesPerPrimitive = 0;  // transform runs of plain lists
  };
  enum Step { kTransform, kFindBands, kDraw, kStepCount };
  struct Batch {
    std::vector<Command> commands;
    std::size_t used = 0;  // commands[0, used) are this batch's; the rest keep their memory for reuse
    int bandCount = 0;
    std::uint64_t primitives = 0;
    std::vector<Run> transforms;
    std::vector<Run> bandRuns;
    // Begins with a clear of its whole colour target and of the whole depth buffer its calls use, so
    // its picture depends on nothing drawn before.
    bool wholeFrame = false;
    bool depthCleared = false;
    bool leadingClears = false;  // every call so far is a clear
    bool leavesKeptFrame = false;
  };
  // Work items of a step: claimed by counting up, finished by counting up.
  struct StepProgress {
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    int total = 0;
  };

  Command& Record(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                  const std::uint32_t* indices);
  void Recorded(Command& command);
  // Notes what a call drawing primitives makes of the batch's independence from earlier pixels.
  void NoteDraw(const DrawSetup& draw);
  // Whether two batches hold the same calls on the same data.
  static bool SameWork(const Batch& a, const Batch& b);
  void ResetRecording();
  // Appends a call of small primitives to the last recorded call when that one was made in the same
  // state from vertices in the same format; false when it cannot.
  bool JoinLastCall(const DrawSetup& draw, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                    const std::uint8_t* data, UINT stride, UINT vertexCount, const VertexLayout& layout,
                    const VertexTransform& transform, const std::uint32_t* indices);
  void WorkerLoop();
  // Runs item of step; bandPrimitives is the worker's own list to reuse.
  void RunItem(int step, int item, std::vector<std::uint32_t>* bandPrimitives);
  void FindBands(Command& command, const Run& run) const;
  static void ClearBand(const Command& command, int top, int bottom);
  void DrawBand(int band, RasterStatistics* statistics, std::vector<std::uint32_t>* bandPrimitives) const;
  // Waits until every item of step is finished.
  void WaitForStep(int step);
  // Waits until the batch in flight is drawn and folds its statistics in. Needs the lock held.
  void WaitForFlight(std::unique_lock<std::mutex>& lock);

  const int bandHeight_;
  Batch recording_;  // the calling thread's only
  Batch flight_;     // the last batch drawn that is not a whole frame
  Batch kept_;       // the last whole frame drawn
  Batch* drawn_ = &flight_;  // the workers' while flying_
  bool keptValid_ = false;   // kept_ is what its target holds, and nothing it reads changed since
  RasterStatistics statistics_;
  std::vector<RasterStatistics> bandStatistics_;
  StepProgress steps_[kStepCount];

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::uint64_t generation_ = 0;
  bool flying_ = false;
  bool stopping_ = false;
  int busyWorkers_ = 0;
  std::vector<std::thread> workers_;
};

// Drawing threads for a device: requested (0 for one per core), capped by limit when it is not 0.
int ResolveRasterThreads(unsigned requested, unsigned limit);

}  // namespace TS50::video
