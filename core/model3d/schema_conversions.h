// Conversions between the scene-file schema's value records and the runtime's value types, shared by
// every builder that reads records and every exporter that fills them. Colours travel as packed
// 32-bit values, a material's colours sit in another order in the record, and primitive types are
// numbered differently in the file than in the renderer.
#pragma once

#include "core/base/math/color.h"
#include "core/base/math/mat4.h"
#include "core/base/math/vec.h"
#include "core/render/render_state.h"
#include "schema/color.pb.h"
#include "schema/mat.pb.h"
#include "schema/material.pb.h"
#include "schema/mesh.pb.h"
#include "schema/quat.pb.h"
#include "schema/vec.pb.h"

namespace TS50 {

// Record to runtime value. An absent record is passed as its type's default instance, whose fields
// are all zero, so the result is zeros too (never an identity or unit value). A quaternion reads
// through Vec4FromProto of its xyzw field.
void Vec2FromProto(const TsProtoBuf::Vec2& record, TVec2& value);
void Vec3FromProto(const TsProtoBuf::Vec3& record, TVec3& value);
void Vec4FromProto(const TsProtoBuf::Vec4& record, TVec4& value);
void Mat4FromProto(const TsProtoBuf::Mat4& record, TMat4& value);
void Color32FromProto(const TsProtoBuf::Color& record, TColor32& value);
// Each byte divided by 255.
void ColorFromProto(const TsProtoBuf::Color& record, TColor& value);
void MaterialFromProto(const TsProtoBuf::Material& record, TMaterial& value);
// A file primitive type (1 triangle list .. 6 point list) to the renderer's; any other value gives a
// triangle fan.
int PrimitiveTypeFromProto(int fileValue);

// Runtime value to record: every field the function fills is set, other fields are left alone.
void Vec2ToProto(const TVec2& value, TsProtoBuf::Vec2& record);
void Vec3ToProto(const TVec3& value, TsProtoBuf::Vec3& record);
void Vec4ToProto(const TVec4& value, TsProtoBuf::Vec4& record);
void Mat4ToProto(const TMat4& value, TsProtoBuf::Mat4& record);
void Color32ToProto(const TColor32& value, TsProtoBuf::Color& record);
// Each channel times 255, truncated, held to 0..255, so every byte read from a file is written back
// unchanged.
void ColorToProto(const TColor& value, TsProtoBuf::Color& record);
void MaterialToProto(const TMaterial& value, TsProtoBuf::Material& record);
// The renderer's primitive type to the file's; any other value gives a triangle fan (2).
int PrimitiveTypeToProto(int primitiveType);

}  // namespace TS50
