// The per-draw parameters an item's OnDraw handler gives through "gShader": colour, alpha, texture scroll,
// texture window, blend mode, and the handler's clock. An item keeps the last record taken.
#pragma once

namespace TS50 {

struct ShaderParams {
  float alpha = 1.0f;
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float scrollX = 0.0f;
  float scrollY = 0.0f;
  float texcoord1U = 0.0f;
  float texcoord1V = 0.0f;
  float texcoord2U = 1.0f;
  float texcoord2V = 1.0f;
  int blendMode = 0;  // a TBlendMode
  float time = 0.0f;  // seconds since the item's shader clock started
  int flag = 0;
};

}  // namespace TS50
