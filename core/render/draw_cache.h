// Collects the vertices of consecutive draw calls that share a vertex format and render state into
// one buffer and sends them to the back end as one triangle list. Texture coordinates of textures
// that cover only part of their device texture (padding, atlas entries) are rewritten on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/vertex_array.h"

namespace TS50 {

class TAsset;
class TRendererImpl;

class TDrawCache {
 public:
  // The largest batch in bytes and the index capacity.
  static constexpr int kMaxBufferBytes = 0x200000;
  static constexpr int kIndexCapacity = 65535;
  static constexpr int kMaxBatchVertices = 65535;  // 16-bit indices address every batched vertex

  explicit TDrawCache(TRendererImpl& backEnd);
  TDrawCache(const TDrawCache&) = delete;
  TDrawCache& operator=(const TDrawCache&) = delete;
  virtual ~TDrawCache() = default;

  // Sizes the buffers for the current device: they only grow. Until the first call every draw is
  // dropped.
  void InitBuffers();
  // Draws and empties the batch.
  void Flush();
  void SetFormat(TVertexFormat format);
  void Draw(int primitiveType, const TVertexArray& vertices);
  void DrawIndexed(int primitiveType, const TVertexArray& vertices, const uint16_t* indices, int indexCount);

  int GetBufferBytes() const { return static_cast<int>(vertexBuffer_.size()); }
  int GetMaxVertices() const { return maxVertices_; }

 private:
  // Rewrites the texture coordinates of count vertices at vertices (the cache's copy) for texture.
  void RemapUVs(uint8_t* vertices, TVertexFormat format, int count, const std::shared_ptr<TAsset>& texture) const;
  // Copies and remaps vertices to the end of the batch.
  void AppendVertices(const TVertexArray& vertices);
  // Copies and remaps vertices to the start of the buffer; the array over the copy.
  TVertexArray CopyToBufferStart(const TVertexArray& vertices);
  void TouchPendingTexture() const;
  void RecomputeCapacity();

  TRendererImpl& backEnd_;
  std::vector<uint8_t> vertexBuffer_;
  int stride_ = 0;
  int maxVertices_ = 0;
  int usedBytes_ = 0;
  bool pending_ = false;
  int batchVertexCount_ = 0;
  std::vector<uint16_t> indexBuffer_;
  int batchIndexCount_ = 0;
  bool indexed_ = false;
  TVertexArray batchArray_;
  // A 2D quad fan rewritten as a list of two triangles.
  TColorVertex quadList_[6] = {};
};

}  // namespace TS50
