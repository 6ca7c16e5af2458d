#pragma once

#include <cstdint>
#include <vector>

namespace TS50 {

// The back buffer (the frame drawn last) as rows of 8-bit RGB; false without a device or when it
// cannot be read.
bool ReadBackBuffer(std::vector<uint8_t>* rgb, int* width, int* height);

// When the setting "firstframefile" names a file, the first frame drawn is saved there as a PNG (once),
// so that a run can be checked by its picture. A relative path is taken from "startupdir", the folder the
// game was started in.
void SaveFirstFrameIfAsked();

}  // namespace TS50
