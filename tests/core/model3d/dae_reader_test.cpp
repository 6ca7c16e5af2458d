// The Collada reader's document layer: text parsers, parameter widths, arrays and sources, unit and
// texture folder.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <limits>

#include "core/model3d/dae_reader.h"
#include "core/model3d/mesh.h"
#include "tests/support/collada_writer.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// A short text yields just the values it holds and is not padded to the count, a long text is cut
// at the count, and a word that is no number still takes up its place as 0.
TEST(DaeParserTest, FloatArraysReadEveryWhiteSpaceRunAndNeverPastTheText) {
  struct Case {
    const char* text;
    int64_t count;
    std::vector<float> values;
    const char* logged;  // a text the log mentions, or null for nothing logged
  };
  // "1,5 2" is split at white space alone, so "1,5" is one unreadable word and the result is 0, 2.
  // The huge count must not decide how much memory is taken, as the text holds two values whatever
  // the count claims.
  const Case cases[] = {
      {"1 2.5 -3e2", 3, {1, 2.5f, -300}, nullptr},
      {"1  2 3", 3, {1, 2, 3}, nullptr},  // a double space reads nothing twice
      {"\t1\n2\r\n 3 \t", 3, {1, 2, 3}, nullptr},
      {"1 2 3 4", 2, {1, 2}, nullptr},
      {"+4 .5", 2, {4, 0.5f}, nullptr},
      {"1 2", 4, {1, 2}, "holds 2 of its 4 values"},
      {"1,5 2", 2, {0, 2}, "texts that are no number"},
      {"1 2", std::numeric_limits<int64_t>::max() / 2, {1, 2}, "holds 2 of its"},
      {"1 2", -7, {}, "negative count -7"},
      {"", 0, {}, nullptr},
  };
  for (const Case& c : cases) {
    TLogCapture log;
    EXPECT_EQ(ParseFloatArray(c.text, c.count, 1.0f, "floats"), c.values) << c.text;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << c.text;
    } else {
      // Valid input has to leave the log empty, so a new message on an ordinary path breaks these
      // cases.
      EXPECT_TRUE(log.Texts().empty()) << c.text;
    }
  }
  // The scale multiplies each value as it is read: 1 * 0.5 = 0.5 and -2 * 0.5 = -1.
  EXPECT_EQ(ParseFloatArray("1 -2", 2, 0.5f, "scaled"), (std::vector<float>{0.5f, -1.0f}));
}

