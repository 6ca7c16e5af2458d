#pragma once

namespace TS50 {

// When the setting "firstframefile" names a file, the first frame drawn is saved there as a PNG (once),
// so that a run can be checked by its picture.
void SaveFirstFrameIfAsked();

}  // namespace TS50
