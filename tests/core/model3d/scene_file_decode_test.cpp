/*
 * Feeds byte strings to DecodeSceneRecord and checks three things: whether the decode succeeds,
 * what lands in the record, and which log lines appear. Well-formed input comes from TSceneWriter,
 * which builds whole records; damaged or unusual input is put together field by field with
 * TWireWriter, often by appending raw fields to a valid serialised mesh. The fixture keeps one
 * output record and one log capture per test, so a second decode in the same test reuses both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "core/base/scene_record.h"
#include "schema/p3dfile.pb.h"
#include "tests/support/log_capture.h"
#include "tests/support/scene_writer.h"

namespace TS50 {
namespace {

constexpr const char* kFileName = "scenes/test.p3d";
constexpr const char* kFailureLine = "Scene file scenes/test.p3d could not be decoded";

// Several tests decode twice and then read element 0 of the second file, so they rely on Decode
// replacing what file_ held rather than adding to it. Nothing here empties log_ between decodes:
// lines from an earlier failure stay in it.
class SceneFileDecode : public ::testing::Test {
 protected:
  // Runs before any decode, since one test looks in log_ for the text of the protobuf library
  // itself.
  void SetUp() override { InstallProtobufLogHandler(); }

  bool Decode(const std::string& bytes) { return DecodeSceneRecord(kFileName, bytes.data(), bytes.size(), file_); }

  TLogCapture log_;
  TsProtoBuf::P3dFile file_;
};

// A file whose only content is one mesh record with this payload.
std::string FileWithMesh(const std::string& meshPayload) {
  return TWireWriter().BytesField(TsProtoBuf::P3dFile::kMeshesFieldNumber, meshPayload).Bytes();
}

// One triangle with a complete set of required fields. Tests append raw fields to these bytes:
// protobuf reads concatenated messages as a merge, so an appended singular field overrides the
// earlier one and an appended repeated field adds elements.
std::string ValidMeshPayload() {
  TSceneWriter writer;
  return writer.AddMesh("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}).SerializeAsString();
}

// A model record holding one mesh entry whose effect carries this Effect payload.
std::string FileWithEffect(const std::string& effectPayload) {
  const std::string entry = TWireWriter().BytesField(1, "hull").BytesField(3, effectPayload).Bytes();
  return TWireWriter().BytesField(TsProtoBuf::P3dFile::kModelsFieldNumber, TWireWriter().BytesField(2, entry).Bytes()).Bytes();
}

TEST(SceneFileSchema, TypeNamesAndNegativeParentIndex) {
  const std::pair<const google::protobuf::MessageLite*, const char*> types[] = {
      {&TsProtoBuf::P3dFile::default_instance(), "TsProtoBuf.P3dFile"},
      {&TsProtoBuf::SkeletalAnimation_AnimationChannel::default_instance(),
       "TsProtoBuf.SkeletalAnimation.AnimationChannel"},
      {&TsProtoBuf::Camera::default_instance(), "TsProtoBuf.Camera"},
      {&TsProtoBuf::Mesh_VertexData::default_instance(), "TsProtoBuf.Mesh.VertexData"},
      {&TsProtoBuf::Skin_VertexSkinData::default_instance(), "TsProtoBuf.Skin.VertexSkinData"},
      {&TsProtoBuf::Model_MeshData::default_instance(), "TsProtoBuf.Model.MeshData"},
      {&TsProtoBuf::Skeleton_Bone::default_instance(), "TsProtoBuf.Skeleton.Bone"},
      {&TsProtoBuf::Vertex::default_instance(), "TsProtoBuf.Vertex"},
      {&TsProtoBuf::Quat::default_instance(), "TsProtoBuf.Quat"},
      {&TsProtoBuf::Mat3::default_instance(), "TsProtoBuf.Mat3"},
      {&TsProtoBuf::Material::default_instance(), "TsProtoBuf.Material"},
      {&TsProtoBuf::ToonShadingEffect::default_instance(), "TsProtoBuf.ToonShadingEffect"},
      {&TsProtoBuf::Effect::default_instance(), "TsProtoBuf.Effect"},
  };
  for (const auto& [message, name] : types) EXPECT_EQ(message->GetTypeName(), name);

  // A root bone's -1 is sign-extended to ten bytes after its one-byte tag.
  TsProtoBuf::Skeleton::Bone bone;
  bone.set_name("a");
  bone.set_id("b");
  const size_t withoutParent = bone.ByteSizeLong();
  bone.set_parent_index(-1);
  // Seven bits fit in each varint byte, so 64 bits need ten: nine carry 63 and the tenth carries
  // the last. A zigzag field type would store -1 in one byte and grow the bone by only 2, so this
  // also pins how the field is encoded.
  EXPECT_EQ(bone.ByteSizeLong(), withoutParent + 11);
}

TEST_F(SceneFileDecode, EmptyFileGivesFiveEmptyLists) {
  ASSERT_TRUE(Decode(""));
  EXPECT_EQ(file_.animations_size() + file_.cameras_size() + file_.meshes_size() + file_.skins_size() +
                file_.models_size(),
            0);
}

TEST_F(SceneFileDecode, WriterFileDecodesWhole) {
  TSceneWriter writer;
  writer.AddAnimation("walk", 2.0f, {"hip", "knee"}, 3);
  writer.AddCamera("eye", TMat4());
  writer.AddMesh("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, TsProtoBuf::kPrimitiveLineList);
  writer.AddSkin("body", {{0, 0, 0}, {1, 1, 1}}, {"hip", "knee"});
  TsProtoBuf::Model& model = writer.AddModel("hero", {"hull", "body"});
  SetSkeleton(model, "rig", {{"Hip", "hip", -1}, {"Knee", "knee", 0}});
  WriteEffectChain(*model.mutable_meshes(0)->mutable_effect(), 3);

  ASSERT_TRUE(Decode(writer.Bytes()));
  ASSERT_EQ(file_.meshes_size(), 1);
  EXPECT_EQ(file_.meshes(0).primitive(), TsProtoBuf::kPrimitiveLineList);
  EXPECT_EQ(file_.meshes(0).indices_size(), 3);
  EXPECT_EQ(file_.skins(0).influences_size(), 2);
  EXPECT_EQ(file_.animations(0).channels(1).translations(2).x(), 2.0f);
  EXPECT_EQ(file_.models(0).skeleton().bones(0).parent_index(), -1);
  // The knee was given parent 0, yet the field is absent from the decoded bone. In files from this
  // writer a missing index therefore means the first bone, while a root has an explicit -1.
  EXPECT_FALSE(file_.models(0).skeleton().bones(1).has_parent_index());
  EXPECT_TRUE(file_.models(0).meshes(0).effect().next().has_next());
  EXPECT_TRUE(log_.Texts().empty());
}

// The bytes come from a function so that each input is built only when its case runs. The decodes
// flag sets two expectations: the return value, and whether the failure line must be missing from
// the log.
struct TDecodeCase {
  const char* what;
  std::function<std::string()> bytes;
  bool decodes;
};

TEST_F(SceneFileDecode, TableOfEncodings) {
  const std::string mesh = ValidMeshPayload();
  // The lambdas that capture do so by reference, so mesh must outlive the table. In the wire
  // cases, byte 08 is the tag of field 1 as a varint: a following 80 promises another byte that
  // never comes, and eleven FF bytes exceed the ten a varint may have. Wire types 6 and 7 are
  // undefined in protobuf, so their length is unknown and they cannot be skipped like an unlisted
  // field.
  const TDecodeCase cases[] = {
      {"mesh without name",
       [] {
         TSceneWriter writer;
         writer.AddMesh("hull", {{0, 0, 0}}, {0}).clear_name();
         return writer.Bytes();
       },
       false},
      {"vertex without position",
       [] {
         TSceneWriter writer;
         writer.AddMesh("hull", {{0, 0, 0}}, {0}).mutable_vertices(0)->clear_position();
         return writer.Bytes();
       },
       false},
      {"Vec3 without z deep in an animation",
       [] {
         TSceneWriter writer;
         writer.AddAnimation("walk", 1.0f, {"hip"}, 2).mutable_channels(0)->mutable_scales(1)->clear_z();
         return writer.Bytes();
       },
       false},
      {"Mat4 with three rows",
       [] {
         TSceneWriter writer;
         writer.AddCamera("eye", TMat4()).mutable_transform()->clear_row3();
         return writer.Bytes();
       },
       false},
      {"skin without bind mesh",
       [] {
         TSceneWriter writer;
         writer.AddSkin("body", {{0, 0, 0}}, {"hip"}).clear_bind_mesh();
         return writer.Bytes();
       },
       false},
      {"bone without id",
       [] {
         TSceneWriter writer;
         SetSkeleton(writer.AddModel("hero", {}), "rig", {{"Hip", "hip", -1}});
         writer.File().mutable_models(0)->mutable_skeleton()->mutable_bones(0)->clear_id();
         return writer.Bytes();
       },
       false},
      {"model without name",
       [] {
         TSceneWriter writer;
         writer.AddModel("hero", {"hull"}).clear_name();
         return writer.Bytes();
       },
       true},
      {"channel without bone",
       [] {
         TSceneWriter writer;
         writer.AddAnimation("walk", 1.0f, {"hip"}, 2).mutable_channels(0)->clear_bone();
         return writer.Bytes();
       },
       true},
      {"truncated field", [&] { return FileWithMesh(mesh).substr(0, FileWithMesh(mesh).size() - 1); }, false},
      {"truncated varint", [] { return std::string("\x08\x80", 2); }, false},
      {"length past the end", [&] { return TWireWriter().LengthPastEnd(3, mesh, mesh.size() + 1).Bytes(); }, false},
      {"wire type 6", [] { return TWireWriter().Tag(9, 6).Varint(1).Bytes(); }, false},
      {"wire type 7", [] { return TWireWriter().Tag(9, 7).Varint(1).Bytes(); }, false},
      {"stray end-group in the file", [] { return TWireWriter().Tag(9, TWireWriter::kEndGroup).Bytes(); }, false},
      {"stray end-group in a mesh",
       [&] { return FileWithMesh(mesh + TWireWriter().Tag(9, TWireWriter::kEndGroup).Bytes()); }, false},
      {"over-long varint", [] { return std::string("\x08") + std::string(11, '\xFF') + "\x01"; }, false},
      {"unknown group skipped whole",
       [&] {
         // The start and end tags carry the same field number, so the group is balanced and
         // everything between them is dropped. The inner field 1 must not be taken for field 1 of
         // the mesh, its name. With the end tag alone, as in an earlier case, the file is refused.
         return FileWithMesh(mesh + TWireWriter()
                                        .Tag(9, TWireWriter::kStartGroup)
                                        .VarintField(1, 5)
                                        .Tag(9, TWireWriter::kEndGroup)
                                        .Bytes());
       },
       true},
      {"field 1 inside an Effect3d",
       [] { return FileWithEffect(TWireWriter().BytesField(4, TWireWriter().VarintField(1, 5).Bytes()).Bytes()); },
       true},
  };
  for (const TDecodeCase& c : cases) {
    // A fresh capture for each case, so that a failure line from one case cannot satisfy the next.
    TLogCapture log;
    file_.Clear();
    EXPECT_EQ(Decode(c.bytes()), c.decodes) << c.what;
    EXPECT_EQ(log.Mentions(kFailureLine), !c.decodes) << c.what;
  }
}

TEST_F(SceneFileDecode, MissingRequiredFieldIsReportedByTheLibraryToo) {
  TSceneWriter writer;
  writer.AddMesh("hull", {{0, 0, 0}}, {0}).clear_name();
  EXPECT_FALSE(Decode(writer.Bytes()));
  EXPECT_TRUE(log_.Mentions("protobuf error"));
  EXPECT_TRUE(log_.Mentions("missing required fields"));
}

TEST_F(SceneFileDecode, OutOfRangeEnumerationsReadAsTheirDefaults) {
  TsProtoBuf::Mesh mesh;
  mesh.ParseFromString(ValidMeshPayload());
  mesh.set_vertex_type(TsProtoBuf::kVertexPositionColorUv);
  mesh.set_primitive(TsProtoBuf::kPrimitivePointList);
  // Both fields arrive twice; the second, out-of-range value is dropped and the first one stays.
  const std::string repeated = TWireWriter().VarintField(3, 7).VarintField(5, 0).Bytes();
  // Normally the last occurrence of a singular field wins; here 7 and 0 are not listed enum
  // values, so they do not count as occurrences.
  ASSERT_TRUE(Decode(FileWithMesh(mesh.SerializeAsString() + repeated)));
  EXPECT_EQ(file_.meshes(0).vertex_type(), TsProtoBuf::kVertexPositionColorUv);
  EXPECT_EQ(file_.meshes(0).primitive(), TsProtoBuf::kPrimitivePointList);

  // With the valid values gone only the unlisted ones arrive, so the fields must read as absent
  // and give the defaults.
  mesh.clear_vertex_type();
  mesh.clear_primitive();
  ASSERT_TRUE(Decode(FileWithMesh(mesh.SerializeAsString() + repeated)));
  EXPECT_FALSE(file_.meshes(0).has_vertex_type());
  EXPECT_EQ(file_.meshes(0).vertex_type(), TsProtoBuf::kVertexPositionNormalUv);
  EXPECT_FALSE(file_.meshes(0).has_primitive());
  EXPECT_EQ(file_.meshes(0).primitive(), TsProtoBuf::kPrimitiveTriangleList);
}

TEST_F(SceneFileDecode, UnlistedFieldsAndWrongWireTypesAreSkipped) {
  // Field 4 inside a bone, between its listed fields.
  const std::string bone = TWireWriter()
                               .BytesField(1, "Hip")
                               .VarintField(4, 9)
                               .BytesField(2, "hip")
                               .VarintField(3, static_cast<uint64_t>(-1))
                               .Bytes();
  const std::string skeleton = TWireWriter().BytesField(1, "rig").BytesField(2, bone).Bytes();
  ASSERT_TRUE(Decode(TWireWriter().BytesField(5, TWireWriter().BytesField(3, skeleton).Bytes()).Bytes()));
  // This refers into file_, so its checks must come before the next Decode.
  const TsProtoBuf::Skeleton::Bone& decodedBone = file_.models(0).skeleton().bones(0);
  EXPECT_EQ(decodedBone.name(), "Hip");
  EXPECT_EQ(decodedBone.id(), "hip");
  EXPECT_EQ(decodedBone.parent_index(), -1);

  // Field 1 inside an Effect3d; the shade mode beside it survives.
  const std::string effect3d = TWireWriter().VarintField(1, 5).VarintField(2, 3).Bytes();
  ASSERT_TRUE(Decode(FileWithEffect(TWireWriter().BytesField(4, effect3d).Bytes())));
  const TsProtoBuf::Effect& effect = file_.models(0).meshes(0).effect();
  EXPECT_TRUE(effect.has_effect3d());
  EXPECT_EQ(effect.effect3d().shade_mode(), TsProtoBuf::Effect3d::kShadeModeGouraud);

  // The vertex type as a float and a name as a varint: neither counts as the field.
  TsProtoBuf::Mesh mesh;
  mesh.ParseFromString(ValidMeshPayload());
  // Cleared first, since a vertex type left over from the valid payload would hide whether the
  // float was accepted.
  mesh.clear_vertex_type();
  // The parser goes by field number and wire type together. A float has wire type 5 and a varint
  // type 0, while these two fields expect types 0 and 2, so both are skipped as unknown.
  const std::string wrongTypes = TWireWriter().FloatField(3, 2.0f).VarintField(1, 7).Bytes();
  ASSERT_TRUE(Decode(FileWithMesh(mesh.SerializeAsString() + wrongTypes)));
  EXPECT_FALSE(file_.meshes(0).has_vertex_type());
  EXPECT_EQ(file_.meshes(0).name(), "hull");
}

TEST_F(SceneFileDecode, SecondNameCounts) {
  const std::string camera = TWireWriter().BytesField(1, "first").BytesField(1, "second").Bytes();
  // A camera without a transform decodes, but one whose transform lacks a row does not: the matrix
  // is optional, and its rows are required once it is there.
  ASSERT_TRUE(Decode(TWireWriter().BytesField(2, camera).Bytes()));
  EXPECT_EQ(file_.cameras(0).name(), "second");
  // An absent transform reads as zeros, not as the identity.
  EXPECT_EQ(file_.cameras(0).transform().row0().x(), 0.0f);
}

TEST_F(SceneFileDecode, UnpackedIndicesReadLikePackedOnes) {
  TsProtoBuf::Mesh mesh;
  mesh.ParseFromString(ValidMeshPayload());
  // Without this the three values would be added behind the existing 0, 1, 2 and the size would be
  // 6.
  mesh.clear_indices();
  // 70000 does not fit in 16 bits, so it would come back as 4464 if indices were narrowed.
  const std::string unpacked = TWireWriter().VarintField(4, 2).VarintField(4, 70000).VarintField(4, 0).Bytes();
  ASSERT_TRUE(Decode(FileWithMesh(mesh.SerializeAsString() + unpacked)));
  ASSERT_EQ(file_.meshes(0).indices_size(), 3);
  EXPECT_EQ(file_.meshes(0).indices(0), 2u);
  EXPECT_EQ(file_.meshes(0).indices(1), 70000u);
  EXPECT_EQ(file_.meshes(0).indices(2), 0u);

  // Packed weights and unpacked bones of one influence.
  const std::string influence =
      TWireWriter().VarintField(1, 1).VarintField(1, 0).BytesField(2, std::string("\0\0\x80\x3f\0\0\0\0", 8)).Bytes();
  TsProtoBuf::Skin skin;
  skin.set_name("body");
  skin.mutable_bind_mesh()->ParseFromString(ValidMeshPayload());
  ASSERT_TRUE(Decode(TWireWriter().BytesField(4, skin.SerializeAsString() + TWireWriter().BytesField(2, influence).Bytes()).Bytes()));
  const TsProtoBuf::Skin::VertexSkinData& decoded = file_.skins(0).influences(0);
  ASSERT_EQ(decoded.bones_size(), 2);
  EXPECT_EQ(decoded.bones(0), 1u);
  ASSERT_EQ(decoded.weights_size(), 2);
  // Bytes 00 00 80 3f are 0x3F800000 in little-endian order, which is 1.0f; the other four bytes
  // give a second weight of 0.
  EXPECT_EQ(decoded.weights(0), 1.0f);
}

TEST_F(SceneFileDecode, NestingLimitIsSixtyFourLevelsBelowTheFile) {
  EXPECT_TRUE(Decode(SceneWithNestingDepth(64)));
  // Must come before the failing decodes, whose log lines would stay in log_.
  EXPECT_TRUE(log_.Texts().empty());
  EXPECT_FALSE(Decode(SceneWithNestingDepth(65)));
  // From here on log_ holds the failure line, so the next refusal is checked by its return value
  // alone.
  EXPECT_TRUE(log_.Mentions(kFailureLine));
  // Far deeper input is refused the same way, without running out of stack.
  EXPECT_FALSE(Decode(FileWithEffect(NestMessage(7, 2000, ""))));
}

}  // namespace
}  // namespace TS50
