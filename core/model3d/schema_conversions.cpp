/*
 * Copies vectors, matrices, colours, materials and primitive types between scene records and the
 * engine's value types. The composite conversions are built from the smaller ones: matrices go
 * through the Vec4 pair row by row, materials through the colour pair. Each function overwrites
 * the fields it handles and reports no failure, so a caller cannot tell an unset field from one
 * that holds the default.
 */
#include "core/model3d/schema_conversions.h"

namespace TS50 {

void Vec2FromProto(const TsProtoBuf::Vec2& record, TVec2& value) { value = {record.x(), record.y()}; }

void Vec3FromProto(const TsProtoBuf::Vec3& record, TVec3& value) { value = {record.x(), record.y(), record.z()}; }

void Vec4FromProto(const TsProtoBuf::Vec4& record, TVec4& value) {
  value = {record.x(), record.y(), record.z(), record.w()};
}

// Rows map to rows with no transposition. A row missing from the record reads as the schema's
// default values; no identity is filled in here.
void Mat4FromProto(const TsProtoBuf::Mat4& record, TMat4& value) {
  Vec4FromProto(record.row0(), value.rows[0]);
  Vec4FromProto(record.row1(), value.rows[1]);
  Vec4FromProto(record.row2(), value.rows[2]);
  Vec4FromProto(record.row3(), value.rows[3]);
}

void Color32FromProto(const TsProtoBuf::Color& record, TColor32& value) { value = TColor32(record.argb()); }

// The packed value is unpacked by way of TColor32, the same route ColorToProto takes back.
void ColorFromProto(const TsProtoBuf::Color& record, TColor& value) { value = TColor(TColor32(record.argb())); }

void MaterialFromProto(const TsProtoBuf::Material& record, TMaterial& value) {
  ColorFromProto(record.diffuse(), value.diffuse);
  ColorFromProto(record.ambient(), value.ambient);
  ColorFromProto(record.specular(), value.specular);
  ColorFromProto(record.emissive(), value.emissive);
  value.power = record.power();
}

int PrimitiveTypeFromProto(int fileValue) {
  switch (fileValue) {
    case TsProtoBuf::kPrimitiveTriangleList:
      return kTriangleList;
    case TsProtoBuf::kPrimitiveTriangleStrip:
      return kTriangleStrip;
    case TsProtoBuf::kPrimitiveLineList:
      return kLineList;
    case TsProtoBuf::kPrimitiveLineStrip:
      return kLineStrip;
    case TsProtoBuf::kPrimitivePointList:
      return kPointList;
    // The triangle fan has no case of its own: its file value lands here together with any value
    // not listed above, so an unknown type becomes a fan and is not rejected.
    default:
      return kTriangleFan;
  }
}

void Vec2ToProto(const TVec2& value, TsProtoBuf::Vec2& record) {
  record.set_x(value.x);
  record.set_y(value.y);
}

void Vec3ToProto(const TVec3& value, TsProtoBuf::Vec3& record) {
  record.set_x(value.x);
  record.set_y(value.y);
  record.set_z(value.z);
}

void Vec4ToProto(const TVec4& value, TsProtoBuf::Vec4& record) {
  record.set_x(value.x);
  record.set_y(value.y);
  record.set_z(value.z);
  record.set_w(value.w);
}

void Mat4ToProto(const TMat4& value, TsProtoBuf::Mat4& record) {
  // Calling mutable_row0() and its siblings marks the rows as present, so even an all-zero row is
  // written as a record.
  Vec4ToProto(value.rows[0], *record.mutable_row0());
  Vec4ToProto(value.rows[1], *record.mutable_row1());
  Vec4ToProto(value.rows[2], *record.mutable_row2());
  Vec4ToProto(value.rows[3], *record.mutable_row3());
}

void Color32ToProto(const TColor32& value, TsProtoBuf::Color& record) { record.set_argb(value.argb); }

// The colour is packed into a TColor32 first, so only the precision that form holds reaches the
// file.
void ColorToProto(const TColor& value, TsProtoBuf::Color& record) { record.set_argb(TColor32(value).argb); }

void MaterialToProto(const TMaterial& value, TsProtoBuf::Material& record) {
  ColorToProto(value.diffuse, *record.mutable_diffuse());
  ColorToProto(value.ambient, *record.mutable_ambient());
  ColorToProto(value.specular, *record.mutable_specular());
  ColorToProto(value.emissive, *record.mutable_emissive());
  record.set_power(value.power);
}

// Inverse of PrimitiveTypeFromProto for the six named types, which must be kept in step when a
// type is added. An unknown file value that was read as a fan is written back as a fan, so the
// original number is not preserved.
int PrimitiveTypeToProto(int primitiveType) {
  switch (primitiveType) {
    case kPointList:
      return TsProtoBuf::kPrimitivePointList;
    case kLineList:
      return TsProtoBuf::kPrimitiveLineList;
    case kLineStrip:
      return TsProtoBuf::kPrimitiveLineStrip;
    case kTriangleList:
      return TsProtoBuf::kPrimitiveTriangleList;
    case kTriangleStrip:
      return TsProtoBuf::kPrimitiveTriangleStrip;
    default:
      return TsProtoBuf::kPrimitiveTriangleFan;
  }
}

}  // namespace TS50
