#include "core/graphics2d/particle_program.h"

#include <algorithm>

namespace TS50 {

namespace {

// A value on the compile-time stack: where it starts, its width, and its floats when they are
// constants.
struct TStackValue {
  int offset;
  int width;
  bool constant;
  float values[4];
};

// As the interpreter truncates: false for NaN and values beyond the int range.
bool TruncatesToInt(float value, int* out) {
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

bool TParticleProgram::Compile(const std::vector<TParticleOp>& stream, uint32_t recordFloats) {
  ops_.clear();
  std::vector<TStackValue> stack;
  int floats = 0;  // the scratch rows the program reaches
  for (const TParticleOp& op : stream) {
    // A call short of arguments ends every particle's code.
    if (static_cast<int>(stack.size()) < op.argc) break;
    const int first = static_cast<int>(stack.size()) - op.argc;
    const int at = op.argc > 0 ? stack[static_cast<size_t>(first)].offset
                               : (stack.empty() ? 0 : stack.back().offset + stack.back().width);
    auto width = [&](int k) { return stack[static_cast<size_t>(first + k)].width; };
    floats = std::max(floats, stack.empty() ? 0 : stack.back().offset + stack.back().width);
    TBatchOp batch{};
    batch.kind = op.kind;
    batch.result = static_cast<uint16_t>(at);
    TStackValue result{at, 0, false, {0, 0, 0, 0}};
    bool failsForAll = false;
    switch (op.kind) {
      case TParticleOpKind::kPush1:
      case TParticleOpKind::kPush2:
      case TParticleOpKind::kPush3:
      case TParticleOpKind::kPush4: {
        result.width = static_cast<int>(op.kind) - static_cast<int>(TParticleOpKind::kPush1) + 1;
        const float* values = ParticleOpOperandsOf(*op.function, op.kind).values;
        std::copy(values, values + result.width, result.values);
        std::copy(values, values + result.width, batch.values);
        result.constant = true;
        break;
      }
      case TParticleOpKind::kMemberRead: {
        const TParticleOpOperands read = ParticleOpOperandsOf(*op.function, op.kind);
        if (read.base < 0) return false;  // a particle source: the game's code
        const uint32_t base = static_cast<uint32_t>(read.base) % 256;
        failsForAll = read.size > 4 || base + read.size > recordFloats;
        batch.base = static_cast<uint16_t>(base);
        result.width = read.size;
        break;
      }
      case TParticleOpKind::kAssign: {
        if (op.argc != 3) {
          failsForAll = true;
          break;
        }
        // The member's base is the float after the value: a constant, or each particle's own.
        const TStackValue& base = stack[static_cast<size_t>(first + 1)];
        if (!base.constant || base.width == 0) return false;
        int index = 0;
        failsForAll = !TruncatesToInt(base.values[0], &index) || index < 0 ||
                      static_cast<uint32_t>(index) + static_cast<uint32_t>(width(0)) > recordFloats;
        batch.base = static_cast<uint16_t>(std::max(index, 0));
        batch.width = static_cast<uint8_t>(width(0));
        break;
      }
      case TParticleOpKind::kAdd:
      case TParticleOpKind::kSub:
        if (op.argc != 2 || width(0) > 4) {
          failsForAll = true;
          break;
        }
        // A narrower second argument is read past its end: what lies there depends on the particles
        // before, which only the interpreter keeps.
        if (width(1) != width(0)) return false;
        result.width = width(0);
        batch.second = static_cast<uint16_t>(at + width(0));
        break;
      case TParticleOpKind::kMul:
      case TParticleOpKind::kDiv:
        if (op.argc != 2 || width(1) != 1 || width(0) > 4) {
          failsForAll = true;
          break;
        }
        result.width = width(0);
        batch.second = static_cast<uint16_t>(at + width(0));
        break;
      case TParticleOpKind::kTimeScale:
      case TParticleOpKind::kUnm:
        if (op.argc != 1) {
          failsForAll = true;
          break;
        }
        if (width(0) > 4) return false;  // the interpreter drops the value and goes on
        result.width = width(0);
        break;
      case TParticleOpKind::kAge:
        failsForAll = op.argc != 0;
        result.width = 1;
        break;
      case TParticleOpKind::kExpire:
        failsForAll = op.argc != 1 || width(0) != 1;
        result.width = 1;
        break;
      case TParticleOpKind::kVirtual:
        return false;
    }
    if (failsForAll) break;
    // Every call but an assignment leaves one value (maybe of no floats). What the compiler was
    // promised must be what lands on the stack, and it must find room there.
    const bool pushes = op.kind != TParticleOpKind::kAssign;
    if (result.width != op.resultWidth || (pushes && first >= TParticleStack::kEntries - 1)) return false;
    if (pushes) batch.width = static_cast<uint8_t>(result.width);
    stack.resize(static_cast<size_t>(first));
    if (pushes) stack.push_back(result);
    floats = std::max(floats, at + result.width);
    ops_.push_back(batch);
  }
  scratch_.assign(static_cast<size_t>(floats) * kBatch, 0.0f);
  return true;
}

void TParticleProgram::Run(float* const* records, int count, uint32_t time, bool* alive) {
  const float seconds = static_cast<float>(time) / 1000.0f;
  for (const TBatchOp& op : ops_) {
    const int width = op.width;
    switch (op.kind) {
      case TParticleOpKind::kPush1:
      case TParticleOpKind::kPush2:
      case TParticleOpKind::kPush3:
      case TParticleOpKind::kPush4:
        for (int c = 0; c < width; ++c) std::fill_n(Row(op.result + c), count, op.values[c]);
        break;
      // A record at a time: each particle's member is one cache line or two.
      case TParticleOpKind::kMemberRead: {
        float* row = Row(op.result);
        for (int p = 0; p < count; ++p) {
          const float* member = records[p] + op.base;
          for (int c = 0; c < width; ++c) row[c * kBatch + p] = member[c];
        }
        break;
      }
      case TParticleOpKind::kAssign: {
        const float* row = Row(op.result);
        for (int p = 0; p < count; ++p) {
          float* member = records[p] + op.base;
          for (int c = 0; c < width; ++c) member[c] = row[c * kBatch + p];
        }
        break;
      }
      case TParticleOpKind::kAdd:
      case TParticleOpKind::kSub:
        for (int c = 0; c < width; ++c) {
          float* a = Row(op.result + c);
          const float* b = Row(op.second + c);
          if (op.kind == TParticleOpKind::kAdd) {
            for (int p = 0; p < count; ++p) a[p] = a[p] + b[p];
          } else {
            for (int p = 0; p < count; ++p) a[p] = a[p] - b[p];
          }
        }
        break;
      case TParticleOpKind::kMul:
      case TParticleOpKind::kDiv: {
        const float* b = Row(op.second);
        for (int c = 0; c < width; ++c) {
          float* a = Row(op.result + c);
          if (op.kind == TParticleOpKind::kMul) {
            for (int p = 0; p < count; ++p) a[p] = a[p] * b[p];
          } else {
            for (int p = 0; p < count; ++p) a[p] = a[p] / b[p];
          }
        }
        break;
      }
      case TParticleOpKind::kTimeScale:
        for (int c = 0; c < width; ++c) {
          float* a = Row(op.result + c);
          for (int p = 0; p < count; ++p) a[p] = a[p] * seconds;
        }
        break;
      case TParticleOpKind::kUnm:
        for (int c = 0; c < width; ++c) {
          float* a = Row(op.result + c);
          for (int p = 0; p < count; ++p) a[p] = -a[p];
        }
        break;
      case TParticleOpKind::kAge:
        std::fill_n(Row(op.result), count, static_cast<float>(time));
        break;
      case TParticleOpKind::kExpire: {
        float* a = Row(op.result);
        for (int p = 0; p < count; ++p) {
          // NaN is "not 0" too.
          a[p] = a[p] == 0.0f ? 0.0f : 1.0f;
          if (a[p] != 0.0f) alive[p] = false;
        }
        break;
      }
      case TParticleOpKind::kVirtual:
        break;
    }
  }
}

}  // namespace TS50
