// The game's global script functions: what each Lua global does (bound in global_functions_lua.cpp).
// Functions that take an item or window name search the top modal's tree (the top modal first, then its
// children front to back, any depth); an item is the first window of that name there when it is a game
// item. A name that finds nothing makes a function do nothing and give its "not found" value (-1 or
// false). Main thread only.
#pragma once

#include "core/base/string.h"

struct lua_State;

namespace TS50 {

class TLuaTable;

namespace GlobalFunctions {

// ---- sounds (sound group 0 for sounds, 1 for music) ----
// "PlaySound": plays the name in group 0 (kept loaded in the level assets) and appends the voice to the
// playing sounds; its 1-based position there, or -1 when it plays nothing (its file is not found, or is
// not Ogg Vorbis), which is logged with the place of the Lua code that asked.
int PlaySound(const TString& name, bool loop);
// "PlayMusic", "PlaySoundGroup" and "PlayMusicGroup": the same, in group 1 or the group given; the voice
// is not kept.
void PlayMusic(const TString& name, bool loop);
void PlaySoundGroup(const TString& name, int group, bool loop);
// The group takes base x factor as its volume, base being the own volume of group 0 (sounds) or 1
// (music), without the master; a factor that leaves a positive base as it is changes nothing.
void SetSoundGroupVolume(int group, float factor);
void SetMusicGroupVolume(int group, float factor);
// A playing sound by its 1-based position; a position outside the list, or an empty entry, does nothing.
void StopSound(int index, float fadeSeconds);
// The pan clamped to -1 .. 1.
void PanSound(int index, float pan);
void PauseSound(int index, bool pause, float fadeSeconds);
// Every voice of every group stops at once, and the playing sounds are forgotten.
void StopAllSounds();
// The master volume.
void SetAudioVolume(float volume);

// ---- items and windows ----
bool IsItemExist(const TString& name);
void EnableEventListen(const TString& name, bool listen);
void SetEvents(const TString& name, TLuaTable* handlers);
void SetShader(const TString& name, TLuaTable* handlers, bool keepClock);
void SetVertex(const TString& name, TLuaTable* handlers);
// The window and its subtree: texts, pictures and items take the alpha (a button's children do, the
// button does not); with the depth they move among their siblings by a reorder code 0 to 3.
void SetWindowAlpha(const TString& name, float alpha);
void SetWindowDepth(const TString& name, int depth);
// A text window of that name takes the colour {r, g, b, a} (each 0 when missing); other windows are left
// alone.
void SetTextColor(const TString& name, TLuaTable* colour);
// The item's animation: 0 <= frame < the frame count shows that frame; the others do nothing.
void SetFrame(const TString& name, int frame);
// -1 without the item or its animation.
int GetFrame(const TString& name);
int GetFrameCount(const TString& name);
// That timeline ("main" for an empty name); nothing for an item without an animation.
void PlayAnimation(const TString& name, const TString& timeline);
void StopAnimation(const TString& name);
// Whether the item's animation, or an animation below it, plays; false without one.
bool IsPlayingAnimation(const TString& name);

// ---- assets, layouts and files ----
// The table's values, each after the prefix, loaded into the level assets (a failure is logged).
void SetAssets(TLuaTable* names, const TString& prefix);
// Does nothing: the level assets stay until shut-down.
void ClearLevelAssets();
// table[frame image name without "inv_" and ".png"] = the frame's 0-based position in the animation
// file's frame list; a file that cannot be read leaves the table as it was (logged).
void GetAnimNodes(const TString& file, TLuaTable* table);
// Calls the global function of that name once per item of the layout file with (name, x, y, opacity
// 0 .. 255); an error in one call is reported and the next item follows. CreateLayout calls
// "CreateGameItem".
void ProcessLayout(const TString& file, const TString& functionName);
void CreateLayout(const TString& file);
bool IsFileExists(const TString& file);
void OpenURL(const TString& url);
// The named texture saved as ".png" or ".jpg" (by the file's extension, quality 1); false for another
// extension or a name that gives no texture (logged).
bool SaveImage(const TString& texture, const TString& file);
void DoLuaString(const TString& code);

}  // namespace GlobalFunctions

// Binds the game's global script functions as Lua globals of the state, in their fixed order. "PlaySound"
// replaces the window script's function of that name.
void BindGlobalFunctions(lua_State* L);

}  // namespace TS50
