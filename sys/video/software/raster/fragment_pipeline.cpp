/*
 * Takes one covered pixel from interpolated inputs to the render target, in integer channels of 0
 * to 255. ShadeFragment samples the texture, runs texture stage 0 through CombineStage and adds
 * specular, then hands the colour to WriteFragment, which tests, blends and stores it.
 * WriteFragment needs only a finished colour and a depth, so it does not depend on how the colour
 * was made. The setup is read only, but the depth and colour buffers it points to are updated in
 * place, and x and y are used as indices unchecked.
 */
#include "sys/video/software/raster/fragment_pipeline.h"

#include <algorithm>

#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/texture_sampler.h"

namespace TS50::video {

namespace {

// The first three members refer to the caller's colours, so an instance must not outlive the
// CombineStage call that builds it.
struct StageInputs {
  const Channels& diffuse;
  const Channels& specular;
  const Channels& texel;
  Channels textureFactor;
  Channels constant;
};

bool ArgIsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

int ArgValue(DWORD arg, int channel, const StageInputs& in) {
  const Channels* source;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
      source = &in.texel;
      break;
    case D3DTA_TFACTOR:
      source = &in.textureFactor;
      break;
    case D3DTA_SPECULAR:
      source = &in.specular;
      break;
    case D3DTA_CONSTANT:
      source = &in.constant;
      break;
    // The temporary register reads as zero in every channel at stage 0, so alpha replication
    // changes nothing and only the complement matters.
    case D3DTA_TEMP:
      return (arg & D3DTA_COMPLEMENT) != 0 ? 255 : 0;
    default:
      source = &in.diffuse;
      break;  // diffuse, and current, which is the diffuse colour at stage 0
  }
  // Replication picks the channel before the complement is taken: with both flags, an alpha of 64
  // gives 191 in every channel.
  int value = (*source)[(arg & D3DTA_ALPHAREPLICATE) != 0 ? kAlpha : channel];
  if ((arg & D3DTA_COMPLEMENT) != 0) value = 255 - value;
  return value;
}

// The weight belongs to a: 200 and 100 at weight 51 give (10200 + 20400) / 255 = 120.
int Lerp(int a, int b, int weight) { return Div255(a * weight + b * (255 - weight)); }

int ApplyOp(DWORD op, int a1, int a2, const StageInputs& in) {
  switch (op) {
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return MulColor(a1, a2);
    case D3DTOP_MODULATE2X:
      return std::min(255, Div255(2 * a1 * a2));
    case D3DTOP_MODULATE4X:
      return std::min(255, Div255(4 * a1 * a2));
    case D3DTOP_ADD:
      return std::min(255, a1 + a2);
    // 128 acts as zero, so 100 and 100 give 72 here and 144 in the doubled form; the result can
    // leave the range at either end, hence the two-sided clamp.
    case D3DTOP_ADDSIGNED:
      return ClampColor(a1 + a2 - 128);
    case D3DTOP_ADDSIGNED2X:
      return ClampColor(2 * (a1 + a2 - 128));
    case D3DTOP_SUBTRACT:
      return std::max(0, a1 - a2);
    case D3DTOP_ADDSMOOTH:
      return std::min(255, a1 + a2 - MulColor(a1, a2));
    case D3DTOP_BLENDDIFFUSEALPHA:
      return Lerp(a1, a2, in.diffuse[kAlpha]);
    case D3DTOP_BLENDTEXTUREALPHA:
      return Lerp(a1, a2, in.texel[kAlpha]);
    case D3DTOP_BLENDFACTORALPHA:
      return Lerp(a1, a2, in.textureFactor[kAlpha]);
    // At stage 0 the current colour is still the diffuse one, so its alpha is the weight.
    case D3DTOP_BLENDCURRENTALPHA:
      return Lerp(a1, a2, in.diffuse[kAlpha]);
    // The first argument already carries its alpha and is added unscaled; only the second is
    // weakened by the texel's alpha.
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return std::min(255, a1 + MulColor(a2, 255 - in.texel[kAlpha]));
    default:
      return a1;  // D3DTOP_SELECTARG1 and the operations stage 0 does not offer
  }
}

int BlendFactor(DWORD factor, int channel, const Channels& source, const Channels& destination,
                const Channels& constant) {
  switch (factor) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_SRCCOLOR:
      return source[channel];
    case D3DBLEND_INVSRCCOLOR:
      return 255 - source[channel];
    case D3DBLEND_SRCALPHA:
    case D3DBLEND_BOTHSRCALPHA:
      return source[kAlpha];
    case D3DBLEND_INVSRCALPHA:
    case D3DBLEND_BOTHINVSRCALPHA:
      return 255 - source[kAlpha];
    case D3DBLEND_DESTALPHA:
      return destination[kAlpha];
    case D3DBLEND_INVDESTALPHA:
      return 255 - destination[kAlpha];
    case D3DBLEND_DESTCOLOR:
      return destination[channel];
    case D3DBLEND_INVDESTCOLOR:
      return 255 - destination[channel];
    // Colour channels take the smaller of source alpha and the room left in destination alpha: 200
    // over 100 gives min(200, 155) = 155.
    case D3DBLEND_SRCALPHASAT:
      return channel == kAlpha ? 255 : std::min(source[kAlpha], 255 - destination[kAlpha]);
    case D3DBLEND_BLENDFACTOR:
      return constant[channel];
    case D3DBLEND_INVBLENDFACTOR:
      return 255 - constant[channel];
    default:
      return 255;  // D3DBLEND_ONE
  }
}

