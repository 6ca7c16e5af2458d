// The picture window: shows one texture at the texture's size times a scale, optionally flipped, turned
// by 90 degrees or translucent. It is opaque when it paints every pixel of its rectangle. Scripts create
// it with the window type "Bitmap".
#pragma once

#include <cstdint>
#include <memory>

#include "core/window/window.h"

namespace TS50 {

class TTexture;

class TImage : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TImage, TWindow)

  // screenBit sets bit kWindowScreenBit (every creator passes true); the window starts opaque.
  explicit TImage(bool screenBit = true);
  ~TImage() override;

  // Reads "image", "mask", "scale", "alpha", "mipmap", "hflip", "vflip", "rotate" and "autoscale", takes
  // the texture, then the base keys (the texture's size stands against "w" and "h").
  void Init(TWindowStyle& style) override;
  // The texture at the window origin; nothing without one.
  void Draw() override;

  // With a texture, the window takes its size times scale (halves round up; width and height swapped
  // when rotated).
  void SetTexture(std::shared_ptr<TTexture> texture, float scale);
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }
  float GetScale() const { return scale_; }
  // Opaque exactly at 1.0 with a texture that has no alpha channel.
  void SetAlpha(float alpha);
  float GetAlpha() const { return alpha_; }
  // Flip bits added to every draw: kImageFlipHorizontal, kImageFlipVertical.
  void SetDrawFlags(int32_t flags);
  int32_t GetDrawFlags() const { return drawFlags_; }
  // Turns the picture by 90 degrees and re-sizes the window.
  void SetRotated(bool on);
  bool IsRotated() const { return rotated_; }

  // The flips of "hflip" and "vflip": mirrored within the picture's own box.
  static constexpr int32_t kImageFlipHorizontal = 0x11;
  static constexpr int32_t kImageFlipVertical = 0x12;

 private:
  void FitToTexture();

  std::shared_ptr<TTexture> texture_;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int32_t drawFlags_ = 0;
  bool rotated_ = false;
};

}  // namespace TS50
