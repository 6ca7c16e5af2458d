// The sample game's generated assets: each part adds its files (a path inside the assets folder and
// the file's bytes) to the list the generator writes.
#pragma once

#include <string>
#include <vector>

#include "tools/sample_canvas.h"

namespace sample {

struct File {
  std::string path;
  std::string bytes;
};
using Files = std::vector<File>;

// Play-field items: key, chest (with its opening animation), lever, dial, gem, coin.
void AddItemPictures(Files* files);
// Interface pictures: button looks, dialog frames, slider parts, particle dots, the cursor.
void AddInterfacePictures(Files* files);
// Scenes: the background, a sky that tiles across, and the workshop's window frame, door (with its
// animation), safe (closed and open) and its dial, note, inventory bar and arrow.
void AddScenePictures(Files* files);
// The vault's background.
void AddVaultPictures(Files* files);
// Sound effects and a music loop, Ogg Vorbis.
void AddSounds(Files* files);

// Shared by the picture parts.
// A soft shadow of the shape, offset down and to the right.
void DropShadow(Canvas& canvas, const Shape& shape, float dx, float dy, float softness, float opacity);
// Wood: the base colour streaked along x by noise.
Paint WoodPaint(const Rgba& base, uint32_t seed, float grainScale = 1.0f);
// A metal gradient from light at the top to dark at the bottom of [top, bottom].
Paint MetalPaint(const Rgba& base, float top, float bottom);
// An animation file over a sheet of `count` frames of w x h in one row, registration point at the
// centre of the frame's bottom: a timeline "main" that plays the frames in order at frameMs and holds
// the last, and "close" that plays them backwards and holds the first.
std::string SheetAnimationXml(const std::string& sheetName, const std::string& name, int count, int w, int h,
                              int frameMs);

}  // namespace sample