// Products are combined before the single division, so rounding happens once. The subtractions
// compare first to keep the dividend from going negative, and minimum and maximum ignore both
// factors.
int BlendChannel(DWORD op, int source, int sourceFactor, int destination, int destinationFactor) {
  const int s = source * sourceFactor;
  const int d = destination * destinationFactor;
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return s > d ? Div255(s - d) : 0;
    case D3DBLENDOP_REVSUBTRACT:
      return d > s ? Div255(d - s) : 0;
    case D3DBLENDOP_MIN:
      return std::min(source, destination);
    case D3DBLENDOP_MAX:
      return std::max(source, destination);
    default:
      return std::min(255, Div255(s + d));  // D3DBLENDOP_ADD
  }
}

}  // namespace

// An argument the operation ignores does not count: selecting argument 1 is false even when
// argument 2 is the texture. The two texture-alpha blends count whatever their arguments, since
// the texel supplies their weight.
bool StageOpReadsTexture(DWORD op, DWORD arg1, DWORD arg2) {
  switch (op) {
    case D3DTOP_SELECTARG1:
      return ArgIsTexture(arg1);
    case D3DTOP_SELECTARG2:
      return ArgIsTexture(arg2);
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return true;
    default:
      return ArgIsTexture(arg1) || ArgIsTexture(arg2);
  }
}

Channels CombineStage(const PixelSetup& setup, const Channels& texel, const FragmentInput& input) {
  const StageSetup& stage = setup.stage;
  // A disabled colour operation ends the stage for alpha too, whatever the alpha operation says.
  if (stage.colorOp == D3DTOP_DISABLE) return input.diffuse;
  const StageInputs in{input.diffuse, input.specular, texel, UnpackColor(setup.textureFactor),
                       UnpackColor(stage.constant)};
  const bool textureBound = setup.sampler.bound;
  Channels out;
  // Without a texture, an operation that reads one yields the diffuse colour. Modulating diffuse
  // 200 by the zero texel would otherwise give black. Colour and alpha decide this separately.
  const bool colorPassesDiffuse = !textureBound && StageOpReadsTexture(stage.colorOp, stage.colorArg1, stage.colorArg2);
  for (int channel = kBlue; channel <= kRed; ++channel) {
    out[channel] = colorPassesDiffuse ? input.diffuse[channel]
                                      : ApplyOp(stage.colorOp, ArgValue(stage.colorArg1, channel, in),
                                                ArgValue(stage.colorArg2, channel, in), in);
  }
  const bool alphaPassesDiffuse = stage.alphaOp == D3DTOP_DISABLE ||
                                  (!textureBound && StageOpReadsTexture(stage.alphaOp, stage.alphaArg1, stage.alphaArg2));
  out[kAlpha] = alphaPassesDiffuse ? input.diffuse[kAlpha]
                                   : ApplyOp(stage.alphaOp, ArgValue(stage.alphaArg1, kAlpha, in),
                                             ArgValue(stage.alphaArg2, kAlpha, in), in);
  return out;
}

