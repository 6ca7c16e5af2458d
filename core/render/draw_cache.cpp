/*
 * Gathers small draws in one vertex buffer and hands them to the back end together. Draw and
 * DrawIndexed first settle the vertex format, then either append to the batch or, for primitives
 * that cannot be joined, flush it and draw at once from the start of the same buffer. A batch is
 * either indexed or not, and changing kind, changing format or running out of room flushes it. It
 * is drawn with the back end's state at the time of the flush, so Flush has to be called before
 * that state changes.
 */
#include "core/render/draw_cache.h"

#include <algorithm>
#include <cstring>

#include "core/render/d3d9/renderer_impl.h"
#include "core/render/texture.h"
#include "core/render/texture_tracker.h"

namespace TS50 {

namespace {

// Bytes a batch reserves per primitive the device accepts in one call.
constexpr int kBytesPerPrimitive = 28;

// A range check that relies on the order of the enumerators: a format added outside these two
// bounds is dropped by both draw methods.
bool IsKnownFormat(TVertexFormat format) { return format >= kFormatNormal && format <= kFormatScreen; }

}  // namespace

TDrawCache::TDrawCache(TRendererImpl& backEnd) : backEnd_(backEnd) {}

void TDrawCache::InitBuffers() {
  // The product is formed in 64 bits, as a large device limit could overflow an int. A limit of
  // 65535 gives 1,834,980 bytes; 100,000 would give 2,800,000 and is capped at 2,097,152.
  const int64_t wanted =
      std::min<int64_t>(static_cast<int64_t>(backEnd_.GetMaxPrimitiveCount()) * kBytesPerPrimitive, kMaxBufferBytes);
  if (static_cast<int64_t>(vertexBuffer_.size()) < wanted) {
    // Waiting vertices must be drawn first, because assign overwrites the buffer.
    Flush();
    vertexBuffer_.assign(static_cast<size_t>(wanted), 0);
  }
  if (indexBuffer_.empty()) {
    indexBuffer_.assign(kIndexCapacity, 0);
    batchIndexCount_ = 0;
  }
  // A format chosen before the buffer existed (or grew) must see the new capacity.
  RecomputeCapacity();
}

void TDrawCache::RecomputeCapacity() {
  // With the full 2,097,152 bytes, a stride of 64 allows 32768 vertices, while a stride of 28
  // would allow 74898 and is capped at 65535. Zero makes both draw methods reject everything.
  maxVertices_ = stride_ > 0 ? std::min(GetBufferBytes() / stride_, kMaxBatchVertices) : 0;
}

void TDrawCache::SetFormat(TVertexFormat format) {
  if (format == batchArray_.GetFormat()) return;
  // The waiting bytes are laid out in the old format, so they go out before the format and stride
  // change.
  Flush();
  batchArray_.SetFormat(format);
  if (IsKnownFormat(format)) {
    stride_ = GetVertexStride(format);
    RecomputeCapacity();
  }
}

void TDrawCache::TouchPendingTexture() const { TTextureTracker::GetInstance().Touch(backEnd_.GetTexture()); }

void TDrawCache::Flush() {
  if (!pending_) return;
  batchArray_ = batchArray_.WithVertices(vertexBuffer_.data());
  batchArray_.SetCount(batchVertexCount_);
  // Cleared before the back end is called, so a Flush reached from inside those calls returns at
  // once.
  pending_ = false;
  TouchPendingTexture();
  if (indexed_) {
    backEnd_.DrawIndexedVertices(kTriangleList, batchArray_, indexBuffer_.data(), batchIndexCount_);
    batchIndexCount_ = 0;
  } else {
    backEnd_.DrawVertices(kTriangleList, batchArray_);
  }
  usedBytes_ = 0;
  batchVertexCount_ = 0;
}

// Maps each coordinate to the texture's part of its device texture: with scale 0.5 and offset
// 0.25, 0 becomes 0.25 and 1 becomes 0.75. It steps by stride_, which must already belong to
// format. The memcpy calls avoid reading floats through a byte pointer.
void TDrawCache::RemapUVs(uint8_t* vertices, TVertexFormat format, int count,
                          const std::shared_ptr<TAsset>& texture) const {
  const std::shared_ptr<TTexture> asTexture = AssetCast<TTexture>(texture);
  TUVTransform transform;
  bool rotated = false;
  if (!asTexture || !asTexture->GetUVTransform(&transform, &rotated)) return;
  const int stride = stride_;
  const int offset = GetUVOffset(format);
  for (int i = 0; i < count; ++i) {
    float uv[2];
    uint8_t* at = vertices + i * stride + offset;
    std::memcpy(uv, at, sizeof uv);
    uv[0] = uv[0] * transform.scaleU + transform.offsetU;
    uv[1] = uv[1] * transform.scaleV + transform.offsetV;
    std::memcpy(at, uv, sizeof uv);
  }
}

// Does not check for room: callers flush beforehand if the vertices would not fit.
void TDrawCache::AppendVertices(const TVertexArray& vertices) {
  const int bytes = vertices.GetCount() * stride_;
  uint8_t* at = vertexBuffer_.data() + usedBytes_;
  std::memcpy(at, vertices.GetVertices(), static_cast<size_t>(bytes));
  RemapUVs(at, vertices.GetFormat(), vertices.GetCount(), backEnd_.GetTexture());
  usedBytes_ += bytes;
  batchVertexCount_ += vertices.GetCount();
  pending_ = true;
}

// Overwrites the start of the buffer, so the batch must be flushed before. The batch counters stay
// untouched because the copy is drawn immediately.
TVertexArray TDrawCache::CopyToBufferStart(const TVertexArray& vertices) {
  std::memcpy(vertexBuffer_.data(), vertices.GetVertices(), static_cast<size_t>(vertices.GetCount() * stride_));
  RemapUVs(vertexBuffer_.data(), vertices.GetFormat(), vertices.GetCount(), backEnd_.GetTexture());
  return vertices.WithVertices(vertexBuffer_.data());
}

void TDrawCache::Draw(int primitiveType, const TVertexArray& vertices) {
  if (!IsKnownFormat(vertices.GetFormat())) return;
  SetFormat(vertices.GetFormat());
  const int count = vertices.GetCount();
  if (count <= 0 || count > maxVertices_ || !vertices.GetVertices()) return;

  const TVertexArray* list = nullptr;
  TVertexArray quad;
  if (primitiveType == kTriangleList) {
    list = &vertices;
  } else if (primitiveType == kTriangleFan && count == 4 && vertices.GetFormat() == kFormat2d) {
    // A 2D quad: corners 0, 1, 2, 3 become the triangles (0, 1, 2) and (0, 2, 3).
    const auto* corners = static_cast<const TColorVertex*>(vertices.GetVertices());
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) quadList_[i] = corners[kOrder[i]];
    quad = TVertexArray::From2dVertices(quadList_, 6);
    // The earlier check saw four vertices, but the rewritten quad needs six.
    if (quad.GetCount() > maxVertices_) return;
    list = &quad;
  }

