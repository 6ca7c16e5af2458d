// An animation file loaded as an asset load does: the XML form, or the ".anm" form when the input
// starts with its mark (the old format is switched on). The file's frames are cut from a real sheet
// (or the sheet and mask it names), every frame is measured and drawn, and every timeline is played
// on a clock stepped through pauses and resumes.
#include <cstring>
#include <memory>
#include <string>

#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/animation_instance.h"
#include "tests/core/graphics2d/animation_fixture.h"
#include "tests/fuzz/fuzz_fixture.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

namespace {

constexpr int kClockSteps = 24;

class TAnimationFuzz : public TFuzzFixture<TAnimationFixture> {
 public:
  TAnimationFuzz() {
    UseFiles({{"anim/sheet.png", RowSheetPng(4)}, {"anim/mask.png", RowSheetPng(4)}});
    SetSetting("animreadoldscript", "1");
  }

  void Run(const uint8_t* data, size_t size) {
    const bool anm = size >= 4 && std::memcmp(data, "ANIM", 4) == 0;
    const TString name = anm ? "anim/fuzz.anm" : "anim/fuzz.xml";
    RegisterMemoryFile(name, data, unsigned(size));
    clock_->now = 1000;
    {
      auto texture = std::make_shared<TAnimatedTexture>(name);
      texture->LoadNow();
      Measure(*texture);
      Play(texture);
    }
    manager_->Update();
    RegisterMemoryFile(name, nullptr, 0);
    FinishInput();
  }

 private:
  void Measure(TAnimatedTexture& texture) {
    texture.GetAllFramesBounds();
    if (!Begin2dFrame()) return;
    for (int i = -1; i <= texture.GetFrameCount(); ++i) {
      texture.GetFrameRegPoint(i);
      texture.GetFrameSourceRect(i);
      texture.GetFrameInfo(i);
      texture.SetFrame(i);
      texture.GetWidth();
      texture.GetHeight();
      texture.DrawSprite(8.0f, 8.0f, 1.0f, 1.0f, 30.0f, 0);
    }
    End2dFrame();
  }

  void Play(const std::shared_ptr<TAnimatedTexture>& texture) {
    for (const auto& [timelineName, timeline] : texture->GetAnimationData().timelines) {
      auto instance = T2dAnimationInstance::Create(timeline, clock_);
      for (int step = 0; step < kClockSteps; ++step) {
        clock_->now += 7 * step;
        if (step % 8 == 3) instance->Pause(true);
        if (step % 8 == 5) instance->Pause(false);
        instance->Update();
        texture->SetFrame(instance->GetFrame());
      }
      instance->TakePendingTexture();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TAnimationFuzz* const fuzz = new TAnimationFuzz;
  fuzz->Run(data, size);
  return 0;
}
