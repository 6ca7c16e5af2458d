/*
 * Walks the rows of a triangle's bounds and hands each covered pixel to the fragment stage.
 * SetupTriangle must have returned true for the setup, whose flags decide which attributes are
 * evaluated per pixel. A triangle with a pixel program takes its own loop and shades from
 * varyings; the other loop fills one FragmentInput with colour, texture and depth values.
 */
#include "sys/video/software/raster/triangle_raster.h"

#include "sys/video/software/raster/fragment_pipeline.h"
#include "sys/video/software/raster/pixel_program.h"

namespace TS50::video {

void RasterizeTriangle(const DrawSetup& draw, const TriangleSetup& setup) {
  // The setup holds varying planes only when its program flag is set, so a draw program alone is
  // not enough.
  const ProgramSetup* program = setup.program ? draw.pixel.program.get() : nullptr;
  if (program != nullptr) {
    Varyings varyings;
    for (int py = setup.bounds.top; py < setup.bounds.bottom; ++py) {
      int first, last;
      TriangleRowSpan(setup, py, &first, &last);
      // Both ends are inclusive; an uncovered row comes back with last = first - 1 and the loop
      // does not run.
      for (int px = first; px <= last; ++px) {
        VaryingsAt(setup, px, py, &varyings);
        WriteFragment(draw.pixel, px, py, static_cast<float>(setup.z.At(px, py)),
                      program->pixelProgram->Shade(*program, varyings));
      }
    }
    return;
  }
  // Reused for every pixel, so flat colours are stored once and survive the loop.
  FragmentInput input;
  input.magnify = setup.magnify;
  if (setup.flat) {
    input.diffuse = setup.flatDiffuse;
    input.specular = setup.flatSpecular;
  }
  const bool mipmapped = setup.textured && draw.pixel.sampler.levels != nullptr;
  for (int py = setup.bounds.top; py < setup.bounds.bottom; ++py) {
    int first, last;
    TriangleRowSpan(setup, py, &first, &last);
    for (int px = first; px <= last; ++px) {
      input.z = static_cast<float>(setup.z.At(px, py));
      if (setup.perspectiveColor) {
        PerspectiveColorsAt(setup, px, py, &input.diffuse, &input.specular);
      } else if (!setup.flat) {
        // Reached only without perspective colour, where SetupTriangle has filled the fixed-point
        // planes.
        for (int channel = 0; channel < 4; ++channel) {
          input.diffuse[channel] = RoundColorPlaneValue(setup.diffuse[channel].At(px, py));
          input.specular[channel] = RoundColorPlaneValue(setup.specular[channel].At(px, py));
        }
      }
      if (setup.textured) TexCoordsAt(setup, px, py, &input.s, &input.t);
      if (mipmapped) input.lod = LevelOfDetailAt(setup, px, py);
      ShadeFragment(draw.pixel, px, py, input);
    }
  }
}

}  // namespace TS50::video
