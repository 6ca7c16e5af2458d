/*
 * Carries per-draw values between items and their Lua handlers through two global tables of the
 * window script. Init fetches a table and Release frees it; while there is none, the readers give
 * defaults. For the shader table, WriteInputs belongs before the handler's call and ReadOutputs
 * after it: both use the same table, and the flag in it decides which outputs are read.
 */
#include "game/item_shader_lua.h"

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/base/log.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {
namespace {

// The one object of each, alive from static initialisation to the end of the process.
ShaderLua gShaderLua;
VertexQuadLua gVertexQuadLua;

// Null without a window manager, a window script or such a table. The caller owns the result and
// deletes it in Release.
TLuaTable* FetchGlobalTable(const char* name) {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
  return script != nullptr ? script->GetGlobalTable(name) : nullptr;
}

// A game without the table may well draw no item through it: it is said when an item's handler first
// needs it, once a run.
void SayMissingOnce(bool* said, const char* name) {
  if (*said) return;
  *said = true;
  DebugLog(TString::Format("%s is not a table: items' handlers run, but their outputs are the defaults", name));
}

float Number(const TLuaTable& table, const char* key, float defaultValue) {
  return LuaNumberToFloat(table.GetNumber(key, defaultValue));
}

}  // namespace

ShaderLua::~ShaderLua() { Release(); }

void ShaderLua::Init() {
  // Frees the table of an earlier Init; resetting missingSaid_ below lets the new run log a
  // missing table once more.
  Release();
  table_ = FetchGlobalTable("gShader");
  missingSaid_ = false;
}

void ShaderLua::Release() {
  delete table_;
  table_ = nullptr;
}

void ShaderLua::WriteInputs(const ShaderParams& params) {
  if (table_ == nullptr) {
    SayMissingOnce(&missingSaid_, "gShader");
    return;
  }
  // Made once: a key built on every draw would cost an allocation each time.
  static const TString kAlpha("alpha");
  static const TString kTime("time");
  static const TString kFlag("flag");
  table_->SetNumber(kAlpha, params.alpha);
  table_->SetNumber(kTime, params.time);
  // Clears the bits the previous handler left, so a handler that sets no flag gives no outputs.
  table_->SetNumber(kFlag, 0);
}

ShaderParams ShaderLua::ReadOutputs() const {
  ShaderParams params;
  if (table_ == nullptr) return params;
  const TLuaTable& t = *table_;
  // A flag of 5 (1 + 4) reads colour and scroll and leaves the rest at the record's defaults.
  // Values stay in the table between draws, so a group that is flagged but not written gives what
  // was last stored there.
  params.flag = LuaNumberToInt(t.GetNumber("flag", 0));
  if (params.flag & kShaderAlpha) params.alpha = Number(t, "alpha", 0.0f);
  if (params.flag & kShaderColor) {
    params.r = Number(t, "color_r", 1.0f);
    params.g = Number(t, "color_g", 1.0f);
    params.b = Number(t, "color_b", 1.0f);
  }
  if (params.flag & kShaderScroll) {
    params.scrollX = Number(t, "scroll_x", 0.0f);
    params.scrollY = Number(t, "scroll_y", 0.0f);
  }
  if (params.flag & kShaderTextureWindow) {
    params.texcoord1U = Number(t, "texcoord1_u", 0.0f);
    params.texcoord1V = Number(t, "texcoord1_v", 0.0f);
    params.texcoord2U = Number(t, "texcoord2_u", 1.0f);
    params.texcoord2V = Number(t, "texcoord2_v", 1.0f);
  }
  if (params.flag & kShaderBlendMode) params.blendMode = LuaNumberToInt(t.GetNumber("blendmode", 0));
  return params;
}

VertexQuadLua::~VertexQuadLua() { Release(); }

void VertexQuadLua::Init() {
  Release();
  table_ = FetchGlobalTable("gVertexQuad");
  missingSaid_ = false;
}

void VertexQuadLua::Release() {
  delete table_;
  table_ = nullptr;
}

VertexQuad VertexQuadLua::Read() const {
  static constexpr const char* kCornerKeys[4][2] = {{"x1", "y1"}, {"x2", "y2"}, {"x3", "y3"}, {"x4", "y4"}};
  static constexpr const char* kColorKeys[4] = {"c1", "c2", "c3", "c4"};
  const TColor white(1.0f, 1.0f, 1.0f, 1.0f);
  VertexQuad quad;
  if (table_ == nullptr) SayMissingOnce(&missingSaid_, "gVertexQuad");
  for (size_t n = 0; n < 4; ++n) {
    if (table_ == nullptr) {
      // The corners keep the record's own defaults here; only the colours are set.
      quad.colors[n] = white;
      continue;
    }
    quad.corners[n] = TVec2(Number(*table_, kCornerKeys[n][0], 0.0f), Number(*table_, kCornerKeys[n][1], 0.0f));
    quad.colors[n] = table_->GetColor(kColorKeys[n], white);
  }
  return quad;
}

}  // namespace TS50