  if (list) {
    if (indexed_) {
      Flush();
      indexed_ = false;
    }
    // The count was checked against maxVertices_, so after this flush the list fits.
    if (batchVertexCount_ + list->GetCount() > maxVertices_) Flush();
    AppendVertices(*list);
    return;
  }

  Flush();
  const TVertexArray copy = CopyToBufferStart(vertices);
  TouchPendingTexture();
  backEnd_.DrawVertices(primitiveType, copy);
}

void TDrawCache::DrawIndexed(int primitiveType, const TVertexArray& vertices, const uint16_t* indices,
                             int indexCount) {
  if (!IsKnownFormat(vertices.GetFormat())) return;
  SetFormat(vertices.GetFormat());
  const int count = vertices.GetCount();
  if (count <= 0 || count > maxVertices_ || !vertices.GetVertices() || !indices || indexCount <= 0) return;

  // Other primitive types cannot be joined into a triangle list, and too many indices would not
  // fit the batch. These draws use the caller's indices directly.
  if (primitiveType != kTriangleList || indexCount > kIndexCapacity || indexBuffer_.empty()) {
    Flush();
    const TVertexArray copy = CopyToBufferStart(vertices);
    TouchPendingTexture();
    backEnd_.DrawIndexedVertices(primitiveType, copy, indices, indexCount);
    return;
  }

  if (!indexed_) {
    Flush();
    indexed_ = true;
  }
  if (batchVertexCount_ + count > maxVertices_ || batchIndexCount_ + indexCount > kIndexCapacity) Flush();
  // Read after the possible flush, which resets the count to zero. With 4 vertices already
  // waiting, indices 0, 1, 2 become 4, 5, 6, pointing at the vertices appended below.
  const uint16_t base = static_cast<uint16_t>(batchVertexCount_);
  for (int i = 0; i < indexCount; ++i) indexBuffer_[batchIndexCount_ + i] = static_cast<uint16_t>(indices[i] + base);
  batchIndexCount_ += indexCount;
  AppendVertices(vertices);
}

}  // namespace TS50
