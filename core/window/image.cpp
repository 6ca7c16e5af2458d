/*
 * Paints one texture, scaled and optionally flipped or turned a quarter, in a window sized to fit
 * it. Init reads the description, gets the texture and hands it to SetTexture, which stores it and
 * fits the window; Draw only reads the stored state. The opaque flag starts set, and Init and
 * SetAlpha clear it where the picture may not cover what lies behind. The setters ask the window
 * manager for a redraw.
 */
#include "core/window/image.h"

#include <cmath>
#include <numbers>

#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "core/window/window_manager.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

void Invalidate() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

// A side of the texture times the scale: the nearest integer, a half going up, held to the coordinate
// limit.
int ScaledSide(int side, float scale) {
  // For example, a side of 5 at scale 0.5 gives 2.5, plus 0.5 is 3, so 3 pixels.
  return SaturateWindowCoord(std::floor(static_cast<double>(side) * static_cast<double>(scale) + 0.5));
}

}  // namespace

TImage::TImage(bool screenBit) {
  if (screenBit) flags_ |= kWindowScreenBit;
  SetFlags(GetFlags() | kWindowOpaque);
}

TImage::~TImage() = default;

void TImage::SetTexture(std::shared_ptr<TTexture> texture, float scale) {
  texture_ = std::move(texture);
  scale_ = WindowScale(scale);
  FitToTexture();
  Invalidate();
}

void TImage::FitToTexture() {
  // Without a texture the window keeps the size it has.
  if (!texture_) return;
  const int width = ScaledSide(texture_->GetWidth(), scale_);
  const int height = ScaledSide(texture_->GetHeight(), scale_);
  // A quarter turn swaps the sides: a 100 by 40 texture at scale 2 makes a window 80 wide and 200
  // high.
  if (rotated_) {
    SetSize(height, width);
  } else {
    SetSize(width, height);
  }
}

void TImage::SetAlpha(float alpha) {
  alpha_ = alpha;
  // Judged by the texture held at this moment, so the picture has to be set before the alpha for
  // the flag to come on.
  const bool opaque = alpha == 1.0f && texture_ && !texture_->HasAlpha();
  SetFlags((GetFlags() & ~kWindowOpaque) | (opaque ? static_cast<uint32_t>(kWindowOpaque) : 0u));
  Invalidate();
}

void TImage::SetDrawFlags(int32_t flags) {
  drawFlags_ = flags;
  Invalidate();
}

void TImage::SetRotated(bool on) {
  // Refitting only on a real change keeps a size that was set by other means when the same value
  // is set again.
  if (on != rotated_) {
    rotated_ = on;
    FitToTexture();
  }
  Invalidate();
}

void TImage::Init(TWindowStyle& style) {
  const TString image = style.GetString("image", TString());
  const TString mask = style.GetString("mask", TString());
  float scale = WindowScale(style.GetNumber("scale", 1.0));
  const bool alpha = style.GetBool("alpha", false);
  const bool mipmap = style.GetBool("mipmap", false);
  int32_t flags = style.GetBool("hflip", false) ? kImageFlipHorizontal : 0;
  if (style.GetBool("vflip", false)) flags |= kImageFlipVertical;
  drawFlags_ = flags;
  // Must be stored before SetTexture below, whose fit reads it to decide whether the sides swap.
  rotated_ = style.GetBool("rotate", false);
  const bool autoscale = style.GetBool("autoscale", false);

  TString textureName = image;
  if (alpha) {
    textureName += "?alpha,";
    SetFlags(GetFlags() & ~kWindowOpaque);
  }
  // The options follow one '?': "pic" with both becomes "pic?alpha,mipmap,", with mipmap alone
  // "pic?mipmap,".
  if (mipmap) textureName += alpha ? "mipmap," : "?mipmap,";
  std::shared_ptr<TTexture> texture;
  if (mask.NotEmpty() && image.NotEmpty()) {
    texture = TTexture::GetMasked(textureName, mask);
    if (!texture) style.ReportMissingImage("mask", image + " masked by " + mask);
  } else if (image.NotEmpty()) {
    texture = TTexture::Get(textureName);
    if (!texture) style.ReportMissingImage("image", image);
    if (texture && texture->HasAlpha()) SetFlags(GetFlags() & ~kWindowOpaque);
  }
  // Nothing is painted without a picture, so nothing is covered.
  if (!texture) SetFlags(GetFlags() & ~kWindowOpaque);
  // Autoscale yields to an explicit scale other than 1. One factor serves both sides, the height's
  // if it enlarges, else the width's: a 640 by 480 picture on a 1280 by 720 display has factors 2
  // and 1.5 and gets 1.5.
  if (texture && scale == 1.0f && autoscale) {
    const TDisplayModeInfo display = TRenderHost::Get().GetDisplayMode();
    const int textureWidth = texture->GetWidth();
    const int textureHeight = texture->GetHeight();
    const float sx = textureWidth != 0 ? static_cast<float>(display.width) / static_cast<float>(textureWidth) : 1.0f;
    const float sy = textureHeight != 0 ? static_cast<float>(display.height) / static_cast<float>(textureHeight) : 1.0f;
    scale = sy > 1.0f ? sy : sx;
  }
  SetTexture(texture, scale);
  // Runs after the fit, so that a size given in the description replaces the one taken from the
  // picture.
  TWindow::Init(style);
  // A missing picture costs only itself: the window keeps the size its description gives, and without
  // one takes its parent's, so that the windows it holds are still laid out and drawn.
  if (!texture && image.NotEmpty() && GetWidth() == 0 && GetHeight() == 0 && GetParent() != nullptr) {
    SetSize(GetParent()->GetWidth(), GetParent()->GetHeight());
  }
}

void TImage::Draw() {
  if (!texture_) return;
  const TBegin2dGuard block;
  TDrawParams params(TVec2(0.0f, 0.0f), alpha_, scale_, 0);
  params.flags |= drawFlags_ | kUseRegistrationPoint;
  if (rotated_) {
    // The pivot is the picture's bottom left corner in unscaled texture pixels, as the scale is
    // passed separately. With the quarter turn the drawn sides match the swapped ones of
    // FitToTexture.
    params.registrationPoint = TVec2(0.0f, static_cast<float>(texture_->GetHeight()));
    params.transform.Rotate(std::numbers::pi_v<float> / 2.0f);
  }
  texture_->Draw(params);
}

}  // namespace TS50
