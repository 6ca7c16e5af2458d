// Draw calls rasterised on worker threads. Each call's primitives are binned into horizontal bands of
// the target at submission; a worker draws one band at a time, through every call of a batch in
// submission order, clipped to the band. Every pixel therefore sees the same primitives in the same
// order as on one thread, and ends with the same value, whatever the state.
//
// The calling thread records calls into one batch while the workers draw the previous one. Whoever reads
// or replaces what the calls refer to (target pixels, textures, the objects themselves) calls Finish
// first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sys/video/software/raster/rasteriser.h"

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
  // Hands the recorded calls to the workers (after the batch before them is done) and returns.
  void Start();
  // Draws everything recorded and waits until it is drawn.
  void Finish();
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
    std::vector<ScreenVertex> vertices;
    std::vector<Varyings> varyings;
    std::vector<std::uint32_t> indices;
    // The primitives of band b are binned[bandStart[b], bandStart[b + 1]).
    std::vector<std::uint32_t> bandStart;
    std::vector<std::uint32_t> binned;
    std::vector<std::uint16_t> firstBand;  // by primitive number
  };
  struct Batch {
    std::vector<Command> commands;
    std::size_t used = 0;  // commands[0, used) are this batch's; the rest keep their memory for reuse
    int bandCount = 0;
    std::uint64_t primitives = 0;
  };

  void WorkerLoop();
  void DrawBand(const Batch& batch, int band, RasterStatistics* statistics) const;
  // Waits until the batch in flight is drawn and folds its statistics in. Needs the lock held.
  void WaitForFlight(std::unique_lock<std::mutex>& lock);

  const int bandHeight_;
  Batch recording_;  // the calling thread's only
  Batch flight_;     // the workers' while flying_
  RasterStatistics statistics_;
  std::vector<RasterStatistics> bandStatistics_;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;
  bool flying_ = false;
  bool stopping_ = false;
  int finishedBands_ = 0;
  int busyWorkers_ = 0;
  std::atomic<int> nextBand_{0};
  std::vector<std::thread> workers_;
};

// Drawing threads for a device: requested (0 for one per core), capped by limit when it is not 0.
int ResolveRasterThreads(unsigned requested, unsigned limit);

}  // namespace TS50::video
