// Reads what an X server shows: the screen dump that Xvfb keeps in its frame-buffer folder
// (`Xvfb -fbdir <folder>` writes <folder>/Xvfb_screen0 as an XWD image and updates it as it draws).
// Only true-colour (or direct-colour) pictures of 32 bits per pixel are read, which is what a
// 24-bit-deep Xvfb screen holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TS50 {

struct TXScreen {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // rows first, 0xRRGGBB each

  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// The screen in an XWD file; false (and why in *error) for a file that is not a complete XWD picture of
// that kind.
bool ReadXwdScreen(const std::string& path, TXScreen* screen, std::string* error);

// The file Xvfb started with `-fbdir folder` keeps its first screen in.
std::string XvfbScreenFile(const std::string& folder);

}  // namespace TS50
