// The scripts' per-draw tables of item drawing, fetched once at start-up and let go at shut-down (one that is
// missing is said when an item's handler first needs it):
// "gShader", through which an item's OnDraw handler sees its previous alpha and its clock and gives its
// colour, alpha, texture scroll, texture window and blend mode; and "gVertexQuad", through which an
// OnVertex handler gives the picture's four corners and their colours. One static object of each for the
// whole process. Main thread only.
#pragma once

#include "game/shader_params.h"
#include "game/singleton.h"
#include "game/vertex_quad.h"

namespace TS50 {

class TLuaTable;

// The bits of "gShader.flag": which groups of outputs an OnDraw handler gives.
enum ShaderFlag : int {
  kShaderColor = 0x01,  // "color_r", "color_g", "color_b" (1 when missing)
  kShaderAlpha = 0x02,  // "alpha" (0 when missing)
  kShaderScroll = 0x04,  // "scroll_x", "scroll_y" (0)
  kShaderTextureWindow = 0x08,  // "texcoord1_u", "texcoord1_v" (0), "texcoord2_u", "texcoord2_v" (1)
  kShaderBlendMode = 0x10,  // "blendmode" (0)
};

class ShaderLua : public Morvantic::Core::Singleton<ShaderLua> {
 public:
  ShaderLua() = default;
  ~ShaderLua() override;

  // Takes the window script's global "gShader"; none when it is not a table.
  void Init();
  void Release();
  const TLuaTable* GetTable() const { return table_; }

  // "alpha" and "time" of the item's record, and "flag" 0.
  void WriteInputs(const ShaderParams& params);
  // The record the handler gave: the groups "flag" names, defaults elsewhere (all defaults without a
  // table).
  ShaderParams ReadOutputs() const;

 private:
  TLuaTable* table_ = nullptr;
  bool missingSaid_ = false;
};

class VertexQuadLua : public Morvantic::Core::Singleton<VertexQuadLua> {
 public:
  VertexQuadLua() = default;
  ~VertexQuadLua() override;

  // Takes the window script's global "gVertexQuad"; none when it is not a table.
  void Init();
  void Release();
  const TLuaTable* GetTable() const { return table_; }

  // Corners "x1", "y1" .. "x4", "y4" (0 when missing) and colours "c1" .. "c4" ({r, g, b, a}, each entry
  // 1 when missing); without a table corners at 0 and white.
  VertexQuad Read() const;

 private:
  TLuaTable* table_ = nullptr;
  mutable bool missingSaid_ = false;
};

}  // namespace TS50
