// The enumerations of the effect records against the renderer's values. In each record enumeration
// the value 1 stands for a runtime value the file cannot hold: such a value is written as 1, and 1
// (or an absent field) reads back as -1.
#pragma once

#include "core/render/render_types.h"
#include "schema/effect.pb.h"

namespace TS50 {

// 0..4 <-> 2..6; kBlendCopy, kBlendAccumulateAlpha and any other value are written as 1.
TsProtoBuf::AbstractEffect::BlendMode BlendModeToProto(TBlendMode mode);
TBlendMode BlendModeFromProto(int fileValue);

// 1..3 <-> 2..4.
TsProtoBuf::AbstractEffect::CullMode CullModeToProto(TCullMode mode);
TCullMode CullModeFromProto(int fileValue);

// 0..1 <-> 2..3.
TsProtoBuf::BasicEffect::FilterMode FilterToProto(TTextureFilter filter);
TTextureFilter FilterFromProto(int fileValue);

// 0..2 <-> 2..4, for U and V alike.
TsProtoBuf::BasicEffect::AddressMode AddressToProto(TTextureAddress address);
TTextureAddress AddressFromProto(int fileValue);

// Flat and Gouraud (1..2) <-> 2..3.
TsProtoBuf::Effect3d::ShadeMode ShadeModeToProto(int shadeMode);
int ShadeModeFromProto(int fileValue);

}  // namespace TS50
