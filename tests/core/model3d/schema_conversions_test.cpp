/*
 * Checks the functions that copy colours, materials, matrices, vectors and primitive types between
 * the protobuf records and the runtime types. Vectors, matrices and primitive types are compared
 * with fixed values in each direction, since a round trip alone would not notice the same swap
 * made both ways. The functions fill a caller's object, so some checks start from one that already
 * holds values and expect them to be overwritten.
 */
#include <gtest/gtest.h>

#include "core/model3d/schema_conversions.h"

namespace TS50 {
namespace {

TEST(SchemaConversions, ColoursMaterialsAndMatrices) {
  TColor colour;
  TsProtoBuf::Color record;
  record.set_argb(0x80FF0000u);
  ColorFromProto(record, colour);
  EXPECT_EQ(colour, TColor(1.0f, 0.0f, 0.0f, 128 / 255.0f));

  struct Case {
    TColor colour;
    uint32_t argb;
  };
  // Writing cuts the fraction off instead of rounding: 0.5 * 255 = 127.5 gives 7F, and 0.999 * 255
  // = 254.7 gives FE. The last case, all zero, must still mark the field as present.
  for (const Case& c : {Case{{1.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu}, Case{{0.5f, 0.0f, 0.0f, 0.0f}, 0x007F0000u},
                        Case{{0.0f, 0.999f, 0.0f, 0.0f}, 0x0000FE00u}, Case{{0.0f, 0.0f, 0.0f, 0.0f}, 0u}}) {
    TsProtoBuf::Color written;
    ColorToProto(c.colour, written);
    EXPECT_TRUE(written.has_argb());
    EXPECT_EQ(written.argb(), c.argb) << std::hex << c.argb;
  }

  // Every element distinct, so that no swap of rows or of fields goes unseen.
  TsProtoBuf::Mat4 rows;
  const float values[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  TsProtoBuf::Vec4* const rowRecords[] = {rows.mutable_row0(), rows.mutable_row1(), rows.mutable_row2(),
                                           rows.mutable_row3()};
  for (int r = 0; r < 4; ++r) {
    rowRecords[r]->set_x(values[r][0]);
    rowRecords[r]->set_y(values[r][1]);
    rowRecords[r]->set_z(values[r][2]);
    rowRecords[r]->set_w(values[r][3]);
  }
  TMat4 matrix{TVec4{}, TVec4{}, TVec4{}, TVec4{}};
  Mat4FromProto(rows, matrix);
  const TMat4 expected(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  // Row r of the record is matrix[r], with no transposing: element [0][1] must be 2, where a
  // transposed read would give 5.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(matrix[r][c], expected[r][c]) << r << "," << c;
  }
  TsProtoBuf::Mat4 writtenRows;
  Mat4ToProto(expected, writtenRows);
  const TsProtoBuf::Vec4* const writtenRecords[] = {&writtenRows.row0(), &writtenRows.row1(), &writtenRows.row2(),
                                                    &writtenRows.row3()};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(writtenRecords[r]->x(), values[r][0]) << r;
    EXPECT_EQ(writtenRecords[r]->y(), values[r][1]) << r;
    EXPECT_EQ(writtenRecords[r]->z(), values[r][2]) << r;
    EXPECT_EQ(writtenRecords[r]->w(), values[r][3]) << r;
  }

  // An absent matrix reads as zeros, not as the identity.
  Mat4FromProto(TsProtoBuf::Mat4::default_instance(), matrix);
  // The matrix still held 1 and 16 in these two places before the call, so both zeros were written
  // by it.
  EXPECT_EQ(matrix[0][0], 0.0f);
  EXPECT_EQ(matrix[3][3], 0.0f);

  TsProtoBuf::Material powerOnly;
  powerOnly.set_power(10.0f);
  TMaterial material;
  // Set beforehand to show that a colour missing from the record resets the field instead of
  // leaving it alone.
  material.diffuse = {1, 1, 1, 1};
  MaterialFromProto(powerOnly, material);
  EXPECT_EQ(material, (TMaterial{{}, {}, {}, {}, 10.0f}));

  // Each colour lands in its own field, and writing sets all five.
  const TMaterial distinct{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, 2.5f};
  TsProtoBuf::Material written;
  MaterialToProto(distinct, written);
  EXPECT_EQ(written.diffuse().argb(), 0x00FF0000u);
  EXPECT_EQ(written.ambient().argb(), 0x0000FF00u);
  EXPECT_EQ(written.specular().argb(), 0x000000FFu);
  EXPECT_EQ(written.emissive().argb(), 0xFF000000u);
  EXPECT_TRUE(written.has_power());
  TMaterial readBack;
  MaterialFromProto(written, readBack);
  EXPECT_EQ(readBack, distinct);
}

TEST(SchemaConversions, EveryByteOfEveryChannelSurvivesReadAndWrite) {
  for (int shift = 0; shift < 32; shift += 8) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      TsProtoBuf::Color record;
      // The byte under test replaces one byte of the filler: FF at shift 8 gives 0x5A5AFF5A. The
      // fixed neighbours show any spill between channels.
      record.set_argb((byte << shift) | (0x5A5A5A5Au & ~(0xFFu << shift)));
      TColor colour;
      ColorFromProto(record, colour);
      TsProtoBuf::Color written;
      ColorToProto(colour, written);
      // Since writing truncates, a channel that comes back a hair under its whole number would
      // lose 1, and only some byte values might show it; hence all 256. ASSERT ends the test at
      // the first mismatch.
      ASSERT_EQ(written.argb(), record.argb()) << "byte " << byte << " at bit " << shift;
    }
  }
}

TEST(SchemaConversions, PrimitiveTypes) {
  struct Case {
    int fileValue;
    int runtimeValue;
  };
  for (const Case& c : {Case{1, kTriangleList}, Case{2, kTriangleFan}, Case{3, kTriangleStrip}, Case{4, kLineList},
                        Case{5, kLineStrip}, Case{6, kPointList}}) {
    EXPECT_EQ(PrimitiveTypeFromProto(c.fileValue), c.runtimeValue) << c.fileValue;
    EXPECT_EQ(PrimitiveTypeToProto(c.runtimeValue), c.fileValue) << c.runtimeValue;
  }
  // 0 and 7 lie just outside the file's range 1 to 6. Unknown numbers become a fan in both
  // directions, whereas a mesh with no primitive field reads as the schema default, a triangle
  // list.
  EXPECT_EQ(PrimitiveTypeFromProto(0), kTriangleFan);
  EXPECT_EQ(PrimitiveTypeFromProto(7), kTriangleFan);
  EXPECT_EQ(PrimitiveTypeToProto(0), TsProtoBuf::kPrimitiveTriangleFan);
  EXPECT_EQ(PrimitiveTypeToProto(7), TsProtoBuf::kPrimitiveTriangleFan);
}

TEST(SchemaConversions, VectorsAndQuaternions) {
  // Written: each component lands in its own field.
  TsProtoBuf::Vec2 v2;
  Vec2ToProto({1.5f, -2.0f}, v2);
  EXPECT_EQ(v2.x(), 1.5f);
  EXPECT_EQ(v2.y(), -2.0f);
  TsProtoBuf::Vec3 v3;
  Vec3ToProto({1, 2, 3}, v3);
  EXPECT_EQ(v3.x(), 1.0f);
  EXPECT_EQ(v3.y(), 2.0f);
  EXPECT_EQ(v3.z(), 3.0f);
  TsProtoBuf::Quat quat;
  // A quaternion record wraps a Vec4, so the vector functions serve for it, with w last. The
  // values are exact binary fractions, which allows equality checks.
  Vec4ToProto({0.125f, 0.25f, 0.5f, 0.75f}, *quat.mutable_xyzw());
  EXPECT_EQ(quat.xyzw().x(), 0.125f);
  EXPECT_EQ(quat.xyzw().y(), 0.25f);
  EXPECT_EQ(quat.xyzw().z(), 0.5f);
  EXPECT_EQ(quat.xyzw().w(), 0.75f);

  // Read: each field lands in its own component.
  TsProtoBuf::Vec2 record2;
  record2.set_x(4.0f);
  record2.set_y(-5.0f);
  TVec2 out2;
  Vec2FromProto(record2, out2);
  EXPECT_EQ(out2.x, 4.0f);
  EXPECT_EQ(out2.y, -5.0f);
  TsProtoBuf::Vec3 record3;
  record3.set_x(6.0f);
  record3.set_y(7.0f);
  record3.set_z(8.0f);
  TVec3 out3;
  Vec3FromProto(record3, out3);
  EXPECT_EQ(out3, TVec3(6, 7, 8));
  TsProtoBuf::Quat recordQuat;
  recordQuat.mutable_xyzw()->set_x(-0.125f);
  recordQuat.mutable_xyzw()->set_y(-0.25f);
  recordQuat.mutable_xyzw()->set_z(-0.5f);
  recordQuat.mutable_xyzw()->set_w(-0.75f);
  TVec4 rotation;
  Vec4FromProto(recordQuat.xyzw(), rotation);
  EXPECT_EQ(rotation, TVec4(-0.125f, -0.25f, -0.5f, -0.75f));
}

}  // namespace
}  // namespace TS50