TEST(DaeParserTest, IntAndNameArrays) {
  EXPECT_EQ(ParseIntArray("  4\t5\n6 7", 3, "ints"), (std::vector<int>{4, 5, 6}));
  // kDaeWholeText stands in for a count and reads to the end of the text; an empty text then gives
  // an empty array.
  EXPECT_EQ(ParseIntArray("1 2 3", kDaeWholeText, "ints"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ParseIntArray("", kDaeWholeText, "ints"), std::vector<int>{});
  // A word that is no number and a number too large for a 32-bit int both read 0, yet keep their
  // places, so later indices do not shift.
  EXPECT_EQ(ParseIntArray("9 x 99999999999", 3, "ints"), (std::vector<int>{9, 0, 0}));

  std::vector<TString> names;
  // Eighty characters show that a long name comes through whole.
  const std::string longName(80, 'n');
  EXPECT_TRUE(ParseNameArray(("a\t" + longName + "\n  c").c_str(), 3, names, "names"));
  EXPECT_EQ(names, (std::vector<TString>{"a", longName.c_str(), "c"}));
  TLogCapture log;
  // Unlike the number parsers, this one reports a short text through its result. The list held
  // three names from the call before, so the two left afterwards show that it is replaced and not
  // appended to.
  EXPECT_FALSE(ParseNameArray("a b", 3, names, "names"));
  EXPECT_EQ(names, (std::vector<TString>{"a", "b"}));
  EXPECT_TRUE(log.Mentions("names holds 2 of its 3 names"));
  EXPECT_TRUE(ParseNameArray("a", -1, names, "names"));  // a negative count reads as 0
  EXPECT_TRUE(names.empty());
}

TEST(DaeParserTest, MatricesAndColors) {
  // Values are read row by row, with the translation in each row's w. The scale touches the
  // translation of the first three rows only: 10 * 0.5 = 5, while the 1 in row 2 and the 1 in the
  // last row stay as they are.
  const TMat4 matrix = ParseMatrix("1 0 0 10\n0 1 0 20\n0 0 1 30\n0 0 0 1", 0.5f);
  EXPECT_EQ(matrix[0].w, 5.0f);
  EXPECT_EQ(matrix[1].w, 10.0f);
  EXPECT_EQ(matrix[2].w, 15.0f);
  EXPECT_EQ(matrix[3].w, 1.0f);
  EXPECT_EQ(matrix[2].z, 1.0f);
  {
    TLogCapture log;
    const TMat4 shortMatrix = ParseMatrix("2 3", 1.0f);  // the missing values read 0
    EXPECT_EQ(shortMatrix[0].x, 2.0f);
    EXPECT_EQ(shortMatrix[0].y, 3.0f);
    // The missing values are 0 and not those of an identity matrix, so even the last corner is 0.
    EXPECT_EQ(shortMatrix[3].w, 0.0f);
    EXPECT_TRUE(log.Mentions("matrix holds 2 of its 16 values"));
  }

  TiXmlElement diffuse("diffuse");
  // An element without a color child and a null element both read as 0, 0, 0, 0, so a caller need
  // not check for the channel first.
  EXPECT_EQ(ReadColor(&diffuse), TColor(0, 0, 0, 0));
  EXPECT_EQ(ReadColor(nullptr), TColor(0, 0, 0, 0));
  TColladaWriter::Add(&diffuse, "color", "0.5\t0.25 1 0.75");
  EXPECT_EQ(ReadColor(&diffuse), TColor(0.5f, 0.25f, 1.0f, 0.75f));
}

TEST(DaeParserTest, ParamWidths) {
  // The width comes from the digits that end the type name, whatever the base type: float3x4 is 3
  // * 4 = 12 and float7 is 7. A name without digits counts as one value, including an unknown or
  // empty one.
  const std::pair<const char*, int> cases[] = {
      {"float", 1},   {"float2", 2}, {"FLOAT3", 3},        {"float4x4", 16},  {"float3x4", 12},
      {"float7", 7},  {"int3x3", 9}, {"bool4", 4},         {"Name", 1},       {"IDREF", 1},
      {"double", 1},  {"", 1},       {"fx_surface_format_hint_option_enum", 1}, {"float2x3", 6},
  };
  for (const auto& [type, width] : cases) EXPECT_EQ(GetDaeParamWidth(type), width) << type;
}

// A "source" element built by the test, read by a reader of its own.
class DaeSourceTest : public ::testing::Test {
 protected:
  TiXmlElement* Source(const std::string& id, const std::vector<float>& values,
                       const std::vector<TDaeWriterParam>& params, int stride, int count) {
    return TColladaWriter::AddFloatSource(&parent_, id, values, params, stride, count);
  }
  // Lets a test overwrite accessor attributes after the source is built, to get values that
  // contradict the array.
  static TiXmlElement* Accessor(TiXmlElement* source) {
    return source->FirstChildElement("technique_common")->FirstChildElement("accessor");
  }

  TiXmlElement parent_{"mesh"};
  // One reader serves a whole test and keeps the sources it has read, and the first definition of
  // an id wins. Sources in one test therefore need different ids, unless the clash is the point.
  TDaeReader reader_;
};

TEST_F(DaeSourceTest, NamedParamsGiveTheirPositionsByWidth) {
  std::vector<float> values(34);
  // Each value equals its index, so a value read back names the position it came from.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  ASSERT_TRUE(reader_.ReadSource(Source("m", values, {{"TRANSFORM", "float4x4"}}, 0, -1)));
  // The unnamed float is skipped but still takes up position 0, which moves TRANSFORM to positions
  // 1 to 16 and makes the stride 17.
  ASSERT_TRUE(reader_.ReadSource(Source("shifted", values, {{"", "float"}, {"TRANSFORM", "float4x4"}}, 17, 2)));
  const TDaeFloatSource* m = reader_.FindFloatSource("m");
  const TDaeFloatSource* shifted = reader_.FindFloatSource("shifted");
  ASSERT_TRUE(m && shifted);
  std::vector<int> zeroTo15(16), oneTo16(16);
  for (int i = 0; i < 16; ++i) zeroTo15[i] = i, oneTo16[i] = i + 1;
  EXPECT_EQ(m->params, zeroTo15);
  EXPECT_EQ(shifted->params, oneTo16);
  // Element 1 starts at 1 * 17 = 17, and parameter 0 sits at position 1 within it, giving index
  // 18.
  EXPECT_EQ(shifted->Get(1, 0), 18.0f);
  // The 34 values hold two whole matrices of 16, and the two left over are dropped. The second
  // matrix starts at index 16, so its first row's y is 17.
  EXPECT_EQ(ReadMatrixArray(*m, 1.0f).size(), 2u);
  EXPECT_EQ(ReadMatrixArray(*m, 1.0f)[1][0].y, 17.0f);
  ASSERT_NE(reader_.FindFloatArray("m-array"), nullptr);
}

TEST_F(DaeSourceTest, AccessorsAreCheckedAgainstTheirArrays) {
  TLogCapture log;
  // Stride 0 reads as 1; the offset shifts every read.
  TiXmlElement* strideZero = Source("s0", {1, 2, 3, 4}, {{"V"}}, 0, 3);
  Accessor(strideZero)->SetAttribute("stride", "0");
  Accessor(strideZero)->SetAttribute("offset", "1");
  ASSERT_TRUE(reader_.ReadSource(strideZero));
  const TDaeFloatSource* s0 = reader_.FindFloatSource("s0");
  ASSERT_TRUE(s0);
  EXPECT_EQ(s0->stride, 1);
  EXPECT_EQ(s0->Get(0, 0), 2.0f);
  // Offset 1 plus element 2 at stride 1 is index 3, the last of the four values, so the count of 3
  // just fits.
  EXPECT_EQ(s0->Get(2, 0), 4.0f);

  // A count beyond the array is cut to it; elements and parameters it lacks read 0.
  ASSERT_TRUE(reader_.ReadSource(Source("big", {1, 2, 3, 4, 5, 6}, {{"X"}, {"Y"}, {"Z"}}, 3, 2000000000)));
  const TDaeFloatSource* big = reader_.FindFloatSource("big");
  ASSERT_TRUE(big);
  // Six values at a stride of 3 make two elements, however many the accessor claims.
  EXPECT_EQ(big->count, 2);
  EXPECT_TRUE(log.Mentions("source big counts 2000000000 elements where its array holds 2"));
  EXPECT_EQ(big->Get(1, 2), 6.0f);
  // The pairs step just outside each end of both ranges. For INT64_MAX the element must be
  // compared with the count before it is multiplied by the stride, since that product would
  // overflow.
  for (auto [element, param] : {std::pair<int64_t, int64_t>{2, 0}, {-1, 0}, {0, 3}, {0, -1}, {INT64_MAX, 0}}) {
    EXPECT_FALSE(big->Has(element, param));
    EXPECT_EQ(big->Get(element, param), 0.0f);
  }
  // A params list longer than the stride reads 0 past the array instead of beyond it.
  ASSERT_TRUE(reader_.ReadSource(Source("wide", {1, 2}, {{"M", "float4x4"}}, 1, 2)));
  // Element 1 at stride 1 plus position 15 is index 16, far beyond the two values held.
  EXPECT_EQ(reader_.FindFloatSource("wide")->Get(1, 15), 0.0f);
  // Its three parameters are fewer than the 16 a matrix needs, so the result is empty.
  EXPECT_TRUE(ReadMatrixArray(*reader_.FindFloatSource("big"), 1.0f).empty());

  // A negative count has no elements; an offset past the array none either.
  TiXmlElement* negative = Source("neg", {1, 2}, {{"V"}}, 1, 2);
  Accessor(negative)->SetAttribute("count", "-5");
  ASSERT_TRUE(reader_.ReadSource(negative));
  EXPECT_EQ(reader_.FindFloatSource("neg")->count, 0);
  TiXmlElement* farOffset = Source("far", {1, 2}, {{"V"}}, 1, 2);
  Accessor(farOffset)->SetAttribute("offset", "99");
  ASSERT_TRUE(reader_.ReadSource(farOffset));
  EXPECT_FALSE(reader_.FindFloatSource("far")->Has(0, 0));
}

TEST_F(DaeSourceTest, FirstDefinitionWinsAndSelfNamingAccessorsReadTheLastArray) {
  ASSERT_TRUE(reader_.ReadSource(Source("twice", {1, 2}, {{"V"}}, 1, 2)));
  TiXmlElement* second = Source("twice", {7, 8, 9}, {{"V"}}, 1, 3);
  // The second source's array gets an id of its own and the accessor follows it, so the clash is
  // between the source ids alone. Reading it still succeeds; the definition is merely passed over.
  second->FirstChildElement("float_array")->SetAttribute("id", "other");
  Accessor(second)->SetAttribute("source", "#other");
  ASSERT_TRUE(reader_.ReadSource(second));
  EXPECT_EQ(reader_.FindFloatSource("twice")->count, 2);
  EXPECT_EQ(reader_.FindFloatSource("twice")->Get(0, 0), 1.0f);

  TiXmlElement* own = Source("own", {5, 6}, {{"V"}}, 1, 2);
  // The accessor names the source itself where an array id belongs. The reader then takes the last
  // array it read, here the source's own, so element 1 is 6.
  Accessor(own)->SetAttribute("source", "#own");
  ASSERT_TRUE(reader_.ReadSource(own));
  ASSERT_NE(reader_.FindFloatSource("own"), nullptr);
  EXPECT_EQ(reader_.FindFloatSource("own")->Get(1, 0), 6.0f);

  TiXmlElement names("skin");
  TColladaWriter::AddNameSource(&names, "joints", {"hip", "knee"});
  ASSERT_TRUE(reader_.ReadSource(names.FirstChildElement("source")));
  EXPECT_EQ(reader_.FindNameSource("joints")->Get(1, 0), "knee");
  TiXmlElement* shortNames = TColladaWriter::AddNameSource(&names, "short", {"a"});
  // The count promises three names where the array holds one. That fails the whole source.
  shortNames->FirstChildElement("Name_array")->SetAttribute("count", "3");
  TLogCapture log;
  EXPECT_FALSE(reader_.ReadSource(shortNames));
}

TEST(DaeReaderTest, UnitScalesPositionsAndTheTextureFolderFollowsTheBaseName) {
  // A null meter leaves the unit element out of the document, which is different from writing one
  // that cannot be read.
  const auto read = [](const char* meter, const TString& base) {
    TColladaWriter writer;
    if (meter != nullptr) writer.SetUnit(meter);
    // Each vertex lies on its own axis at a different distance, so a scale missed on one axis
    // would show.
    TColladaWriter::AddPrimitive(writer.AddGeometry("g", {{100, 0, 0}, {0, 200, 0}, {0, 0, 300}}), "triangles", 1,
                                 {{"VERTEX", "g-vertices", 0}}, {{0, 1, 2}});
    return ReadColladaText(writer.Text(), base);
  };
  const auto centimetres = read("0.01", "ships/boat");
  ASSERT_TRUE(centimetres->ok);
  EXPECT_EQ(centimetres->reader.GetTextureFolder(), "ships/textures");
  ASSERT_EQ(centimetres->reader.GetMeshes().size(), 1u);
  const TNormalVertex* vertices = centimetres->reader.GetMeshes()[0]->GetVertices32();
  // 100 units of 0.01 metres make 1.0, so positions come out in metres.
  EXPECT_FLOAT_EQ(vertices[0].x, 1.0f);
  EXPECT_FLOAT_EQ(vertices[1].y, 2.0f);
  EXPECT_FLOAT_EQ(vertices[2].z, 3.0f);

  // Without a unit the factor is 1 and positions stay as written. A base name without a folder
  // gives plain "textures", with no leading slash.
  const auto plain = read(nullptr, "boat");
  EXPECT_EQ(plain->reader.GetTextureFolder(), "textures");
  EXPECT_EQ(plain->reader.GetMeshes()[0]->GetVertices32()[0].x, 100.0f);
  TLogCapture log;
  const auto bad = read("zero", "boat");
  // An unreadable meter falls back to 1 instead of 0, which would collapse the mesh into a point.
  EXPECT_EQ(bad->reader.GetUnit(), 1.0f);
  EXPECT_TRUE(log.Mentions("unit meter=\"zero\" is no positive number"));
}

}  // namespace
}  // namespace TS50
