// Scene files for tests: P3dFile records built through the generated classes (so every field lands
// where the schema puts it), and a raw wire writer for encodings the generated classes never produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/math/mat4.h"
#include "core/base/math/vec.h"
#include "schema/p3dfile.pb.h"

namespace TS50 {

struct TSceneBone {
  std::string name;
  std::string id;
  int parentIndex = -1;
};

// Builds one scene file. Each Add returns the new record so that a test can change it further; Bytes
// writes the file as it stands, required fields missing or not.
class TSceneWriter {
 public:
  // A mesh of vertex type 1 with the given positions (normals along z, uv 0), indices packed.
  TsProtoBuf::Mesh& AddMesh(const std::string& name, const std::vector<TVec3>& positions,
                            const std::vector<uint32_t>& indices,
                            TsProtoBuf::PrimitiveType primitive = TsProtoBuf::kPrimitiveTriangleList);
  // A skin over a bind mesh of those positions: every vertex follows bone 0 fully; one identity
  // inverse bind matrix per bone.
  TsProtoBuf::Skin& AddSkin(const std::string& name, const std::vector<TVec3>& positions,
                            const std::vector<std::string>& boneNames);
  TsProtoBuf::Camera& AddCamera(const std::string& name, const TMat4& transform);
  // One channel per bone, frames keys each: rotation identity, translation (frame, 0, 0), scale 1.
  TsProtoBuf::SkeletalAnimation& AddAnimation(const std::string& name, float duration,
                                              const std::vector<std::string>& bones, int frames);
  // A model with an identity transform and one entry per mesh name, without effects or skeleton.
  TsProtoBuf::Model& AddModel(const std::string& name, const std::vector<std::string>& meshNames);

  TsProtoBuf::P3dFile& File() { return file_; }
  std::string Bytes() const;

 private:
  TsProtoBuf::P3dFile file_;
};

// A skeleton of those bones (bind pose: identity rotation, translation (index, 0, 0)) into the model.
void SetSkeleton(TsProtoBuf::Model& model, const std::string& name, const std::vector<TSceneBone>& bones);

// A chain of passes into the record: each pass an effect with colour writes on; the last one's next is
// absent. Returns the last pass.
TsProtoBuf::Effect& WriteEffectChain(TsProtoBuf::Effect& first, int passes);

// A scene file with one model whose single mesh entry carries an effect chain whose deepest record (an
// AbstractEffect) sits deepestLevel levels below the file's own message (at least 4).
std::string SceneWithNestingDepth(int deepestLevel);

// Protobuf wire encoding by hand: tags, varints, fixed values and length-delimited fields, put
// together in any order, well-formed or not.
class TWireWriter {
 public:
  enum TWireType { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kStartGroup = 3, kEndGroup = 4, kFixed32 = 5 };

  TWireWriter& Tag(int field, int wireType);
  TWireWriter& Varint(uint64_t value);
  TWireWriter& VarintField(int field, uint64_t value);
  TWireWriter& FloatField(int field, float value);
  TWireWriter& BytesField(int field, const std::string& payload);
  TWireWriter& MessageField(int field, const TWireWriter& message) { return BytesField(field, message.Bytes()); }
  // A length-delimited field whose length claims more bytes than follow.
  TWireWriter& LengthPastEnd(int field, const std::string& payload, uint32_t claimedLength);
  TWireWriter& Raw(const std::string& bytes);

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// `innermost` wrapped depth times as field `field` of the message around it.
std::string NestMessage(int field, int depth, const std::string& innermost);

}  // namespace TS50
