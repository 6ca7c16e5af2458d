// The play field's registry of the effect sprites its scripts started: entries are dropped once their
// effect has finished and moved every frame while they follow a window or the cursor.
#include <algorithm>
#include <optional>

#include "game/application.h"
#include "game/fx_sprite.h"
#include "game/game_window.h"

namespace TS50 {

GameEffectEntry* TGameWindow::FindEffect(int id) {
  const auto found = std::find_if(effects_.begin(), effects_.end(),
                                  [id](const GameEffectEntry& entry) { return entry.id == id; });
  return found != effects_.end() ? &*found : nullptr;
}

void TGameWindow::ForgetFollowedWindow(const TWindow* window) {
  for (GameEffectEntry& entry : effects_) {
    if (entry.item == window) entry.item = nullptr;
    if (entry.holder == window) entry.holder = nullptr;
  }
}

void TGameWindow::PostDraw() {
  std::erase_if(effects_, [](const GameEffectEntry& entry) { return !entry.effect || entry.effect->IsFinished(); });
  for (GameEffectEntry& entry : effects_) {
    if (!entry.follow) continue;
    // Where the followed window or the cursor is on the screen, placed in the coordinates of the item the
    // effect is drawn under (the play field's would put it off by that item's place).
    std::optional<TVec2> position;
    if (entry.followItem && entry.item != nullptr) {
      const TRect rect = entry.item->GetScreenRect();
      position = TVec2(static_cast<float>(rect.left), static_cast<float>(rect.top));
    }
    if (entry.followCursor && Application::GetInstance() != nullptr) {
      const TPoint mouse = Application::GetInstance()->GetMousePosition();
      position = TVec2(static_cast<float>(mouse.x), static_cast<float>(mouse.y));
    }
    // A followed window that is gone leaves the effect where it was last put.
    if (!position) continue;
    if (entry.holder != nullptr) {
      const TRect holder = entry.holder->GetScreenRect();
      *position -= TVec2(static_cast<float>(holder.left), static_cast<float>(holder.top));
    }
    const float x = position->x + entry.offsetX;
    const float y = position->y + entry.offsetY;
    if (entry.moveOriginOnly) {
      entry.effect->SetParticleOrigin(TVec3(x, y, 1.0f));
    } else {
      entry.effect->SetPosition(TVec2(x, y));
    }
  }
}

}  // namespace TS50
