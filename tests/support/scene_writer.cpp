/*
 * Builds scene files in memory for tests, at two levels. TSceneWriter fills a protobuf message
 * with simple default content; its Add methods return the new message so that a test can change it
 * before Bytes serializes the whole. TWireWriter appends encoded fields by hand, which also allows
 * input that a message class would not produce, such as a false length.
 */
#include "tests/support/scene_writer.h"

#include <cstring>

#include "core/model3d/schema_conversions.h"

namespace TS50 {
namespace {

// Leaves vertex type, indices and primitive unset, because AddSkin uses it for the bind mesh too.
void FillMesh(TsProtoBuf::Mesh& mesh, const std::string& name, const std::vector<TVec3>& positions) {
  mesh.set_name(name);
  for (const TVec3& position : positions) {
    TsProtoBuf::Vertex& vertex = *mesh.add_vertices();
    Vec3ToProto(position, *vertex.mutable_position());
    Vec3ToProto({0.0f, 0.0f, 1.0f}, *vertex.mutable_normal());
    Vec2ToProto({0.0f, 0.0f}, *vertex.mutable_uv());
  }
}

// Components are in x, y, z, w order, so the 1 comes last.
void WriteIdentityRotation(TsProtoBuf::Quat& rotation) { Vec4ToProto({0.0f, 0.0f, 0.0f, 1.0f}, *rotation.mutable_xyzw()); }

}  // namespace

// Indices are not checked against positions, so a test can write one that is out of range.
TsProtoBuf::Mesh& TSceneWriter::AddMesh(const std::string& name, const std::vector<TVec3>& positions,
                                        const std::vector<uint32_t>& indices, TsProtoBuf::PrimitiveType primitive) {
  TsProtoBuf::Mesh& mesh = *file_.add_meshes();
  FillMesh(mesh, name, positions);
  mesh.set_vertex_type(TsProtoBuf::kVertexPositionNormalUv);
  for (uint32_t index : indices) mesh.add_indices(index);
  mesh.set_primitive(primitive);
  return mesh;
}

TsProtoBuf::Skin& TSceneWriter::AddSkin(const std::string& name, const std::vector<TVec3>& positions,
                                        const std::vector<std::string>& boneNames) {
  TsProtoBuf::Skin& skin = *file_.add_skins();
  skin.set_name(name);
  FillMesh(*skin.mutable_bind_mesh(), name + "_bind", positions);
  // One influence per vertex, in vertex order, with full weight on bone 0; boneNames therefore
  // needs at least one entry for the influences to refer to a listed bone.
  for (size_t i = 0; i < positions.size(); ++i) {
    TsProtoBuf::Skin::VertexSkinData& influence = *skin.add_influences();
    influence.add_bones(0);
    influence.add_weights(1.0f);
  }
  for (const std::string& bone : boneNames) {
    skin.add_bone_names(bone);
    Mat4ToProto(TMat4(), *skin.add_inverse_bind());
  }
  return skin;
}

TsProtoBuf::Camera& TSceneWriter::AddCamera(const std::string& name, const TMat4& transform) {
  TsProtoBuf::Camera& camera = *file_.add_cameras();
  camera.set_name(name);
  Mat4ToProto(transform, *camera.mutable_transform());
  return camera;
}

// Every bone gets the same keys, with x equal to the frame number: 3 frames give x = 0, 1, 2. The
// duration is independent of the frame count.
TsProtoBuf::SkeletalAnimation& TSceneWriter::AddAnimation(const std::string& name, float duration,
                                                          const std::vector<std::string>& bones, int frames) {
  TsProtoBuf::SkeletalAnimation& animation = *file_.add_animations();
  animation.set_name(name);
  animation.set_duration(duration);
  for (const std::string& bone : bones) {
    TsProtoBuf::SkeletalAnimation::AnimationChannel& channel = *animation.add_channels();
    channel.set_bone(bone);
    for (int frame = 0; frame < frames; ++frame) {
      WriteIdentityRotation(*channel.add_rotations());
      Vec3ToProto({static_cast<float>(frame), 0.0f, 0.0f}, *channel.add_translations());
      Vec3ToProto({1.0f, 1.0f, 1.0f}, *channel.add_scales());
    }
  }
  return animation;
}

TsProtoBuf::Model& TSceneWriter::AddModel(const std::string& name, const std::vector<std::string>& meshNames) {
  TsProtoBuf::Model& model = *file_.add_models();
  model.set_name(name);
  Mat4ToProto(TMat4(), *model.mutable_transform());
  for (const std::string& mesh : meshNames) model.add_meshes()->set_mesh(mesh);
  return model;
}

// The partial form skips the check for required fields, so an incomplete scene still yields bytes.
std::string TSceneWriter::Bytes() const { return file_.SerializePartialAsString(); }

void SetSkeleton(TsProtoBuf::Model& model, const std::string& name, const std::vector<TSceneBone>& bones) {
  TsProtoBuf::Skeleton& skeleton = *model.mutable_skeleton();
  skeleton.set_name(name);
  for (size_t i = 0; i < bones.size(); ++i) {
    TsProtoBuf::Skeleton::Bone& bone = *skeleton.add_bones();
    bone.set_name(bones[i].name);
    bone.set_id(bones[i].id);
    // Exporters leave out a parent index of 0.
    if (bones[i].parentIndex != 0) bone.set_parent_index(bones[i].parentIndex);
    Vec3ToProto({static_cast<float>(i), 0.0f, 0.0f}, *bone.mutable_translation());
    WriteIdentityRotation(*bone.mutable_rotation());
  }
}

// The count includes first: 3 passes are first, its next and that one's next, and the last is
// returned. With 0 passes, first is returned untouched.
TsProtoBuf::Effect& WriteEffectChain(TsProtoBuf::Effect& first, int passes) {
  TsProtoBuf::Effect* pass = &first;
  for (int i = 0; i < passes; ++i) {
    if (i > 0) pass = pass->mutable_next();
    pass->mutable_abstract_effect()->set_color_write(true);
  }
  return *pass;
}

std::string SceneWithNestingDepth(int deepestLevel) {
  // File (level 0) > Model (1) > MeshData (2) > first pass (3) > ... > last pass > its AbstractEffect.
  TSceneWriter writer;
  TsProtoBuf::Model& model = writer.AddModel("deep", {"mesh"});
  // Passes fill levels 3 to deepestLevel - 1: for 10, that is 7 passes on levels 3 to 9, with the
  // AbstractEffect on 10. The effect itself always exists, so the depth is never below 3.
  WriteEffectChain(*model.mutable_meshes(0)->mutable_effect(), deepestLevel - 3);
  return writer.Bytes();
}

// Field 2 with wire type 2 gives 2 << 3 | 2 = 18, the byte 0x12.
TWireWriter& TWireWriter::Tag(int field, int wireType) {
  return Varint(static_cast<uint64_t>(field) << 3 | static_cast<uint64_t>(wireType));
}

// Writes seven bits at a time, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. The loop body runs before the test so that 0 still yields one byte.
TWireWriter& TWireWriter::Varint(uint64_t value) {
  do {
    const uint8_t low = value & 0x7F;
    value >>= 7;
    bytes_.push_back(static_cast<char>(value != 0 ? low | 0x80 : low));
  } while (value != 0);
  return *this;
}

TWireWriter& TWireWriter::VarintField(int field, uint64_t value) { return Tag(field, kVarint).Varint(value); }

TWireWriter& TWireWriter::FloatField(int field, float value) {
  Tag(field, kFixed32);
  uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  // Shifting fixes little-endian order on any host: 1.0f becomes 00 00 80 3F.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(bits >> (8 * i) & 0xFF));
  return *this;
}

TWireWriter& TWireWriter::BytesField(int field, const std::string& payload) {
  Tag(field, kLengthDelimited).Varint(payload.size());
  bytes_ += payload;
  return *this;
}

// Use it last: a reader would count any bytes appended later towards the claimed length.
TWireWriter& TWireWriter::LengthPastEnd(int field, const std::string& payload, uint32_t claimedLength) {
  Tag(field, kLengthDelimited).Varint(claimedLength);
  bytes_ += payload;
  return *this;
}

TWireWriter& TWireWriter::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

// Wraps from the inside out: field 1, depth 2 and innermost 08 01 give 0A 04 0A 02 08 01. Depth 0
// returns innermost unchanged.
std::string NestMessage(int field, int depth, const std::string& innermost) {
  std::string bytes = innermost;
  for (int i = 0; i < depth; ++i) bytes = TWireWriter().BytesField(field, bytes).Bytes();
  return bytes;
}

}  // namespace TS50
