/*
 * Carries out what the scripts ask of sounds, windows, animations and files. Window and item
 * functions look their name up afresh on each call and hold no pointer between calls. Sounds pass
 * through PlayInGroup, which loads, keeps and starts them; PlaySound alone stores the voice in
 * gPlayingSounds, and the position it returns is the handle for stopping, panning and pausing.
 * Layouts and code strings run through the window script, so they need a window manager that has
 * one.
 */
#include "game/global_functions.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/app/script_place.h"
#include "core/app/shell_services.h"
#include "core/base/file.h"
#include "core/base/log.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/sprite.h"
#include "core/render/texture.h"
#include "core/sound/sound.h"
#include "core/sound/sound_data_source.h"
#include "core/sound/sound_instance.h"
#include "core/sound/sound_manager.h"
#include "core/window/modal_window.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/anim_nodes_file.h"
#include "game/game_item.h"
#include "game/game_window_visitors.h"
#include "game/layout_file.h"
#include "game/level_assets.h"

namespace TS50::GlobalFunctions {
namespace {

// Besides being where PlaySound and PlayMusic play, these are the base groups whose own volumes
// ScaleGroupVolume multiplies.
constexpr int kSoundGroup = 0;
constexpr int kMusicGroup = 1;

TWindowScript* WindowScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

TWindow* FindInTopModal(const TString& name) {
  TWindowManager* manager = TWindowManager::GetInstance();
  TModalWindow* top = manager != nullptr ? manager->GetTopModal() : nullptr;
  return top != nullptr ? top->FindChildWindow(name, -1) : nullptr;
}

GameItem* FindItem(const TString& name) { return WindowCast<GameItem>(FindInTopModal(name)); }

// Null both for a missing item and for an item without an animation. The shared pointer keeps the
// sprite alive while the caller works on it.
std::shared_ptr<TAnimatedSprite> FindAnimation(const TString& name) {
  GameItem* item = FindItem(name);
  return item != nullptr ? item->GetAnimatedSprite() : nullptr;
}

// The sound under "name?group=n", kept loaded in the level assets and started; false when it plays
// nothing.
bool PlayInGroup(const TString& name, int group, bool loop, std::shared_ptr<TSoundInstance>* voice) {
  // The group is part of the asset's name: "step" in groups 0 and 3 is asked for and kept as
  // "step?group=0" and "step?group=3".
  const TString assetName = name + TString::Format("?group=%d", group);
  // A sound that plays nothing says why on one line with the script's place, its own load saying nothing:
  // a file that is not there is told apart from one that is but does not decode (a WAV file, say).
  std::shared_ptr<TSound> sound = TSound::Get(assetName, true, TSound::TFailureReport::kByCaller);
  if (sound) {
    gLevelAssets.AddAsset(assetName, sound, true);
    *voice = sound->Play(loop, 0.0f);
  }
  // Catches both a sound that did not load and one whose Play gave no voice. The caller must pass
  // an empty pointer, or an old voice left in it would count as success.
  if (!*voice) {
    DebugLog(WithScriptPlace(TString::Format("sound %s %s", name, SoundFileProblem(name))));
    return false;
  }
  return true;
}

// The group's volume becomes base x factor, base being the base group's own volume: the master volume
// applies on top of every group, so counting it here would apply it twice (and, while muted, silence the
// group for good).
void ScaleGroupVolume(int baseGroup, int group, float factor) {
  TSoundManager* manager = TSoundManager::GetInstance();
  if (manager == nullptr) return;
  // Tested before the product is made: even with a base of 0, an infinite or NaN factor gives NaN,
  // which would be set as the volume.
  if (!std::isfinite(factor)) {
    DebugLog(TString::Format("Sound group %d: volume factor %f refused", group, factor));
    return;
  }
  const float base = manager->GetOwnGroupVolume(baseGroup);
  const float scaled = base * factor;
  // With a base of 0.5, factor 0.5 sets 0.25, while factor 1 gives 0.5 again and the group keeps
  // whatever volume it had. A base of 0 sets 0 for every factor.
  if (base == 0.0f || (base > 0.0f && scaled != base)) manager->SetGroupVolume(group, scaled);
}

// The range is tested before the cast and the subtraction, as index 0 would wrap round to a huge
// position. With three voices, 1 to 3 pass and 3 reads element 2. The list keeps ownership, so the
// pointer is for use at once.
TSoundInstance* PlayingSound(int index) {
  if (index < 1 || static_cast<size_t>(index) > gPlayingSounds.size()) return nullptr;
  return gPlayingSounds[static_cast<size_t>(index) - 1].get();
}

}  // namespace

// ---- sounds ----

int PlaySound(const TString& name, bool loop) {
  std::shared_ptr<TSoundInstance> voice;
  if (!PlayInGroup(name, kSoundGroup, loop, &voice)) return -1;
  // A failed sound has returned before this, so it takes up no position. The size after the append
  // is the new voice's 1-based position: the third voice gets 3.
  gPlayingSounds.push_back(std::move(voice));
  return static_cast<int>(gPlayingSounds.size());
}

void PlayMusic(const TString& name, bool loop) {
  std::shared_ptr<TSoundInstance> voice;
  // The result can be dropped because PlayInGroup has already logged a failure. The script gets no
  // handle, so StopSound cannot reach this voice, but StopAllSounds can.
  PlayInGroup(name, kMusicGroup, loop, &voice);
}

void PlaySoundGroup(const TString& name, int group, bool loop) {
  std::shared_ptr<TSoundInstance> voice;
  PlayInGroup(name, group, loop, &voice);
}

void SetSoundGroupVolume(int group, float factor) { ScaleGroupVolume(kSoundGroup, group, factor); }

void SetMusicGroupVolume(int group, float factor) { ScaleGroupVolume(kMusicGroup, group, factor); }

void StopSound(int index, float fadeSeconds) {
  // The entry stays in the list after the kill, so the positions scripts hold for other voices do
  // not shift.
  if (TSoundInstance* voice = PlayingSound(index)) voice->Kill(fadeSeconds);
}

void PanSound(int index, float pan) {
  pan = std::clamp(pan, -1.0f, 1.0f);
  if (TSoundInstance* voice = PlayingSound(index)) voice->SetPan(pan);
}

void PauseSound(int index, bool pause, float fadeSeconds) {
  if (TSoundInstance* voice = PlayingSound(index)) voice->Pause(pause, fadeSeconds);
}

void StopAllSounds() {
  if (TSoundManager* manager = TSoundManager::GetInstance()) manager->KillGroup(-1);
  // Numbering starts again at 1, so a position a script kept from before may then mean a newer
  // voice.
  gPlayingSounds.clear();
}

void SetAudioVolume(float volume) {
  if (TSoundManager* manager = TSoundManager::GetInstance()) manager->SetMasterVolume(volume);
}

// ---- items and windows ----

bool IsItemExist(const TString& name) { return FindItem(name) != nullptr; }

void EnableEventListen(const TString& name, bool listen) {
  if (GameItem* item = FindItem(name)) item->SetListening(listen);
}

void SetEvents(const TString& name, TLuaTable* handlers) {
  if (GameItem* item = FindItem(name)) item->SetEvents(*handlers);
}

void SetShader(const TString& name, TLuaTable* handlers, bool keepClock) {
  if (GameItem* item = FindItem(name)) item->SetShaderHandler(*handlers, keepClock);
}

void SetVertex(const TString& name, TLuaTable* handlers) {
  if (GameItem* item = FindItem(name)) item->SetVertexHandler(*handlers);
}

void SetWindowAlpha(const TString& name, float alpha) {
  TWindow* window = FindInTopModal(name);
  if (window == nullptr) return;
  TWindowFader fader(alpha);
  // The children are walked from here because Visit does not descend from every kind of window.
  // Where it does, as for a picture, they are met twice, which only sets the same alpha again.
  window->WalkChildren(fader, false);
  fader.Visit(window);
}

void SetWindowDepth(const TString& name, int depth) {
  TWindow* window = FindInTopModal(name);
  if (window == nullptr) return;
  WindowDepthSpider spider(depth);
  // Visit moves a picture, text or item without going into its children, so they are walked
  // separately, before the window itself moves among its siblings.
  window->WalkChildren(spider, false);
  spider.Visit(window);
}

void SetTextColor(const TString& name, TLuaTable* colour) {
  TText* text = WindowCast<TText>(FindInTopModal(name));
  if (text == nullptr) return;
  if (colour->GetType() != LUA_TTABLE) {
    DebugLog(TString::Format("SetTextColor %s: the colour is not a table; the text keeps its colour", name));
    return;
  }
  float channels[4];
  // Lua lists count from 1, hence i + 1. {1, 0.5} gives red 1, green 0.5, blue 0 and alpha 0, so a
  // colour meant to be seen must state its alpha.
  for (int i = 0; i < 4; ++i) channels[i] = LuaNumberToFloat(colour->GetNumberAt(i + 1, 0));
  text->SetColor(TColor(channels[0], channels[1], channels[2], channels[3]));
}

void SetFrame(const TString& name, int frame) {
  const std::shared_ptr<TAnimatedSprite> animation = FindAnimation(name);
  if (animation && frame >= 0 && frame < animation->GetFrameCount()) animation->SetFrame(frame);
}

int GetFrame(const TString& name) {
  const std::shared_ptr<TAnimatedSprite> animation = FindAnimation(name);
  return animation ? animation->GetFrame() : -1;
}

int GetFrameCount(const TString& name) {
  const std::shared_ptr<TAnimatedSprite> animation = FindAnimation(name);
  return animation ? animation->GetFrameCount() : -1;
}

void PlayAnimation(const TString& name, const TString& timeline) {
  const std::shared_ptr<TAnimatedSprite> animation = FindAnimation(name);
  if (!animation) return;
  // Settled before the check below, so the log and the playback use the same name.
  const TString played = timeline.IsEmpty() ? TString("main") : timeline;
  // A misspelt timeline stops the animation: say so, with the names the maker may have meant.
  const std::shared_ptr<TAnimatedTexture> texture = animation->GetAnimatedTexture();
  if (texture && !texture->GetAnimation(played)) {
    DebugLog(WithScriptPlace(TString::Format("PlayAnimation: '%s' has no timeline '%s'; its timelines are: %s", name,
                                             played, texture->ListTimelines())));
  }
  // Reached for an unknown timeline too: the check above only reports and does not return.
  animation->PlayAnimation(played);
}

void StopAnimation(const TString& name) {
  if (const std::shared_ptr<TAnimatedSprite> animation = FindAnimation(name)) animation->StopAnimation();
}

bool IsPlayingAnimation(const TString& name) {
  const std::shared_ptr<TAnimatedSprite> animation = FindAnimation(name);
  return animation && animation->IsAnimating(-1);
}

// ---- assets, layouts and files ----

void SetAssets(TLuaTable* names, const TString& prefix) {
  TLuaObjectWrapper* key = nullptr;
  // Next starts from a null key and moves it on at each call; the loop owns the value it gets and
  // deletes it.
  while (TLuaObjectWrapper* value = names->Next(&key)) {
    lua_State* L = value->GetState();
    TString assetName;
    if (LuaReserve(L, 1)) {
      value->Push(L);
      // With the prefix "level/" the value "door.png" becomes "level/door.png". The pop restores
      // the stack height before the walk goes on.
      assetName = prefix + LuaToString(L, -1);
      lua_pop(L, 1);
    }
    delete value;
    gLevelAssets.AddAsset(assetName);
  }
}

void ClearLevelAssets() {}

void GetAnimNodes(const TString& file, TLuaTable* table) {
  const std::optional<std::vector<AnimNode>> nodes = ReadAnimNodesFile(file);
  if (!nodes) return;
  // Entries already in the table under other keys stay, and a key met twice ends with the later
  // position.
  for (const AnimNode& node : *nodes) table->SetNumber(node.key, node.position);
}

void ProcessLayout(const TString& file, const TString& functionName) {
  TWindowScript* script = WindowScript();
  if (script == nullptr) return;
  for (const LayoutItem& item : ReadLayoutFile(file)) {
    lua_State* L = script->GetLuaState();
    // Five slots: the function and its four arguments. Without room the rest of the layout is
    // dropped, not just this item.
    if (!LuaReserve(L, 5)) return;
    // An error leaves its message behind; the next item starts from the same height.
    const TLuaStackGuard guard(L);
    // The function goes on the stack first and the arguments follow in the order it receives them;
    // the 4 and 0 given to RunFunction are their count and that of the results, and must change
    // with the pushes.
    LuaGetGlobalRaw(L, functionName.CStr());
    LuaPushString(L, item.name);
    lua_pushnumber(L, item.x);
    lua_pushnumber(L, item.y);
    lua_pushnumber(L, item.opacity);
    script->RunFunction(4, 0);
  }
}

void CreateLayout(const TString& file) { ProcessLayout(file, "CreateGameItem"); }

bool IsFileExists(const TString& file) { return FileExists(file); }

void OpenURL(const TString& url) {
  if (TShellServices* shell = TShellServices::Get()) shell->LaunchURL(url);
}

bool SaveImage(const TString& texture, const TString& file) {
  const std::shared_ptr<TTexture> image = TTexture::Get(texture);
  if (!image) {
    DebugLog(TString::Format("SaveImage: %s gives no texture; %s is not written", texture, file));
    return false;
  }
  // A save that fails returns false from here without a log line of its own.
  return image->Save(file, 1.0f);
}

void DoLuaString(const TString& code) {
  if (TWindowScript* script = WindowScript()) script->DoLuaString(code);
}

}  // namespace TS50::GlobalFunctions
