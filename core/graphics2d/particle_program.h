// A particle stream compiled to run over a batch of particles at a time. Every value the interpreter
// would put on its stack has a place known when the stream is compiled (its float offset and width
// follow from the ops before it), so each op becomes a loop over the batch reading and writing fixed
// rows of a scratch area, one row per float of the stack and one column per particle: the dispatch
// and the stack bookkeeping are paid once per op and batch, not per op and particle.
//
// Only what gives each particle exactly the interpreter's result when run op by op across particles
// is compiled: constants, member reads and assignments at fixed places, arithmetic on arguments of
// the widths each function reads, time, age and expiry. Functions of the game, particle sources,
// random draws and counters (whose order across particles matters) leave a stream to the interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graphics2d/luaparticlesystem.h"

namespace TS50 {

class TParticleProgram {
 public:
  static constexpr int kBatch = 64;

  // Compiles a stream for records of recordFloats floats; false when the stream needs the
  // interpreter. A call that fails for every particle ends the program there, as it ends the
  // interpreter's run of each particle.
  bool Compile(const std::vector<TParticleOp>& stream, uint32_t recordFloats);

  // Runs the program over count (at most kBatch) particle records with time elapsed milliseconds;
  // alive[i] turns false for the particles that expire.
  void Run(float* const* records, int count, uint32_t time, bool* alive);

 private:
  struct TBatchOp {
    TParticleOpKind kind;
    uint8_t width;          // of the result, or of the value assigned
    uint16_t result;        // stack float where the result (or the assigned value) starts
    uint16_t second;        // stack float where the second argument starts
    uint16_t base;          // record float of a member read or assignment
    float values[4];        // constants pushed
  };

  float* Row(int stackFloat) { return scratch_.data() + static_cast<size_t>(stackFloat) * kBatch; }

  std::vector<TBatchOp> ops_;
  std::vector<float> scratch_;
};

}  // namespace TS50
