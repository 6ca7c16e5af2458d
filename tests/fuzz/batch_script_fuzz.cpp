// A batch-load script run by the batch loader over a small assets folder, then started, so that its
// names are created and its atlases packed. Raw Lua text could loop for ever, so the input is not the
// script: it chooses one from a grammar of what batch scripts do (masks, nested tables, atlas blocks,
// functions calling the loader's natives), with masks and options drawn from the folder's names or
// from the input's own bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/base/file_index.h"
#include "core/graphics2d/asset_loader.h"
#include "tests/core/graphics2d/atlas_fixture.h"
#include "tests/fuzz/fuzz_fixture.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

namespace {

constexpr int kMaxDepth = 3;
constexpr int kMaxElements = 6;
constexpr int kMaxStatements = 4;
constexpr const char* kScriptFile = "scripts/batch.lua";

constexpr const char* kWords[] = {
    "",          "ui",         "ui/",        "ui/*",        "-ui/big*", "ui/sub/",  "ui/walk", "ui/walk.xml",
    "ui/a.png",  "uix",        "anim/",      "-",           "*",        "-*",       "noqueue", "alpha",
    "slow",      "norotate",   "proxyload",  "keepsurface", "outer",    "inner",    "mask=ui/a.png",
    "image=ui/btn.png",        "ui/notes",   "-ui/sub/*",
};

class TScriptWriter {
 public:
  explicit TScriptWriter(FuzzedDataProvider& in) : in_(in) {}

  std::string Script() {
    std::string script = Statements(0);
    if (in_.ConsumeBool()) script += "batch = " + Table(0) + "\n";
    return script;
  }

 private:
  // A Lua string literal: a known word, or bytes of the input written as decimal escapes.
  std::string String() {
    std::string text = in_.ConsumeBool() ? kWords[in_.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)]
                                         : in_.ConsumeRandomLengthString(24);
    std::string literal = "\"";
    for (const unsigned char c : text) {
      if (std::isalnum(c) || c == '/' || c == '*' || c == '-' || c == '.' || c == '=' || c == '_')
        literal += static_cast<char>(c);
      else
        literal += "\\" + std::to_string(c);
    }
    return literal + "\"";
  }
  std::string Bool() { return in_.ConsumeBool() ? "true" : "false"; }

  std::string Statements(int depth) {
    std::string out;
    const int count = in_.ConsumeIntegralInRange(0, kMaxStatements);
    for (int i = 0; i < count; ++i) out += Statement(depth) + "\n";
    return out;
  }

  // Each value is taken in a statement of its own, so that an input decodes alike under every compiler.
  std::string Call(const char* name, std::initializer_list<char> arguments) {
    std::string out = std::string(name) + "(";
    for (const char argument : arguments) {
      if (out.back() != '(') out += ", ";
      out += argument == 's' ? String() : Bool();
    }
    return out + ")";
  }

  std::string Statement(int depth) {
    switch (in_.ConsumeIntegralInRange(0, 10)) {
      case 0: return Call("Add", {'s'});
      case 1: return Call("AddTree", {'s'});
      case 2: return Call("Exclude", {'s'});
      case 3: return Call("ExcludeTree", {'s'});
      case 4: return Call("SetFlags", {'s', 's'});
      case 5: return Call("_StartAtlas", {'s'});
      case 6: return Call("_EndAtlas", {});
      case 7: return Call("GetNextFile", {'s', 's', 'b'});
      case 8: return Call("_AddFiles", {'s', 'b', 'b'});
      case 9: return depth < kMaxDepth ? "Load(" + Table(depth + 1) + ")" : "Start()";
      default: return Call("error", {'s'});
    }
  }

  std::string Table(int depth) {
    std::string out = "{";
    const int count = in_.ConsumeIntegralInRange(0, kMaxElements);
    for (int i = 0; i < count; ++i) out += Element(depth) + ", ";
    return out + "}";
  }

  std::string Element(int depth) {
    const int kind = in_.ConsumeIntegralInRange(0, depth < kMaxDepth ? 5 : 2);
    switch (kind) {
      case 0: return String();
      case 1: return std::to_string(in_.ConsumeIntegral<int8_t>());
      case 2: return Bool();
      case 3: return Table(depth + 1);
      case 4: {
        std::string block = "AsAtlas{";
        if (in_.ConsumeBool()) block += "name = " + String() + ", ";
        block += Table(depth + 1);
        block += ", ";
        block += Table(depth + 1);
        return block + "}";
      }
      default: return "function() " + Statements(depth + 1) + " end";
    }
  }

  FuzzedDataProvider& in_;
};

class TBatchScriptFuzz : public TFuzzFixture<TAtlasFixture> {
 public:
  TBatchScriptFuzz() {
    UseFiles({{"ui/a.png", PatternPng(1, 3, 3)},
              {"ui/btn.png", PatternPng(2, 4, 2)},
              {"ui/big1.png", PatternPng(3, 5, 5)},
              {"ui/big2.png", PatternPng(4, 6, 5)},
              {"ui/sub/c.png", PatternPng(5, 2, 7)},
              {"ui/walk.xml", WriteAnimationXml(RowOfFramesXml("walk.png", 2, kFrameSize, kFrameSize))},
              {"ui/walk.png", RowSheetPng(2)},
              {"ui/walking.png", PatternPng(6, 2, 2)},
              {"ui/notes.txt", "no asset kind"},
              {"uix.png", PatternPng(7, 2, 2)}});
  }

  void Run(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string script = TScriptWriter(in).Script();
    RegisterMemoryFile(kScriptFile, script.data(), unsigned(script.size()));
    {
      TAssetLoader loader;
      loader.RunScript(kScriptFile, in.ConsumeBool() ? "batch" : "");
      loader.Start();
    }
    // A fresh manager: its loader thread finishes (or drops) what the batch queued before the next input.
    manager_.reset();
    manager_.emplace();
    manager_->Update();
    RegisterMemoryFile(kScriptFile, nullptr, 0);
    FinishInput();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBatchScriptFuzz* const fuzz = new TBatchScriptFuzz;
  fuzz->Run(data, size);
  return 0;
}