Channels BlendColors(const BlendSetup& blend, const Channels& source, const Channels& destination) {
  const Channels constant = UnpackColor(blend.factor);
  Channels out;
  for (int channel = kBlue; channel <= kAlpha; ++channel) {
    // Alpha always uses its own operation and factors, so the setup must fill them in even when
    // alpha blends like colour.
    const bool alpha = channel == kAlpha;
    const DWORD srcFactor = alpha ? blend.srcAlpha : blend.srcColor;
    const DWORD dstFactor = alpha ? blend.dstAlpha : blend.dstColor;
    out[channel] = BlendChannel(alpha ? blend.alphaOp : blend.colorOp, source[channel],
                                BlendFactor(srcFactor, channel, source, destination, constant), destination[channel],
                                BlendFactor(dstFactor, channel, source, destination, constant));
  }
  return out;
}

void ShadeFragment(const PixelSetup& setup, int x, int y, const FragmentInput& input) {
  Channels texel{0, 0, 0, 0};
  if (setup.sampler.bound) {
    // With mip levels the level of detail drives the sampling; without them, magnify alone chooses
    // between the two filters.
    if (setup.sampler.levels != nullptr) {
      texel = UnpackColor(SampleMipmapped(setup.sampler, input.s, input.t, input.lod));
    } else {
      const DWORD filter = input.magnify ? setup.sampler.magFilter : setup.sampler.minFilter;
      texel = UnpackColor(SampleTexture(setup.sampler, input.s, input.t, IsLinearFilter(filter)));
    }
  }
  Channels source = CombineStage(setup, texel, input);
  // Specular is added after the stage and leaves alpha alone, so the alpha test and blending see
  // the stage's alpha.
  if (setup.specularEnable) {
    for (int channel = kBlue; channel <= kRed; ++channel) {
      source[channel] = std::min(255, source[channel] + input.specular[channel]);
    }
  }
  WriteFragment(setup, x, y, input.z, source);
}

void WriteFragment(const PixelSetup& setup, int x, int y, float fragmentZ, const Channels& source) {
  // This comes before the depth block so that a rejected fragment leaves no depth behind.
  if (setup.alphaTest && !CompareValues(setup.alphaFunc, source[kAlpha], setup.alphaRef)) return;

  if (setup.depthTest) {
    float z = fragmentZ;
    if (setup.depthClip) {
      // Written as a negated range check so that a NaN depth, which fails both comparisons, is
      // dropped.
      if (!(z >= setup.depthMin && z <= setup.depthMax)) return;
    } else {
      z = std::clamp(z, setup.depthMin, setup.depthMax);
    }
    // A reference, so the assignment below updates the buffer. The 64-bit product keeps large row
    // offsets from overflowing, and pitch counts elements, not bytes.
    float& stored = setup.depth.values[static_cast<std::int64_t>(y) * setup.depth.pitch + x];
    if (!CompareValues(setup.depthFunc, z, stored)) return;
    if (setup.depthWrite) stored = z;
  }

  std::uint32_t& pixel = setup.color.pixels[static_cast<std::int64_t>(y) * setup.color.pitch + x];
  Channels destination = UnpackColor(pixel);
  // The target's stored alpha is not meaningful here, so destination-alpha factors must see 255.
  if (setup.color.forceOpaque) destination[kAlpha] = 255;
  const Channels blended = setup.blend.enabled ? BlendColors(setup.blend, source, destination) : source;
  // Indexed by channel, so the order must follow kBlue to kAlpha.
  static constexpr DWORD kMaskBits[4] = {D3DCOLORWRITEENABLE_BLUE, D3DCOLORWRITEENABLE_GREEN, D3DCOLORWRITEENABLE_RED,
                                         D3DCOLORWRITEENABLE_ALPHA};
  Channels written;
  for (int channel = kBlue; channel <= kAlpha; ++channel) {
    written[channel] = (setup.writeMask & kMaskBits[channel]) != 0 ? blended[channel] : destination[channel];
  }
  // Blending or a plain copy may have produced a lower alpha, so it is forced again before
  // packing.
  if (setup.color.forceOpaque) written[kAlpha] = 255;
  pixel = PackColor(written);
}

}  // namespace TS50::video
